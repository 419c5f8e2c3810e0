// The message boxes the program shows on the screen.

#include "platform/prompts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

using namespace qm;

class TestDialogPrompts : public QObject {
    Q_OBJECT
private slots:
    // A box stays on the screen with its buttons, however long its text.
    void boxFitsOnScreen_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("one line") << 1 << false;
        QTest::newRow("export summary of 8 invoices") << 8 << false;
        QTest::newRow("export summary of 80 invoices") << 80 << true;
        QTest::newRow("export summary of 500 invoices") << 500 << true;
    }
    void boxFitsOnScreen()
    {
        QFETCH(int, lines);
        QFETCH(bool, scrolls);
        QString text = QStringLiteral("共生成%1张发票：").arg(lines);
        for (int i = 1; i <= lines; ++i)
            text += QStringLiteral("\r\n第%1张发票：包含8行商品信息，金额为9999.99元。").arg(i);
        text += QStringLiteral("\r\n\r\n开票文件生成成功！");

        QRect shown, screen;
        bool scrolled = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->frameGeometry();
            screen = box->screen()->availableGeometry();
            scrolled = box->findChild<QScrollArea *>() != nullptr;
            box->button(QMessageBox::Yes)->click();
        });
        DialogPrompts prompts;
        QCOMPARE(prompts.message(MsgKind::Question, text, Buttons::YesNo, QString()), Answer::Yes);
        QCOMPARE(scrolled, scrolls);
        QVERIFY2(shown.height() <= screen.height(), qPrintable(QStringLiteral("%1 > %2").arg(shown.height()).arg(screen.height())));
    }
};

QTEST_MAIN(TestDialogPrompts)
#include "tst_dialogprompts.moc"

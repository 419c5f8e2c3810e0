// The message boxes the program shows on the screen.

#include "gui/dialogprompts.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

using namespace qm;

class TestDialogPrompts : public QObject {
    Q_OBJECT
private slots:
    // Filters as the file dialogs show them: patterns in parentheses once.
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("shown");
        QTest::newRow("export") << QStringLiteral("XML发票文件(*.xml)|*.xml") << QStringLiteral("XML发票文件(*.xml)");
        QTest::newRow("import") << QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*")
                                << QStringLiteral("开票清单(Excel表格) (*.xlsx *.xls);;所有文件 (*.*)");
        QTest::newRow("template") << QStringLiteral("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx")
                                  << QStringLiteral("Excel文件(*.xls *.xlsx)");
        QTest::newRow("other patterns") << QStringLiteral("文本(*.txt)|*.csv") << QStringLiteral("文本(*.txt) (*.csv)");
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, shown);
        QCOMPARE(qtFilterFromVcl(filter), shown);
    }

    // The folder browser only chooses: it offers no new folder.
    void folderBrowserHasNoNewFolderButton()
    {
        bool newFolderShown = true;
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            auto *button = dialog->findChild<QWidget *>(QStringLiteral("newFolderButton"));
            newFolderShown = button && button->isVisible();
            dialog->close();
        });
        DialogPrompts prompts;
        QString folder = QDir::tempPath();
        QVERIFY(!prompts.browseFolder(folder, QStringLiteral("选择开票结果文件夹")));
        QVERIFY(!newFolderShown);
    }

    // A wait cursor gives way while the user answers, and returns.
    void waitCursorPausesForABox()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        bool overridden = true;
        QTimer::singleShot(0, [&] {
            overridden = QGuiApplication::overrideCursor() != nullptr;
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        DialogPrompts prompts;
        prompts.message(MsgKind::Plain, QStringLiteral("提示"), Buttons::Ok, QString());
        QVERIFY(!overridden);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QGuiApplication::restoreOverrideCursor();
    }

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

// Typing limits hold the user's input to a box's length; texts the program
// puts into a box (stored customers, settings) are never cut.

#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "gui/unit_options.h"
#include "exportfixture.h"
#include "mainformfixture.h"
#include "gui/typinglimit.h"
#include "mainformparts.h"

#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace qm;

namespace {

// Appends, digit by digit, the current length modulo 10 until the text reaches the length. For
// example, head "ab" with length 5 gives "ab234". A head already that long is returned uncut.
QString longText(const QString &head, int length)
{
    QString text = head;
    while (text.size() < length)
        text += QString::number(text.size() % 10);
    return text;
}

struct Customer {
    QString name, taxNumber, address, bank;
};

// Returns the first customer row with that name. When there is none, it returns an all-empty
// Customer, which never equals a stored one in sameCustomer.
Customer readCustomer(const QString &name)
{
    QSqlQuery q = execSql(libraryDb(), QStringLiteral("select MC,SH,DZDH,YHZH from khxx where MC=?"), {name});
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

bool sameCustomer(const Customer &a, const Customer &b)
{
    return a.name == b.name && a.taxNumber == b.taxNumber && a.address == b.address && a.bank == b.bank;
}

} // namespace

class TestTypingLimit : public QObject {
    Q_OBJECT
private slots:
    // Each row starts from a text the program set, places the cursor, applies one user action, and
    // names the text expected after it.
    void userInput_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("action"); // type, paste, compose, backspace
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // The limit is 5 throughout.
        QTest::newRow("typing within") << "abc" << 3 << "type" << "de" << "abcde";
        QTest::newRow("typing at the limit") << "abcde" << 5 << "type" << "f" << "abcde";
        QTest::newRow("typing inside at the limit") << "abcde" << 2 << "type" << "x" << "abcde";
        // Pasting "XYZ" at 1 into "abc" leaves room for two characters, so "XY" goes in and gives
        // "aXYbc".
        QTest::newRow("paste cut to the room") << "abc" << 1 << "paste" << "XYZ" << "aXYbc";
        QTest::newRow("paste into a full box") << "abcde" << 0 << "paste" << "XYZ" << "abcde";
        // One character of room takes only the first composed character.
        QTest::newRow("composed text cut to the room") << "abcd" << 4 << "compose" << "中文" << "abcd中";
        // A text set by the program may already exceed the limit. Typing then adds nothing, but
        // the text is not shortened either.
        QTest::newRow("long text does not grow") << "abcdefgh" << 8 << "type" << "i" << "abcdefgh";
        // Removing characters stays allowed while the text is still over the limit.
        QTest::newRow("long text can be shortened") << "abcdefgh" << 8 << "backspace" << "" << "abcdefg";
    }
    void userInput()
    {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QLineEdit box;
        // The limit is set before setText, and the next check shows that setText is not cut to it.
        setTypingLimit(&box, 5);
        box.setText(start);
        QCOMPARE(box.text(), start);
        box.setCursorPosition(cursor);
        if (action == QLatin1String("type")) {
            QTest::keyClicks(&box, input);
        } else if (action == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(input);
            QTest::keySequence(&box, QKeySequence::Paste);
        } else if (action == QLatin1String("compose")) {
            // A commit string with no preedit, as an input method sends when it finishes a
            // composition.
            QInputMethodEvent composed;
            composed.setCommitString(input);
            QApplication::sendEvent(&box, &composed);
        } else {
            QTest::keyClick(&box, Qt::Key_Backspace);
        }
        QCOMPARE(box.text(), expected);
        // Even an eight-character text counts as acceptable input, so the limit only stops growth.
        QVERIFY(box.hasAcceptableInput());
    }

    // The layouts declare the limits; the program's own texts stay whole.
    void codeTableVersionSurvivesARun()
    {
        // Twenty-seven characters, against the box's limit of 20.
        const QString version = longText(QStringLiteral("99.0."), 27);
        MainFormFixture fx;
        fx.writeIni(QStringLiteral("[FPSetup]\nSPBMBBH=") + version + QLatin1Char('\n'));
        TmainForm *f = fx.create();
        QCOMPARE(typingLimit(parts(f).Edit_SPBMBBH), 20);
        QCOMPARE(parts(f).Edit_SPBMBBH->text(), version);
        // Closing the form writes the settings back. The check shows all 27 characters were
        // written, not the 20 the box accepts from typing.
        fx.destroy();
        QVERIFY2(fx.iniText().contains(QStringLiteral("SPBMBBH=") + version), qPrintable(fx.iniText()));
    }

    void settingsDialogKeepsStoredTexts()
    {
        TFPSetup setup;
        // 35 characters, longer than the tax-number box's limit of 30.
        setup.XSF_NSRSBH = longText(QStringLiteral("91320100"), 35);
        setup.Skr = longText(QStringLiteral("收款"), 60);
        setup.Fhr = longText(QStringLiteral("复核"), 51);
        setup.KPR = longText(QStringLiteral("开票"), 70);
        const TFPSetup before = setup;
        TForm_options dialog;
        QCOMPARE(typingLimit(dialog.findChild<QLineEdit *>(QStringLiteral("Edit_XFNSRSBH"))), 30);
        dialog.fillFrom(setup);
        // Saving straight after filling, with no edits, must write back every text unchanged.
        dialog.findChild<QPushButton *>(QStringLiteral("Btn_Save"))->click();
        QCOMPARE(setup.XSF_NSRSBH, before.XSF_NSRSBH);
        QCOMPARE(setup.Skr, before.Skr);
        QCOMPARE(setup.Fhr, before.Fhr);
        QCOMPARE(setup.KPR, before.KPR);
    }

    // A long stored customer chosen from the search list or the customer tab
    // is exported whole and saved again without a question.
    void longCustomerRoundTrip_data()
    {
        QTest::addColumn<bool>("fromTab");
        QTest::newRow("search list") << false;
        QTest::newRow("customer tab") << true;
    }
    void longCustomerRoundTrip()
    {
        QFETCH(bool, fromTab);
        // The tax number, address and bank texts are 27, 122 and 110 characters long.
        const Customer stored{QStringLiteral("上海长信息贸易有限公司"), longText(QStringLiteral("91310000"), 27),
                              longText(QStringLiteral("上海市浦东新区某路"), 122),
                              longText(QStringLiteral("中国银行上海分行 "), 110)};
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // The row is inserted after the form exists, so FillData must reload the list to show it.
        execSql(libraryDb(), QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                {stored.name, stored.taxNumber, stored.address, stored.bank});
        f->FillData(parts(f).DataLst);
        f->show();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));

        if (fromTab) {
            f->LoadCustomerTab();
            // Tab 2 is the one whose table view is read below.
            parts(f).cxGrid1->setCurrentIndex(2);
            QTableView *view = parts(f).cxGrid1TableView3;
            view->selectRow(0);
            // The Yes answers the single question that the double-click is expected to raise.
            fx.prompts.answers.enqueue(Answer::Yes);
            f->cxGrid1TableView3DblClick();
        } else {
            parts(f).Edit_GFMC->setFocus();
            QTRY_VERIFY(parts(f).Edit_GFMC->hasFocus());
            // One typed character opens the search list lbSerach. Down moves into it and Return
            // picks the first match.
            QTest::sendKeyEvent(QTest::Press, parts(f).Edit_GFMC, Qt::Key_unknown, QStringLiteral("长"), Qt::NoModifier);
            QVERIFY(parts(f).lbSerach->isVisible());
            QTest::keyClick(parts(f).Edit_GFMC, Qt::Key_Down);
            QTest::keyClick(parts(f).lbSerach, Qt::Key_Return);
        }
        QCOMPARE(parts(f).Edit_GFMC->currentText(), stored.name);
        QCOMPARE(parts(f).Edit_GFSH->text(), stored.taxNumber);
        QCOMPARE(parts(f).Edit_GFDZDH->text(), stored.address);
        QCOMPARE(parts(f).Edit_YHZH->text(), stored.bank);

        fx.fillExportableLine();
        const QString file = fx.path(QStringLiteral("out.xml"));
        // Earlier prompts are cleared, so the checks below see only what the export shows. The
        // queued file name answers the export's save question.
        fx.prompts.clear();
        fx.prompts.files.enqueue(file);
        parts(f).MenuItem_zzfp->trigger();
        QVERIFY2(QFile::exists(file), qPrintable(fx.prompts.transcript().join(QLatin1Char('\n'))));
        // The export must not ask anything, the stored row must stay unchanged, and the tax number
        // and address must appear whole in the written XML.
        QCOMPARE(fx.prompts.unexpectedQuestions, 0);
        for (const ScriptedPrompts::Shown &shown : fx.prompts.shown)
            QVERIFY2(shown.kind != MsgKind::Question, qPrintable(shown.text));
        QVERIFY(sameCustomer(readCustomer(stored.name), stored));

        QStringList written;
        for (const XmlElementText &e : readXmlElements(file))
            written << e.text;
        QVERIFY2(written.contains(stored.taxNumber), qPrintable(written.join(QLatin1Char('|'))));
        QVERIFY(written.contains(stored.address));
        fx.destroy();
    }
};

QTEST_MAIN(TestTypingLimit)
#include "tst_typinglimit.moc"

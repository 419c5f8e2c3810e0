/*
 * Tests the options dialog by driving its named child widgets directly and reading the outcome
 * back from the settings record the dialog was filled from. Each test builds a fresh dialog over
 * m_setup with open(), changes controls, then clicks Save or Cancel (or closes the window) and
 * compares single fields or the whole record. Scripted prompts are installed for the test object's
 * lifetime, and cleanup fails any test that raised a prompt. Data-driven tests cover the split
 * method radios, out-of-range stored values and both ways of cancelling.
 */
#include "gui/unit_options.h"
#include "scriptedprompts.h"
#include "gui/typinglimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using namespace qm;

namespace {

// Every value of the settings record, for comparing records whole.
QStringList fields(const TFPSetup &s)
{
    // Numbers and flags are turned to text so the whole record compares as one string list, and
    // QCOMPARE reports the first entry that differs.
    return {s.Fhr, s.Skr, s.KPR, s.XSF_NSRSBH, s.XSF_MC, s.XSF_DZDH, s.XSF_YHZH, s.Dir_Result,
            QString::number(s.is_hanshuijia), QString::number(s.is_Ksfs),
            QString::number(s.method_ZDFP), QString::number(s.MsYorN), QString::number(s.DrZdfm),
            QString::number(s.ZdppSlv), QString::number(s.ZDFP_ZDCF_SLZS),
            QString::number(s.Max_Line), QString::number(s.FPZL)};
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

    ScriptedPrompts m_prompts;
    // Members are built in declaration order, so the scripted service exists before this scope
    // installs it, and the scope is destroyed, restoring the previous service, before m_prompts
    // goes away.
    ScopedPrompts m_scope{&m_prompts};
    TFPSetup m_setup;
    std::unique_ptr<TForm_options> m_form;

    // Looks a child up by object name; a missing name ends the run with qFatal, so a renamed
    // widget fails loudly instead of being dereferenced as null.
    template <class W> W *w(const char *name)
    {
        W *widget = m_form->findChild<W *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void open()
    {
        // Replacing the pointer destroys any earlier dialog first, so outOfRangeValues can open
        // twice over the same record.
        m_form = std::make_unique<TForm_options>();
        // The dialog writes back into this same record on Save, and for a too-small line maximum
        // even on opening, which is why tests read m_setup afterwards.
        m_form->fillFrom(m_setup);
    }

private slots:
    // Runs before every test function and every data row, so each starts from default settings
    // whatever earlier tests saved.
    void init() { m_setup = TFPSetup(); }
    void cleanup()
    {
        // The dialog is destroyed before the check, so anything it prompts while closing is also
        // counted.
        m_form.reset();
        // Any prompt raised during a test fails it here, so tests that expect none need no check
        // of their own.
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void layout()
    {
        open();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("更多设置"));
        // The third radio exists but stays hidden; isVisibleTo asks about visibility relative to
        // the dialog without showing it.
        QVERIFY(!w<QRadioButton>("radio_znme")->isVisibleTo(m_form.get()));
        const QStringList memo = w<QPlainTextEdit>("cxMemo1")->toPlainText().split('\n');
        QCOMPARE(memo.size(), 6);
        QCOMPARE(memo.last(), QStringLiteral("新的发票并将该行商品的余额部分加入到新的发票中。"));
        auto *kinds = w<QComboBox>("cxComboBox_FPZL");
        QCOMPARE(kinds->count(), 3);
        QCOMPARE(kinds->itemText(0), QStringLiteral("纸质和电子发票"));
        QCOMPARE(kinds->itemText(1), QStringLiteral("纸质发票"));
        QCOMPARE(kinds->itemText(2), QStringLiteral("电子发票"));
        QCOMPARE(w<QSpinBox>("cxSpinEdit_MaxLine")->minimum(), 8);
        QCOMPARE(w<QSpinBox>("cxSpinEdit_MaxLine")->maximum(), 2000);
        // The tax number box takes at most 30 typed characters, the three people boxes 50 each.
        QCOMPARE(qm::typingLimit(w<QLineEdit>("Edit_XFNSRSBH")), 30);
        for (const char *people : {"Edit_SKR", "Edit_FHR", "Edit_KPR"})
            QCOMPARE(qm::typingLimit(w<QLineEdit>(people)), 50);
    }

    void saveCopiesEverythingUntrimmed()
    {
        open();
        // The texts carry leading and trailing spaces, a tab and an ideographic space (U+3000);
        // Save must keep every one of them exactly.
        const struct {
            const char *box;
            QString text;
        } edits[] = {{"Edit_XFMC", " 某某商贸有限公司 "}, {"Edit_XFNSRSBH", "91320100MA1XXXXX0X "},
                     {"Edit_XFDZDH", "南京市 025-1234\t"},  {"Edit_XFYHZH", "\u3000工行 6222"},
                     {"Edit_SKR", " 张三"},                 {"Edit_FHR", "李四 "},
                     {"Edit_KPR", "王五"}};
        for (const auto &e : edits)
            w<QLineEdit>(e.box)->setText(e.text);
        w<QCheckBox>("CheckBox_MsYorN")->setChecked(false);
        w<QCheckBox>("CheckBox_DrZdfm")->setChecked(false);
        w<QCheckBox>("CheckBox_ZdppSlv")->setChecked(true);
        w<QSpinBox>("cxSpinEdit_MaxLine")->setValue(99);
        w<QComboBox>("cxComboBox_FPZL")->setCurrentIndex(2);
        w<QPushButton>("Btn_Save")->click();

        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(m_setup.XSF_MC, QStringLiteral(" 某某商贸有限公司 "));
        QCOMPARE(m_setup.XSF_NSRSBH, QStringLiteral("91320100MA1XXXXX0X "));
        QCOMPARE(m_setup.XSF_DZDH, QStringLiteral("南京市 025-1234\t"));
        QCOMPARE(m_setup.XSF_YHZH, QStringLiteral("\u3000工行 6222"));
        QCOMPARE(m_setup.Skr, QStringLiteral(" 张三"));
        QCOMPARE(m_setup.Fhr, QStringLiteral("李四 "));
        QCOMPARE(m_setup.KPR, QStringLiteral("王五"));
        QVERIFY(!m_setup.MsYorN);
        QVERIFY(!m_setup.DrZdfm);
        QVERIFY(m_setup.ZdppSlv);
        QCOMPARE(m_setup.Max_Line, 99);
        QCOMPARE(m_setup.FPZL, 2);
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("取消") << false;
        QTest::newRow("close box") << true;
    }

    void cancelChangesNothing()
    {
        QFETCH(bool, closeBox);
        // Non-default stored values make each edit below a real change, so any write into the
        // record would show in the comparison.
        m_setup.method_ZDFP = 2;
        m_setup.Max_Line = 300;
        const QStringList before = fields(m_setup);
        open();
        w<QLineEdit>("Edit_XFMC")->setText("changed");
        w<QLineEdit>("Edit_KPR")->setText("changed");
        w<QRadioButton>("radio_sxfp")->click();
        w<QCheckBox>("CheckBox_SlZs")->setChecked(false);
        w<QSpinBox>("cxSpinEdit_MaxLine")->setValue(10);
        w<QComboBox>("cxComboBox_FPZL")->setCurrentIndex(1);
        // The close box and the Cancel button must both reject and leave every field as it was.
        if (closeBox)
            m_form->close();
        else
            w<QPushButton>("Btn_Cancel")->click();
        QCOMPARE(m_form->result(), int(QDialog::Rejected));
        QCOMPARE(fields(m_setup), before);
    }

    void splitMethod_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("checked"); // the radio button checked on opening
        QTest::addColumn<bool>("wholeEnabled");
        QTest::addColumn<int>("saved");
        QTest::newRow("sequential") << 1 << "radio_sxfp" << false << 1;
        QTest::newRow("auto-split") << 2 << "radio_zdcf" << true << 2;
        QTest::newRow("hidden third") << 3 << "radio_znme" << false << 3;
        // Stored values other than 1, 2 and 3 open with the sequential radio checked and are saved
        // as 1; for example 7 checks radio_sxfp and Save writes 1.
        QTest::newRow("0 saves as 1") << 0 << "radio_sxfp" << false << 1;
        QTest::newRow("7 saves as 1") << 7 << "radio_sxfp" << false << 1;
    }

    void splitMethod()
    {
        QFETCH(int, stored);
        QFETCH(QString, checked);
        QFETCH(bool, wholeEnabled);
        QFETCH(int, saved);
        m_setup.method_ZDFP = stored;
        open();
        for (const char *radio : {"radio_sxfp", "radio_zdcf", "radio_znme"})
            QCOMPARE(w<QRadioButton>(radio)->isChecked(), checked == QLatin1String(radio));
        // The whole-quantities box is enabled only while auto-split (2) is checked; with default
        // settings it starts ticked in every row.
        QCOMPARE(w<QCheckBox>("CheckBox_SlZs")->isEnabled(), wholeEnabled);
        QVERIFY(w<QCheckBox>("CheckBox_SlZs")->isChecked());
        w<QPushButton>("Btn_Save")->click();
        QCOMPARE(m_setup.method_ZDFP, saved);
    }

    void radioClicksEnableWholeQuantities_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("ticked") << true;
        QTest::newRow("not ticked") << false;
    }

    void radioClicksEnableWholeQuantities()
    {
        QFETCH(bool, tick);
        m_setup.method_ZDFP = 2;
        m_setup.ZDFP_ZDCF_SLZS = tick;
        open();
        auto *whole = w<QCheckBox>("CheckBox_SlZs");
        QVERIFY(whole->isEnabled());
        // Leaving auto-split disables the box but keeps its tick, and Save still stores that tick
        // alongside method 1.
        w<QRadioButton>("radio_sxfp")->click();
        QVERIFY(!whole->isEnabled());
        QCOMPARE(whole->isChecked(), tick);
        w<QRadioButton>("radio_zdcf")->click();
        QVERIFY(whole->isEnabled());
        w<QRadioButton>("radio_sxfp")->click();
        w<QPushButton>("Btn_Save")->click();
        QCOMPARE(m_setup.method_ZDFP, 1);
        QCOMPARE(m_setup.ZDFP_ZDCF_SLZS, tick);
    }

    void outOfRangeValues_data()
    {
        QTest::addColumn<int>("maxLine");
        QTest::addColumn<int>("fpzl");
        QTest::addColumn<int>("shownMaxLine");
        QTest::addColumn<int>("shownKind");
        QTest::addColumn<int>("afterOpening"); // Max_Line in the settings once opened
        QTest::newRow("usual") << 500 << 1 << 500 << 1 << 500;
        QTest::newRow("least") << 8 << 2 << 8 << 2 << 8;
        QTest::newRow("Max_Line 5") << 5 << 0 << 2000 << 0 << 2000;
        QTest::newRow("Max_Line 0") << 0 << 0 << 2000 << 0 << 2000;
        // Too large a value is clamped only in the spin box: the record keeps 5000 after opening
        // and cancelling, and becomes 2000 only when saved.
        QTest::newRow("Max_Line above") << 5000 << 0 << 2000 << 0 << 5000;
        QTest::newRow("FPZL 3") << 2000 << 3 << 2000 << 0 << 2000;
        QTest::newRow("FPZL -1") << 2000 << -1 << 2000 << 0 << 2000;
    }

    // Hand-edited values are shown, and saved, as the nearest the controls
    // can hold: the line maximum within 8..2000, an unknown kind as both kinds.
    // A line maximum below 8 is corrected even when the dialog is cancelled.
    void outOfRangeValues()
    {
        QFETCH(int, maxLine);
        QFETCH(int, fpzl);
        QFETCH(int, shownMaxLine);
        QFETCH(int, shownKind);
        QFETCH(int, afterOpening);
        m_setup.Max_Line = maxLine;
        m_setup.FPZL = fpzl;
        open();
        QCOMPARE(m_setup.Max_Line, afterOpening);
        QCOMPARE(w<QSpinBox>("cxSpinEdit_MaxLine")->value(), shownMaxLine);
        QCOMPARE(w<QComboBox>("cxComboBox_FPZL")->currentIndex(), shownKind);

        // Cancel leaves FPZL as stored even when the combo showed a different kind.
        w<QPushButton>("Btn_Cancel")->click();
        QCOMPARE(m_setup.Max_Line, afterOpening);
        QCOMPARE(m_setup.FPZL, fpzl);

        open();
        // Saving without touching anything writes the displayed values back, e.g. FPZL 3 becomes 0
        // and Max_Line 5 becomes 2000.
        w<QPushButton>("Btn_Save")->click();
        QCOMPARE(m_setup.Max_Line, shownMaxLine);
        QCOMPARE(m_setup.FPZL, shownKind);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"

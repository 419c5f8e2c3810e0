// The pre-import dialog.

#include "gui/unit_confirm.h"
#include "preimportdriver.h"

#include "ui_unit_confirm.h"

#include <QtTest>

using namespace qm;

class TestUnitConfirm : public QObject {
    Q_OBJECT
private slots:
    void layout()
    {
        TForm_msgbox dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("请确认"));
        QCOMPARE(dlg.size(), QSize(354, 179));
        QCOMPARE(dlg.ui().cxButton1->text(), QStringLiteral("确定"));
        QCOMPARE(dlg.ui().radio_changgui->toolTip(),
                 QStringLiteral("对用【快速】方式打开时有异常的Excel表，请选择【常规】方式打开。"));
    }

    void answers_data()
    {
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("answerInclusive");
        QTest::addColumn<bool>("answerFast");
        QTest::addColumn<bool>("resultInclusive");
        QTest::addColumn<bool>("resultFast");
        QTest::newRow("both true, confirmed") << true << true << false << true << true << true << true;
        QTest::newRow("both false, confirmed") << false << false << false << false << false << false << false;
        QTest::newRow("否 and 常规 chosen") << true << true << false << false << false << false << false;
        QTest::newRow("否 chosen, then close box") << true << true << true << false << true << true << true;
        QTest::newRow("常规 chosen, then close box") << false << true << true << true << false << false << true;
    }

    void answers()
    {
        QFETCH(bool, inclusive);
        QFETCH(bool, fast);
        QFETCH(bool, close);
        QFETCH(bool, answerInclusive);
        QFETCH(bool, answerFast);
        QFETCH(bool, resultInclusive);
        QFETCH(bool, resultFast);

        TFPSetup setup;
        setup.is_hanshuijia = inclusive;
        setup.is_Ksfs = fast;
        qmtest::PreImportDriver driver;
        driver.answers.enqueue({close, answerInclusive, answerFast});
        ShowPreImportDialog(nullptr, setup);
        QCOMPARE(driver.shown, 1);
        // Filled from the settings, whatever the layout had checked.
        QCOMPARE(driver.filledWith.at(0), qMakePair(inclusive, fast));
        QCOMPARE(setup.is_hanshuijia, resultInclusive);
        QCOMPARE(setup.is_Ksfs, resultFast);
    }

    void fillReplacesLayoutStates()
    {
        TForm_msgbox dlg;
        TFPSetup setup;
        setup.is_hanshuijia = false;
        setup.is_Ksfs = false;
        dlg.fill(setup);
        QVERIFY(dlg.ui().Radio_hanshuiNo->isChecked());
        QVERIFY(!dlg.ui().Radio_hanshuiYes->isChecked());
        QVERIFY(dlg.ui().radio_changgui->isChecked());
        QVERIFY(!dlg.ui().radio_kuaisu->isChecked());
        // The two groups do not exclude each other.
        dlg.ui().Radio_hanshuiYes->setChecked(true);
        QVERIFY(dlg.ui().radio_changgui->isChecked());
    }
};

QTEST_MAIN(TestUnitConfirm)
#include "tst_unitconfirm.moc"

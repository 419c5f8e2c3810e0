/*
 * Checks the options dialog and the batch monitor dialog as they open from the main window's
 * buttons. whileModal clicks a button and, from a 5 ms poll timer, hands the wanted modal dialog
 * to a lambda that fills its boxes and closes it. Results are read from the global FPSetup, from
 * the export button's menu and from the fixture's settings file. What persists is checked by
 * reading the file after fx.destroy() and by creating the window again.
 */
#include "app/fpsetup.h"
#include "gui/mainform.h"
#include "gui/unit_options.h"
#include "gui/unit_plkpmonitor.h"
#include "mainformfixture.h"
#include "gui/datebox.h"
#include "mainformparts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace qm;

namespace {

// Runs act on the first modal dialog of type D that the next click shows;
// act must close it. Returns whether it was seen.
template <class D>
bool whileModal(QAbstractButton *opener, const std::function<void(D *)> &act)
{
    // Set on the first sighting so act runs once, even if the dialog is still visible at later
    // ticks.
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    // The timer fires inside whatever event loop the click runs, so act can reach a dialog shown
    // with exec() before click() returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || seen)
            return;
        seen = true;
        act(dialog);
        // If act left the dialog open, rejecting it lets the opener's call return instead of
        // blocking the test.
        if (dialog->isVisible()) // never leave the test hanging
            dialog->reject();
    });
    // The timer lives on the stack and stops when whileModal returns, so it never touches a later
    // dialog.
    poll.start();
    opener->click();
    return seen;
}

// Finds a dialog widget by object name and type, and gives null when none matches both.
template <class W> W *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<W *>(QLatin1String(name));
}

// Gives "plain" when the export button has no menu, and otherwise the menu's name and its action
// names, e.g. "PopupMenu_exec:MenuItem_zzfp,MenuItem_dzfp".
QString exportKind(TmainForm *f)
{
    const QMenu *menu = parts(f).Btn_Export->menu();
    if (!menu)
        return QStringLiteral("plain");
    QStringList items;
    for (const QAction *a : menu->actions())
        items << a->objectName();
    return menu->objectName() + QLatin1Char(':') + items.join(QLatin1Char(','));
}

} // namespace

class TestMainFormDialogs : public QObject {
    Q_OBJECT

private slots:
    // Saving invoice kind 1 removes the export menu. Cancelling with kind 0 changes neither FPZL
    // nor the cleared KPR. Saving kind 0 brings both menu items back.
    void invoiceKindsSetTheExportButton()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        const QString both = QStringLiteral("PopupMenu_exec:MenuItem_zzfp,MenuItem_dzfp");
        QCOMPARE(exportKind(f), both);

        const auto choose = [&](int kind, const char *button) {
            return whileModal<TForm_options>(parts(f).Btn_Setup, [&](TForm_options *d) {
                // The options dialog is opened with the main window as its parent.
                QCOMPARE(d->parent(), f);
                child<QComboBox>(d, "cxComboBox_FPZL")->setCurrentIndex(kind);
                child<QLineEdit>(d, "Edit_KPR")->setText(QStringLiteral("赵六"));
                child<QPushButton>(d, button)->click();
            });
        };
        QVERIFY(choose(1, "Btn_Save"));
        QCOMPARE(FPSetup.FPZL, 1);
        QCOMPARE(FPSetup.KPR, QStringLiteral("赵六"));
        QCOMPARE(exportKind(f), QStringLiteral("plain"));

        FPSetup.KPR.clear();
        QVERIFY(choose(0, "Btn_Cancel"));
        QCOMPARE(FPSetup.FPZL, 1);
        QVERIFY(FPSetup.KPR.isEmpty());
        QCOMPARE(exportKind(f), QStringLiteral("plain"));

        QVERIFY(choose(0, "Btn_Save"));
        QCOMPARE(FPSetup.FPZL, 0);
        QCOMPARE(exportKind(f), both);
        QVERIFY(fx.prompts.shown.isEmpty());
    }

    // What "保存" takes from the boxes reaches the settings file as it was
    // typed, blanks and all, and reads back so at the next start (blanks
    // at either end are kept by one pair of quotes).
    void sellerTextsReachTheSettingsFileUntrimmed()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // Each options box is paired with its settings key and a text with blanks at the start, at
        // the end, inside, or as an ideographic space.
        const struct {
            const char *box;
            const char *key;
            QString text;
        } typed[] = {{"Edit_XFMC", "XSF_MC", QStringLiteral(" 某某商贸有限公司 ")},
                     {"Edit_XFNSRSBH", "XSF_NSRSBH", QStringLiteral("91320100MA1XXXXX0X ")},
                     {"Edit_XFDZDH", "XSF_DZDH", QStringLiteral("南京市  025-1234")},
                     {"Edit_XFYHZH", "XSF_YHZH", QStringLiteral("\u3000工行 6222")},
                     {"Edit_SKR", "SKR", QStringLiteral(" 张三")},
                     {"Edit_FHR", "FHR", QStringLiteral("李四 ")},
                     {"Edit_KPR", "KPR", QStringLiteral("王 五")}};
        QVERIFY(whileModal<TForm_options>(parts(f).Btn_Setup, [&](TForm_options *d) {
            for (const auto &t : typed)
                child<QLineEdit>(d, t.box)->setText(t.text);
            child<QPushButton>(d, "Btn_Save")->click();
        }));
        QCOMPARE(FPSetup.XSF_MC, typed[0].text);
        QCOMPARE(FPSetup.Skr, typed[4].text);
        fx.destroy();
        const QString ini = fx.iniText();
        for (const auto &t : typed) {
            // Only an ASCII blank at either end counts. The XSF_YHZH text starts with U+3000, so
            // it is expected without quotes.
            const bool padded = t.text.front() == u' ' || t.text.back() == u' ';
            const QString stored = padded ? QLatin1Char('"') + t.text + QLatin1Char('"') : t.text;
            // Every expected line ends with CR LF, so a match covers a whole line of the file.
            const QString line = QLatin1String(t.key) + QLatin1Char('=') + stored + QStringLiteral("\r\n");
            QVERIFY2(ini.contains(line), qPrintable(line + QStringLiteral(" in\n") + ini));
        }
        QVERIFY(fx.prompts.shown.isEmpty());

        // FPSetup is reset to its defaults before the window is created again, so every field
        // compared below must have come back from the file.
        const TFPSetup saved = FPSetup;
        FPSetup = TFPSetup();
        fx.create();
        QCOMPARE(FPSetup.XSF_MC, saved.XSF_MC);
        QCOMPARE(FPSetup.XSF_NSRSBH, saved.XSF_NSRSBH);
        QCOMPARE(FPSetup.XSF_DZDH, saved.XSF_DZDH);
        QCOMPARE(FPSetup.XSF_YHZH, saved.XSF_YHZH);
        QCOMPARE(FPSetup.Skr, saved.Skr);
        QCOMPARE(FPSetup.Fhr, saved.Fhr);
        QCOMPARE(FPSetup.KPR, saved.KPR);
    }

    // "保存" writes the settings file at once, with what the close would
    // write; "取消" writes nothing.
    void saveWritesTheSettingsFileAtOnce()
    {
        // A value typed in the main window (Edit_DefaultSlv) also reaches the file when the
        // dialog's Save writes it. Cancel leaves no file at all.
        MainFormFixture fx;
        TmainForm *f = fx.create();
        parts(f).Edit_DefaultSlv->setText(QStringLiteral("0.09"));
        QVERIFY(whileModal<TForm_options>(parts(f).Btn_Setup, [&](TForm_options *d) {
            child<QLineEdit>(d, "Edit_XFMC")->setText(QStringLiteral("甲公司"));
            child<QPushButton>(d, "Btn_Cancel")->click();
        }));
        QVERIFY(!QFileInfo::exists(fx.iniPath()));
        QVERIFY(whileModal<TForm_options>(parts(f).Btn_Setup, [&](TForm_options *d) {
            child<QLineEdit>(d, "Edit_XFMC")->setText(QStringLiteral("乙公司"));
            child<QLineEdit>(d, "Edit_XFDZDH")->setText(QStringLiteral("C:\\new 地址"));
            child<QComboBox>(d, "cxComboBox_FPZL")->setCurrentIndex(2);
            child<QPushButton>(d, "Btn_Save")->click();
        }));
        const QString atSave = fx.iniText();
        // The CR LF on both sides makes this a whole-line match; the backslash in the address must
        // be kept as typed.
        QVERIFY2(atSave.contains(QStringLiteral("\r\nXSF_MC=乙公司\r\n")), qPrintable(atSave));
        QVERIFY(atSave.contains(QStringLiteral("\r\nXSF_DZDH=C:\\new 地址\r\n")));
        QVERIFY(atSave.contains(QStringLiteral("\r\nFPZL=2\r\n")));
        QVERIFY(atSave.contains(QStringLiteral("\r\nDefaultSlv=0.09\r\n")));
        fx.destroy();
        // The close writes the same text byte for byte, so Save already wrote everything the close
        // would write.
        QCOMPARE(fx.iniText(), atSave);
        QVERIFY(fx.prompts.shown.isEmpty());
    }

    // Max_Line=5 loads unchanged at creation. Opening the dialog shows 2000 and sets FPSetup to
    // 2000 even when cancelled, and the file then holds 2000.
    void lineMaximumBelowEightIsCorrectedOnOpening()
    {
        MainFormFixture fx;
        fx.writeIni(QStringLiteral("[FPSetup]\nMax_Line=5\n"));
        TmainForm *f = fx.create();
        QCOMPARE(FPSetup.Max_Line, 5);
        int shown = 0;
        QVERIFY(whileModal<TForm_options>(parts(f).Btn_Setup, [&](TForm_options *d) {
            shown = child<QSpinBox>(d, "cxSpinEdit_MaxLine")->value();
            child<QPushButton>(d, "Btn_Cancel")->click();
        }));
        QCOMPARE(shown, 2000);
        QCOMPARE(FPSetup.Max_Line, 2000);
        fx.destroy();
        QVERIFY(fx.iniText().contains(QStringLiteral("Max_Line=2000")));
    }

    // The result folder shown at opening comes from the settings. A folder typed there and scanned
    // is kept in FPSetup, shown at the next opening and written at close. The begin date shows
    // today again, even though it was cleared the first time.
    void monitorKeepsTheResultFolder()
    {
        // A real, empty folder gives the scan somewhere to look.
        QTemporaryDir results;
        MainFormFixture fx;
        fx.writeIni(QStringLiteral("[FPSetup]\nDir_Result=/from/settings\n"));
        TmainForm *f = fx.create();

        QString opened;
        QVERIFY(whileModal<TForm_plkpMonitor>(parts(f).Btn_kptool, [&](TForm_plkpMonitor *d) {
            QCOMPARE(d->parent(), f);
            opened = child<QLineEdit>(d, "cxTextEdit_Result")->text();
            child<QLineEdit>(d, "cxTextEdit_Result")->setText(results.path());
            child<DateBox>(d, "cxDateEdit_begin")->clear();
            child<QPushButton>(d, "cxButton_scan")->click();
            // act must close the dialog itself, because whileModal only rejects it if it is still
            // visible.
            d->close();
        }));
        QCOMPARE(opened, QStringLiteral("/from/settings"));
        QCOMPARE(FPSetup.Dir_Result, results.path());

        QDate begin;
        QVERIFY(whileModal<TForm_plkpMonitor>(parts(f).Btn_kptool, [&](TForm_plkpMonitor *d) {
            opened = child<QLineEdit>(d, "cxTextEdit_Result")->text();
            begin = child<DateBox>(d, "cxDateEdit_begin")->date();
            d->close();
        }));
        QCOMPARE(opened, results.path());
        QCOMPARE(begin, QDate::currentDate());
        fx.destroy();
        QVERIFY(fx.iniText().contains(QStringLiteral("Dir_Result=") + results.path()));
    }
};

QTEST_MAIN(TestMainFormDialogs)
#include "tst_mainformdialogs.moc"

// The export button and its menu on the main window.

#include "app/busy.h"
#include "app/fpsetup.h"
#include "gui/mainform.h"
#include "exportfixture.h"
#include "mainformfixture.h"
#include "mainformparts.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QFile>
#include <QMenu>
#include <QtTest>

using namespace qm;

class TestMainFormExport : public QObject {
    Q_OBJECT

    static void fillWindow(MainFormFixture &fx)
    {
        fx.fillExportableLine();
        TmainForm *w = fx.form();
        // Sets a buyer name and a two-line remark on top of the fixture's exportable line, so
        // every test has content to export and a multi-line value to check for line-ending
        // changes.
        parts(w).Edit_GFMC->setCurrentText(QStringLiteral("上海示例科技有限公司"));
        parts(w).Memo_Beizhu->setPlainText(QStringLiteral("第一行\n第二行"));
    }

private slots:
    void exportKinds_data()
    {
        // The FPZL value stored in FPSetup before the export button kind is applied.
        QTest::addColumn<int>("fpzl");
        QTest::addColumn<QString>("action"); // "paper", "electronic" menu items, "button"
        QTest::addColumn<QString>("root");   // root of the written file
        // With FPZL 0 the button gets a menu, and each menu item chooses its own format. With FPZL
        // 1 or 2 the plain button writes a single fixed format.
        QTest::newRow("both kinds, paper item") << 0 << "paper" << "Kp";
        QTest::newRow("both kinds, electronic item") << 0 << "electronic" << "business";
        QTest::newRow("paper only, button") << 1 << "button" << "Kp";
        QTest::newRow("electronic only, button") << 2 << "button" << "business";
    }
    void exportKinds()
    {
        QFETCH(int, fpzl);
        QFETCH(QString, action);
        QFETCH(QString, root);
        MainFormFixture fx;
        TmainForm *w = fx.create();
        FPSetup.FPZL = fpzl;
        w->applyExportButtonKind();
        // Only FPZL 0 gives the button a menu. Rows 1 and 2 expect no menu and click the button
        // itself.
        QCOMPARE(parts(w).Btn_Export->menu() != nullptr, fpzl == 0);
        fillWindow(fx);
        const QString file = fx.path(QStringLiteral("out.xml"));
        // Clears the earlier prompts, so the last prompt checked below comes from this export. The
        // queued file name answers the save dialog.
        fx.prompts.clear();
        fx.prompts.files.enqueue(file);
        if (action == QLatin1String("paper"))
            parts(w).MenuItem_zzfp->trigger();
        else if (action == QLatin1String("electronic"))
            parts(w).MenuItem_dzfp->trigger();
        else
            parts(w).Btn_Export->click();
        // The chosen path is echoed into the file name field.
        QCOMPARE(parts(w).Edit_XMLFilename->text(), file);
        const QList<XmlElementText> elements = readXmlElements(file);
        QVERIFY(!elements.isEmpty());
        QCOMPARE(elements.first().path, root);
        // The remark's "\n" must come back as "\r\n". Paper output keeps it at Kp/Fpxx/Fpsj/Fp/Bz
        // and electronic output at the BZ element under business.
        QVERIFY(elements.contains(XmlElementText{root == QLatin1String("Kp") ? QStringLiteral("Kp/Fpxx/Fpsj/Fp/Bz")
                                                                            : QStringLiteral("business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_FPT/BZ"),
                                                 QString(), QStringLiteral("第一行\r\n第二行")}));
        // A successful export ends with an Information message.
        QCOMPARE(fx.prompts.shown.last().kind, MsgKind::Information);
        fx.destroy();
    }

    // Any other FPZL keeps the kind the menu chose last.
    void otherKindKeepsTheLastChoice()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        fillWindow(fx);
        FPSetup.FPZL = 0;
        w->applyExportButtonKind();
        // No file is queued, so the electronic item runs but its save dialog gets no answer. Only
        // the remembered kind changes.
        fx.prompts.clear(); // the menu item is chosen, then the dialog cancelled
        parts(w).MenuItem_dzfp->trigger();
        FPSetup.FPZL = 3;
        // FPZL 3 is neither 0, 1 nor 2, so the button keeps the electronic kind chosen by the menu
        // above.
        w->applyExportButtonKind();
        const QString file = fx.path(QStringLiteral("out.xml"));
        fx.prompts.files.enqueue(file);
        parts(w).Btn_Export->click();
        // value(0) returns an empty element when nothing was written, so a missing file fails the
        // compare instead of crashing.
        QCOMPARE(readXmlElements(file).value(0).path, QStringLiteral("business"));
        fx.destroy();
    }

    // The export shows the wait cursor while it runs, and only then.
    void waitCursorWhileExporting()
    {
        struct CursorPrompts : ScriptedPrompts {
            QList<int> shapes; // cursor shape at each message, -1 for none
            // Records the override cursor shape when each message box would appear, or -1 when
            // none is set, then answers as usual.
            Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
            {
                const QCursor *c = QGuiApplication::overrideCursor();
                shapes << (c ? int(c->shape()) : -1);
                return ScriptedPrompts::message(kind, text, buttons, caption);
            }
        };
        MainFormFixture fx;
        TmainForm *w = fx.create();
        fillWindow(fx);
        CursorPrompts cursors;
        ScopedPrompts scope(&cursors);
        cursors.files.enqueue(fx.path(QStringLiteral("out.xml")));
        parts(w).MenuItem_zzfp->trigger();
        QVERIFY(!cursors.shapes.isEmpty());
        QCOMPARE(cursors.shapes.last(), int(Qt::WaitCursor));
        QVERIFY(!QGuiApplication::overrideCursor());
        // Points the prompts back at the fixture's object while cursors is still alive, before the
        // fixture is torn down.
        setPrompts(&fx.prompts);
        fx.destroy();
    }

    void notWhileImporting()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        fillWindow(fx);
        fx.prompts.clear();
        {
            // While this guard is held, triggering export must do nothing. The guard is released
            // at the closing brace, before the checks.
            BusyGuard importing;
            parts(w).MenuItem_zzfp->trigger();
        }
        // Neither a file dialog nor a message may appear, which shows the export did not start at
        // all.
        QVERIFY(fx.prompts.dialogs.isEmpty());
        QVERIFY(fx.prompts.shown.isEmpty());
        fx.destroy();
    }
};

QTEST_MAIN(TestMainFormExport)
#include "tst_mainform_export.moc"

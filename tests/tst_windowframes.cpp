// The windows under a real window manager, which draws title bars and
// borders: every frame and every button lies wholly on the available area,
// the monitor's dates show whole, and the main window is sized once, before
// it is shown. Runs only on an X server with a window manager (its CTest
// entries start both through tests/run_under_wm.sh); elsewhere skipped.
// QM_SCREENSHOT_DIR, when set, receives a picture of the screen with each
// window.

#include "gui/mainform.h"
#include "mainformfixture.h"
#include "gui/datebox.h"
#include "gui/screenfit.h"
#include "wholetext.h"
#include "mainformparts.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#ifdef QM_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <memory>

using namespace qm;

namespace {

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether a window manager has announced itself on the X server.
bool windowManagerRuns()
{
#ifdef QM_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!a)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t *p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = p && p->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(p) == 4;
    std::free(p);
    std::free(a);
    return runs;
#else
    return false;
#endif
}

// The outer rectangle as the window system has it now (the widget's own copy
// of the frame is only brought up to date by a later move).
QRect frameOf(const QWidget *w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
}

// Waits until the window manager has framed the shown window.
bool waitForFrame(const QWidget *w)
{
    QElapsedTimer t;
    t.start();
    while (frameOf(w).size() == w->geometry().size()) {
        if (t.elapsed() > 10000)
            return false;
        QTest::qWait(20);
    }
    QTest::qWait(200); // let the window manager's placing settle
    return true;
}

void screenshot(const QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    w->screen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestWindowFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !qEnvironmentVariableIsSet("QM_WINDOW_MANAGER"))
            QSKIP("needs an X server with a window manager (run through tests/run_under_wm.sh)");
        QElapsedTimer t;
        t.start();
        while (!windowManagerRuns()) {
            if (t.elapsed() > 10000)
                QFAIL("the window manager did not start");
            QTest::qWait(50);
        }
    }

    void windowsOnTheArea_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window : {"main", "options", "monitor", "confirm"})
            QTest::newRow(window) << window;
    }
    void windowsOnTheArea()
    {
        QFETCH(QString, window);
        MainFormFixture fx;
        TmainForm *f = fx.create();
        const QSize minimumBefore = f->minimumSize();
        f->show();
        // What the window manager maps: nothing may change after this.
        const QSize mapped = f->size();
        const QSize minimumMapped = f->minimumSize();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QVERIFY2(waitForFrame(f), "the window manager gave the main window no frame");

        std::unique_ptr<QWidget> dialog = fx.createDialog(window);
        QWidget *w = f;
        if (dialog) {
            w = dialog.get();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY2(waitForFrame(w), "the window manager gave the dialog no frame");
        }
        QTest::qWait(300);

        const QRect area = availableArea(w);
        const QRect outer = frameOf(w);
        qInfo().noquote() << window << "frame" << describe(outer) << "client" << describe(w->geometry()) << "area"
                          << describe(area);
        QVERIFY2(area.contains(outer), qPrintable(describe(outer) + QStringLiteral(" not on ") + describe(area)));

        // Every button outside a scrolling pane lies whole in the window.
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(w) || b->window() != w)
                continue;
            bool scrolls = false;
            for (QWidget *p = b->parentWidget(); p && p != w; p = p->parentWidget())
                scrolls = scrolls || qobject_cast<QScrollArea *>(p);
            if (scrolls)
                continue;
            const QRect inWindow(b->mapTo(w, QPoint(0, 0)), b->size());
            QVERIFY2(w->rect().contains(inWindow),
                     qPrintable(b->objectName() + QLatin1Char(' ') + describe(inWindow) + QStringLiteral(" outside ") +
                                describe(w->rect())));
        }

        if (window == QLatin1String("main")) {
            // Sized once, before it was shown.
            QCOMPARE(minimumMapped, minimumBefore);
            QCOMPARE(f->minimumSize(), minimumMapped);
            QCOMPARE(f->size(), mapped);
            // The smallest outer size, or the whole height of a smaller area.
            QVERIFY2(outer.height() >= std::min(701, area.height()) && outer.width() >= std::min(936, area.width()),
                     qPrintable(describe(outer)));
            QTableView *table = parts(f).cxGrid1TableView1;
            const int rows = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
            qInfo().noquote() << "table rows in view:" << rows;
            QVERIFY(rows >= 1);
        }
        if (window == QLatin1String("monitor")) {
            for (DateBox *box : w->findChildren<DateBox *>()) {
                const QString today = box->text();
                const QStringList dates = test::widestDateTexts() << today;
                for (const QString &date : dates)
                    QVERIFY2(test::showsWholeText(box, date),
                             qPrintable(QStringLiteral("%1 in %2 pixels").arg(date).arg(box->width())));
                box->setText(today);
            }
        }
        screenshot(w, window);
        dialog.reset();
        fx.destroy();
    }
};

QTEST_MAIN(TestWindowFrames)
#include "tst_windowframes.moc"

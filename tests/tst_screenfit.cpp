// Windows on screens smaller than the windows: the minimum stays within the
// available area and every window lies wholly on it; on a large screen the
// windows keep their own sizes.

#include "gui/mainform.h"
#include "mainformfixture.h"
#include "gui/screenfit.h"

#include <QtTest>
#include <functional>
#include <memory>

using namespace qm;

namespace {

// The window's outer rectangle: the real frame once shown, else the one
// assumed for placing it.
QRect outerRect(const QWidget *w) { return QRect(w->pos(), w->size() + windowFrame(w)); }

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setAvailableAreaOverride(QRect()); }

    void placeInside_data()
    {
        QTest::addColumn<QRect>("outer");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        const QRect area(0, 0, 911, 473);
        QTest::newRow("fits already") << QRect(10, 10, 300, 200) << area << QRect(10, 10, 300, 200);
        QTest::newRow("off the top left") << QRect(-19, -123, 300, 200) << area << QRect(0, 0, 300, 200);
        QTest::newRow("off the bottom right") << QRect(800, 400, 300, 200) << area << QRect(611, 273, 300, 200);
        QTest::newRow("larger than the area") << QRect(-19, -123, 1404, 1052) << area << area;
        QTest::newRow("area with an offset") << QRect(0, 0, 300, 200) << QRect(100, 40, 600, 400)
                                             << QRect(100, 40, 300, 200);
    }
    void placeInside()
    {
        QFETCH(QRect, outer);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        QCOMPARE(qm::placeInside(outer, area), placed);
    }

    void windowsFitTheArea_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("ownSize"); // the client size where it fits; empty: shrunk
        // 1366 x 768 at 150 % less a panel, a netbook, a large screen.
        const QRect scaled(0, 0, 911, 473);
        const QRect small(40, 24, 760, 420);
        const QRect large(0, 0, 1920, 1040);
        for (const char *window : {"main", "options", "monitor"}) {
            QTest::newRow(QByteArray(window).append(" scaled").constData()) << window << scaled << QSize();
            QTest::newRow(QByteArray(window).append(" small").constData()) << window << small << QSize();
        }
        QTest::newRow("main large") << "main" << large << QSize(920, 662);
        QTest::newRow("options large") << "options" << large << QSize(509, 525);
        QTest::newRow("monitor large") << "monitor" << large << QSize(890, 568);
    }
    void windowsFitTheArea()
    {
        QFETCH(QString, window);
        QFETCH(QRect, area);
        QFETCH(QSize, ownSize);
        setAvailableAreaOverride(area);
        MainFormFixture fx;
        TmainForm *f = fx.create();
        std::unique_ptr<QWidget> dialog = fx.createDialog(window);
        QWidget *w = dialog ? dialog.get() : f;

        const auto check = [&](const char *when) {
            const QRect outer = outerRect(w);
            QVERIFY2(area.contains(outer),
                     qPrintable(QStringLiteral("%1: %2 not on %3").arg(when, describe(outer), describe(area))));
            const QSize minimum = w->minimumSize() + windowFrame(w);
            QVERIFY2(minimum.width() <= area.width() && minimum.height() <= area.height(),
                     qPrintable(QStringLiteral("%1: minimum %2x%3").arg(when).arg(minimum.width()).arg(minimum.height())));
        };
        check("created");
        if (ownSize.isValid()) {
            QVERIFY2(w->width() >= ownSize.width() && w->height() >= ownSize.height(),
                     qPrintable(describe(w->geometry())));
            if (window == QLatin1String("main"))
                QCOMPARE(w->size(), ownSize);
            // The main window and the settings dialog open in the middle of
            // the desktop.
            if (window != QLatin1String("monitor")) {
                const QPoint off = outerRect(w).center() - area.center();
                QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(describe(outerRect(w))));
            }
        }
        if (!dialog) {
            f->show();
            // Settled as it is shown: nothing grows after the first paint.
            const QSize shownSize = f->size();
            const QSize shownMinimum = f->minimumSize();
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QTest::qWait(400);
            QCOMPARE(f->minimumSize(), shownMinimum);
            QCOMPARE(f->size(), shownSize);
            f->resize(100, 100);
            QCoreApplication::processEvents();
            check("shown");
        }
        dialog.reset();
        fx.destroy();
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"

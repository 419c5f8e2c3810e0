// The windows laid out in each CJK font a Debian desktop may give 宋体:
// every caption shows whole and no box cuts its text, in the windows' own
// sizes.

#include "gui/mainform.h"
#include "mainformfixture.h"
#include "gui/screenfit.h"
#include "gui/windowfont.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <memory>

using namespace qm;

namespace {

// Captions and texts of the window that are clipped.
QStringList clipped(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->font() != window->font())
            continue;
        const QSize hint = w->sizeHint();
        const QString name = w->objectName();
        QString problem;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->text().isEmpty() && !label->wordWrap() &&
                (w->width() < hint.width() || w->height() < label->fontMetrics().height()))
                problem = label->text();
        } else if (qobject_cast<QAbstractButton *>(w)) {
            if (w->width() < hint.width() || w->height() < w->fontMetrics().height())
                problem = static_cast<QAbstractButton *>(w)->text();
        } else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
            if (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue; // the line edit inside a combo or spin box
            if (w->height() < hint.height())
                problem = QStringLiteral("height %1 < %2").arg(w->height()).arg(hint.height());
        }
        if (!problem.isEmpty())
            out << name + QStringLiteral(": ") + problem +
                       QStringLiteral(" (%1x%2, needs %3x%4)").arg(w->width()).arg(w->height()).arg(hint.width()).arg(hint.height());
    }
    return out;
}

} // namespace

class TestWindowFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setAvailableAreaOverride(QRect(0, 0, 1920, 1040)); }
    void cleanupTestCase() { setAvailableAreaOverride(QRect()); }

    void nothingClipped_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("window");
        for (const char *family : {"Noto Sans CJK SC", "WenQuanYi Micro Hei"})
            for (const char *window : {"main", "options", "monitor", "confirm"})
                QTest::newRow(QByteArray(family).append(' ').append(window).constData()) << family << window;
    }
    void nothingClipped()
    {
        QFETCH(QString, family);
        QFETCH(QString, window);
        if (!QFontDatabase::hasFamily(family))
            QSKIP("font not installed");
        // The font a desktop gives 宋体, for every window built from here.
        QFont::insertSubstitution(QStringLiteral("宋体"), family);
        const auto restore = qScopeGuard([] { QFont::removeSubstitutions(QStringLiteral("宋体")); });
        QCOMPARE(QFontInfo(windowFont(QFont())).family(), family);
        MainFormFixture fx;
        TmainForm *f = fx.create();
        std::unique_ptr<QWidget> dialog = fx.createDialog(window);
        QWidget *w = dialog ? dialog.get() : f;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        const QStringList cut = clipped(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // On a screen with room the settings dialog shows everything at once.
        if (auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("scrollForm")))
            QVERIFY2(scroll->verticalScrollBar()->maximum() == 0 && scroll->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1 %2").arg(scroll->verticalScrollBar()->maximum()).arg(scroll->horizontalScrollBar()->maximum())));
        if (auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("cxMemo1"))) {
            // The six lines of the split methods show without scrolling.
            QVERIFY2(memo->verticalScrollBar()->maximum() == 0,
                     qPrintable(QString::number(memo->verticalScrollBar()->maximum())));
        }
        dialog.reset();
        fx.destroy();
    }
};

QTEST_MAIN(TestWindowFonts)
#include "tst_windowfonts.moc"

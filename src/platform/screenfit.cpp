#include "platform/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qm {

namespace {

QRect g_areaOverride;

// Title bar and borders of a usual desktop frame, used until the window
// manager has framed the window.
constexpr QSize UsualFrame(16, 39);

} // namespace

QRect availableArea(const QWidget *window)
{
    if (!g_areaOverride.isEmpty())
        return g_areaOverride;
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void setAvailableAreaOverride(const QRect &area) { g_areaOverride = area; }

QSize windowFrame(const QWidget *window)
{
    if (window->isVisible())
        return window->frameGeometry().size() - window->geometry().size();
    return UsualFrame;
}

QSize fitClientSize(const QSize &client, const QSize &frame, const QRect &area)
{
    if (area.isEmpty())
        return client;
    return client.boundedTo((area.size() - frame).expandedTo(QSize(1, 1)));
}

QRect placeInside(QRect outer, const QRect &area)
{
    if (area.isEmpty())
        return outer;
    outer.setSize(outer.size().boundedTo(area.size()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() - outer.width() + 1));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() - outer.height() + 1));
    return outer;
}

void fitOnScreen(QWidget *window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    const QSize frame = windowFrame(window);
    window->setMinimumSize(fitClientSize(window->minimumSize(), frame, area));
    window->setMaximumSize(window->maximumSize().expandedTo(window->minimumSize()));
    const QSize client = fitClientSize(window->size(), frame, area);
    if (client != window->size())
        window->resize(client);
    const QRect outer(window->pos(), client + frame);
    const QRect placed = placeInside(outer, area);
    if (placed.topLeft() != outer.topLeft())
        window->move(placed.topLeft());
}

void centreOnScreen(QWidget *window, const QPoint &centre)
{
    const QRect area = availableArea(window);
    const QSize frame = windowFrame(window);
    const QSize outer = fitClientSize(window->size(), frame, area) + frame;
    window->move(centre - QPoint(outer.width() / 2, outer.height() / 2));
    fitOnScreen(window);
}

} // namespace qm

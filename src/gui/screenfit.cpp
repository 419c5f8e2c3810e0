#include "gui/screenfit.h"

#include "gui/wmframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qm {

namespace {

QRect g_areaOverride;

// Title bar and borders of a usual desktop frame, assumed until the window
// manager tells.
constexpr QSize UsualFrame(16, 39);

// The frame a kept window was last fitted with (a property of the window).
constexpr char FrameProperty[] = "qmFrame";

QSize sizeOf(const QMargins &m) { return QSize(m.left() + m.right(), m.top() + m.bottom()); }

// The frame the shown window really has; empty until the window manager
// has framed it.
QSize framedSize(const QWidget *window)
{
    if (!window->isVisible())
        return QSize();
    // The window system's frame: the widget's copy follows only with a move.
    const QSize frame = window->windowHandle() ? sizeOf(window->windowHandle()->frameMargins())
                                               : window->frameGeometry().size() - window->geometry().size();
    return frame.isNull() ? QSize() : frame;
}

class ScreenKeeper : public QObject {
public:
    ScreenKeeper(QWidget *window, Placement placement, QSize outerMinimum)
        : QObject(window), m_window(window), m_placement(placement), m_outerMinimum(outerMinimum)
    {
        m_designMinimum = window->minimumSize();
        const std::optional<QMargins> asked = askFrameMargins(window);
        m_frame = asked ? sizeOf(*asked) : windowFrame(window);
        fit();
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || m_busy)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Still before the window is mapped: a frame the platform only
            // tells now, or a size the window changed since, settle here.
            if (!event->spontaneous()) {
                if (const std::optional<QMargins> asked = askFrameMargins(m_window))
                    m_frame = sizeOf(*asked);
                fit();
                m_shownOnce = true;
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange: {
            // The real frame has come, or changed with the window manager;
            // or the window has set a minimum of its own.
            const QSize real = framedSize(m_window);
            const bool newFrame = real.isValid() && real != m_frame;
            if (newFrame)
                m_frame = real;
            if (newFrame || m_window->minimumSize() != m_appliedMinimum)
                fit();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // A centred window is centred again until it is first shown.
    void fit()
    {
        const bool centre = !m_shownOnce && m_placement != Placement::AsPlaced;
        m_busy = true;
        m_window->setProperty(FrameProperty, m_frame);
        const QRect area = availableArea(m_window);
        // A minimum the window set for itself since the last fit is its own.
        if (m_window->minimumSize() != m_appliedMinimum)
            m_designMinimum = m_window->minimumSize();
        QSize minimum = m_outerMinimum.isValid() ? (m_outerMinimum - m_frame).expandedTo(QSize(0, 0)) : m_designMinimum;
        minimum = fitClientSize(minimum, m_frame, area);
        m_window->setMinimumSize(minimum);
        m_appliedMinimum = m_window->minimumSize();
        m_window->setMaximumSize(m_window->maximumSize().expandedTo(minimum));
        const QSize client = fitClientSize(m_window->size(), m_frame, area);
        if (client != m_window->size())
            m_window->resize(client);

        QRect outer(m_window->pos(), client + m_frame);
        if (centre)
            outer.moveCenter(centrePoint(area));
        const QRect placed = placeInside(outer, area);
        if (placed.topLeft() != m_window->pos())
            m_window->move(placed.topLeft());
        m_busy = false;
    }

    QPoint centrePoint(const QRect &area) const
    {
        if (m_placement == Placement::CentreOnOwner) {
            const QWidget *owner = m_window->parentWidget();
            if (owner && owner->window()->isVisible())
                return owner->window()->frameGeometry().center();
        }
        return area.isEmpty() ? m_window->frameGeometry().center() : area.center();
    }

    QPointer<QWidget> m_window;
    Placement m_placement;
    QSize m_outerMinimum;
    QSize m_designMinimum;
    QSize m_appliedMinimum;
    QSize m_frame;
    bool m_shownOnce = false;
    bool m_busy = false;
};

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
    const QSize real = framedSize(window);
    if (real.isValid())
        return real;
    const QVariant fitted = window->property(FrameProperty);
    if (fitted.isValid())
        return fitted.toSize();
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

void keepOnScreen(QWidget *window, Placement placement, QSize outerMinimum)
{
    if (!window)
        return;
    for (QObject *child : window->children()) {
        if (auto *keeper = dynamic_cast<ScreenKeeper *>(child))
            delete keeper;
    }
    new ScreenKeeper(window, placement, outerMinimum);
}

} // namespace qm

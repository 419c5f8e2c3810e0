#pragma once
// The frame (title bar and borders) a window manager will draw around a
// window, asked of it before the window is mapped, so that a window can be
// sized and placed once, before it reaches the screen.

#include <QMargins>
#include <optional>

class QWidget;

namespace qm {

// The frame a top-level window will get, in its device-independent pixels,
// known before its native window exists: on X, the window manager's
// estimate for a plain top-level window (asked once, with a window of our
// own that is never mapped), none when no window manager runs. Empty
// where nobody can tell before a window is shown.
std::optional<QMargins> askFrameMargins(const QWidget *window);

} // namespace qm

#pragma once
// Windows that fit the screen: on a small screen (or a large scaling
// factor) a window's minimum and size shrink to the available area and the
// whole frame, title bar included, is placed on it. Where the area is large
// enough the sizes the windows are made for hold unchanged.
//
// The frame counts with the margins the window manager gives: asked of it
// when the window is about to be shown, so the window is sized and placed
// once, before it reaches the screen; a frame that turns out otherwise once
// the window is up fits the window again.

#include <QRect>
#include <QSize>

class QWidget;

namespace qm {

// The area windows may take: the available geometry of the window's screen
// (of the primary screen when window is null).
QRect availableArea(const QWidget *window = nullptr);
// Makes availableArea() return area for every window (tests); an empty
// rectangle returns to the screens' own areas.
void setAvailableAreaOverride(const QRect &area);

// Width and height the frame adds to the client area: the real frame once
// the window manager has framed the shown window, else the one it said it
// would draw, else a usual desktop frame.
QSize windowFrame(const QWidget *window);

// A client size whose outer size fits the area.
QSize fitClientSize(const QSize &client, const QSize &frame, const QRect &area);
// The outer rectangle moved (and shrunk where needed) to lie wholly on area.
QRect placeInside(QRect outer, const QRect &area);

// Where a kept window opens.
enum class Placement {
    AsPlaced,       // where it was moved to, only kept on the area
    CentreOnArea,   // in the middle of the available area
    CentreOnOwner,  // in the middle of its owner's window
};

// Keeps the window on the available area for its whole life: its minimum,
// maximum and size within the area and its frame wholly on it, fitted now
// with the frame as far as it is known, again when it is shown and again
// when its real frame differs. outerMinimum, when valid, is the smallest
// outer size (frame included); the client minimum follows the frame.
void keepOnScreen(QWidget *window, Placement placement = Placement::AsPlaced, QSize outerMinimum = QSize());

} // namespace qm

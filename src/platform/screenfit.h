#pragma once
// Windows that fit the screen: on a small screen (or a large scaling
// factor) a window's minimum and size shrink to the available area and the
// whole frame, title bar included, is placed on it. Where the area is large
// enough the sizes the windows are made for hold unchanged.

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

// Width and height the window manager adds to the client area; a usual
// frame until the window is shown.
QSize windowFrame(const QWidget *window);

// A client size whose outer size fits the area.
QSize fitClientSize(const QSize &client, const QSize &frame, const QRect &area);
// The outer rectangle moved (and shrunk where needed) to lie wholly on area.
QRect placeInside(QRect outer, const QRect &area);

// Caps the window's minimum and maximum so its outer size fits the area,
// shrinks it where needed and moves it wholly onto the area.
void fitOnScreen(QWidget *window);
// Centres the window's outer rectangle on centre (a point of the screen),
// then fits it as above.
void centreOnScreen(QWidget *window, const QPoint &centre);

} // namespace qm

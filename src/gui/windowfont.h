#pragma once
// The font of the program's windows: 宋体 at 9 points (12 pixels at 96
// pixels per inch), followed by a substitute set for 宋体 (QFont::
// insertSubstitution) and the CJK fonts a Linux desktop has instead.

#include <QFont>

class QWidget;

namespace qm {

QFont windowFont(QFont base);

// A widget placed by hand grows, around its centre, to the size its text
// needs in the font it has now; one that is large enough stays as it is.
void growToText(QWidget *widget);
// A fixed height or width set in a layout grows to what the contents need.
void growFixedHeight(QWidget *widget);
void growFixedWidth(QWidget *widget);

} // namespace qm

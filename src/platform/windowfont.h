#pragma once
// The font of the program's windows: 宋体 at 9 points (12 pixels at 96
// pixels per inch), followed by the CJK fonts a Linux desktop has instead.

#include <QFont>

namespace qm {

QFont windowFont(QFont base);

} // namespace qm

#pragma once
// Where the program file is: the settings file and the two databases live
// beside it. Tests point it into a temporary folder.

#include <QString>

namespace qm {

QString programFilePath();                 // full path of the program file
void setProgramFilePath(const QString &path);
QString programDir();                      // its folder, ending in a separator

} // namespace qm

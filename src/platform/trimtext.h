#pragma once
// The class library's Trim: removes leading and trailing characters whose
// code is 32 or less (blanks and control characters). Other white space,
// such as the ideographic space, stays.

#include <QString>

namespace qm {

QString TrimText(const QString &text);

} // namespace qm

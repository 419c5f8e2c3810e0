#pragma once
// The program's one trim: removes leading and trailing characters whose
// code is 32 or less (blanks and control characters). Other white space,
// such as the ideographic space, stays.

#include <QString>

namespace qm {

QString TrimText(const QString &text);

// The first n code units of text, one fewer when the last of them would be
// the first half of a surrogate pair: a cut never splits a character.
QString LeftWhole(const QString &text, qsizetype n);

} // namespace qm

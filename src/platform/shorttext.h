#pragma once
// Long texts in table cells. A cell shows, and a column's best fit
// measures, only the start of a text: laying a text out takes time with its
// length, and a text of millions of characters exhausts the text shaper.
// Nothing is cut from the data itself.

#include <QString>
#include <QVariant>

namespace qm {

// Characters of a text a cell draws and the best fit measures: wider than
// any screen in every script.
inline constexpr int ShownTextChars = 256;
// Characters of a text a cell's hint shows.
inline constexpr int HintTextChars = 1024;

// The text when it has at most chars characters (shared, not copied);
// otherwise its first chars characters (a surrogate pair kept whole) and
// an ellipsis.
QString cutText(const QString &text, int chars);

// The value a delegate formats for display: a text cut to ShownTextChars.
QVariant shownValue(const QVariant &value);

} // namespace qm

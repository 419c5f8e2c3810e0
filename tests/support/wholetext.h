#pragma once
// Whether a line edit shows its whole text: a text wider than the room
// scrolls when the cursor is at its end, which moves its first character
// out of view.

#include <QString>

class QLineEdit;

namespace qm::test {

// Puts text into the box, paints it with the cursor at the end and tells
// whether the first character is still where an unscrolled text begins.
// The box keeps text.
bool showsWholeText(QLineEdit *box, const QString &text);

// Every date of the form yyyy-MM-dd made of one digit ("0000-00-00" to
// "9999-99-99"): one of them is the widest in any font.
QStringList widestDateTexts();

} // namespace qm::test

#pragma once
// A box's length limit is a limit on typing only: what the user types,
// pastes, drops or composes cannot make the text longer than the limit (or
// than it already is), while a text the program puts into the box stays
// whole. QLineEdit::setMaxLength would cut such a text, so it is not used.

class QLineEdit;
class QWidget;

namespace qm {

// Limits typing in box to limit characters; 0 or less removes the limit.
void setTypingLimit(QLineEdit *box, int limit);
// The box's typing limit; 0 when it has none.
int typingLimit(const QLineEdit *box);
// Gives every text box under root that carries the dynamic property
// "typingLimit" (set in the layouts) its limit.
void applyTypingLimits(QWidget *root);

} // namespace qm

#pragma once
// Number texts: the general form (at most 15 significant digits, no
// exponent from 1E-4 up to 1E15), "0.00"/"0.####"-style masks and parsing
// with the system's decimal separator. The one place for these rules.

#include <QChar>
#include <QString>
#include <cstdint>

class QVariant;

namespace qm {

// The system's decimal separator ('.' by default; tests may set ',').
QChar decimalSeparator();
void setDecimalSeparator(QChar c);

// General form: at most 15 significant digits, no trailing zeros, fixed
// notation from 1E-4 up to 15 integer digits, else scientific ("1.0101E18",
// "1E-5").
QString FloatToStr(long double value);

// |value| rounded half away from zero, on its exact binary value, to `sig`
// (1 to 19) significant digits: digits * 10^(exp10 - sig + 1), digits
// holding exactly `sig` digits. False for zero, non-finite values and values
// too small or too large for 128-bit arithmetic.
bool RoundSignificantInteger(long double value, int sig, uint64_t &digits, int &exp10);

// Mask formatting for masks of the form "0.00", "#.00", "0." followed by
// '#' or '0' characters, and "0": rounds half away from zero to the mask's
// decimals and to at most 18 significant digits; '#' drops trailing zeros;
// a leading '#' writes no integer digit when the integer part is 0.
QString FormatFloat(const QString &mask, long double value);

// Parses a number written with the system's decimal separator (leading and
// trailing blanks allowed, optional exponent). Throws EConvertError with the
// text "'<text>' is not a valid floating point value".
long double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, long double &value);

// Whether a cell value holds a number (any integer or floating type, not
// bool or char) rather than text: numbers are written as numbers.
bool isNumber(const QVariant &v);

} // namespace qm

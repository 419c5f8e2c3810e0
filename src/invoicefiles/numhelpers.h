#pragma once
// Number texts of the invoice files: long unit-price quotients and the
// four-digit invoice numbers of electronic file names.

#include <QString>

namespace qm {

// X / Y written with its integer part and up to 18 significant digits of
// fraction, computed in extended precision so that the texts match what
// the invoicing software expects ("8.849557522123893805" for 10 / 1.13).
// Y must not be 0.
QString DivideToText(long double x, long double y);

// n with at least four digits: 1 gives "0001", 10000 gives "10000".
QString FormatSeq4(int n);

} // namespace qm

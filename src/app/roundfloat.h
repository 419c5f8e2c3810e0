#pragma once

namespace qm {

// Rounds a money value to `digits` decimals by way of its 15-digit decimal
// text, half away from zero (2.675 gives 2.68).
double RoundFloat(int digits, double value);

} // namespace qm

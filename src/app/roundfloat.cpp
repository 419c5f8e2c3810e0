#include "app/roundfloat.h"
#include "platform/numtext.h"

#include <QString>
#include <cmath>

namespace qm {

namespace {

// The text route below in integers, for everyday amounts: the 15-digit
// decimal d * 10^(exp10 - 14) rounded half away from zero to `digits`
// decimals is q / 10^digits, and dividing two exact long doubles rounds
// the way reading that text does.
bool roundFast(int digits, double value, double &result)
{
    if (digits < 1 || digits > 4)
        return false;
    uint64_t n = 0;
    int exp10 = 0;
    if (!RoundSignificantInteger(value, 15, n, exp10) || exp10 < -4 || exp10 > 12)
        return false;
    static constexpr uint64_t pow10[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                         10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                         100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                         100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                         100000000000000000ULL, 1000000000000000000ULL};
    const int decimals = 14 - exp10; // 2 to 18
    uint64_t q;
    if (decimals <= digits) {
        q = n * pow10[digits - decimals];
    } else {
        const uint64_t unit = pow10[decimals - digits];
        q = n / unit;
        const uint64_t rest = n % unit;
        if (rest >= unit - rest)
            ++q;
    }
    if (q == 0) {
        result = 0.0; // the text has no sign then
        return true;
    }
    const long double magnitude = (long double)q / (long double)pow10[digits];
    result = value < 0 ? -double(magnitude) : double(magnitude);
    return true;
}

} // namespace

double RoundFloat(int digits, double value)
{
    if (!std::isfinite(value))
        return value;
    double fast = 0;
    if (roundFast(digits, value, fast))
        return fast;
    // Round the 15-digit decimal text, not the binary value, so 2.675
    // (held as 2.67499999...) still rounds up.
    const long double decimal = StrToFloat(FloatToStr(value));
    const QString mask = QStringLiteral("#.") + QString(digits, QLatin1Char('0'));
    return double(StrToFloat(FormatFloat(mask, decimal)));
}

} // namespace qm

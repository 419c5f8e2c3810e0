#include "app/roundfloat.h"
#include "platform/numtext.h"

#include <QString>
#include <cmath>

namespace qm {

double RoundFloat(int digits, double value)
{
    if (!std::isfinite(value))
        return value;
    // Round the 15-digit decimal text, not the binary value, so 2.675
    // (held as 2.67499999...) still rounds up.
    const long double decimal = StrToFloat(FloatToStr(value));
    const QString mask = QStringLiteral("#.") + QString(digits, QLatin1Char('0'));
    return double(StrToFloat(FormatFloat(mask, decimal)));
}

} // namespace qm

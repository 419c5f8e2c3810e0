#include "invoicefiles/numhelpers.h"
#include "platform/numtext.h"

#include <cmath>

namespace qm {

QString DivideToText(long double x, long double y)
{
    const long double q = x / y;
    if (q < 0)
        return QStringLiteral("-") + DivideToText(std::fabs(x), std::fabs(y));
    // Through the 15-digit text, so 2.9999999999999996 counts as 3.
    const long double whole = std::floor(StrToFloat(FloatToStr(q)));
    long double rest = x - whole * y;
    // A short dividend makes the rest a short decimal too: clean off the
    // binary noise of the subtraction.
    const QString xText = FormatFloat(QStringLiteral("0.####################"), x);
    const int dot = int(xText.indexOf(QLatin1Char('.')));
    if (dot < 0 || xText.size() - dot - 1 < 10)
        rest = StrToFloat(FormatFloat(QStringLiteral("0.#############"), rest));
    const long double fraction = rest / y;
    const QString intText = FormatFloat(QStringLiteral("0.#############"), whole);
    // A quotient rounded up to the next integer leaves a negative rest:
    // the integer alone is the answer then.
    if (fraction <= 0)
        return intText;
    const QString fracText =
        FormatFloat(QStringLiteral("0.###########################"), fraction).mid(1).left(30);
    return intText + fracText;
}

QString FormatSeq4(int n)
{
    const QString digits = QString::number(n);
    if (n > 9999)
        return digits;
    return (QStringLiteral("0000") + digits).right(4);
}

} // namespace qm

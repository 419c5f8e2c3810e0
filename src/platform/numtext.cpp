#include "platform/numtext.h"
#include "platform/errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

namespace qm {

namespace {
QChar g_decimalSeparator = QLatin1Char('.');

// Significant digits of |v| rounded to `sig` digits, and the decimal exponent
// of the first digit.
struct Digits {
    std::string digits;
    int exp10 = 0;
};

Digits sigDigits(long double v, int sig)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*Le", sig - 1, std::fabs(v));
    Digits d;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    if (*p == 'e')
        d.exp10 = std::atoi(p + 1);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}
} // namespace

QChar decimalSeparator() { return g_decimalSeparator; }
void setDecimalSeparator(QChar c) { g_decimalSeparator = c; }

QString FloatToStr(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    const Digits d = sigDigits(value, 15);
    QString out = value < 0 ? QStringLiteral("-") : QString();
    const QString digits = QString::fromLatin1(d.digits.c_str());
    if (d.exp10 >= -4 && d.exp10 < 15) {
        if (d.exp10 < 0) {
            out += QLatin1Char('0') + QString(g_decimalSeparator) + QString(-d.exp10 - 1, QLatin1Char('0')) + digits;
        } else if (digits.size() <= d.exp10 + 1) {
            out += digits + QString(d.exp10 + 1 - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(d.exp10 + 1) + g_decimalSeparator + digits.mid(d.exp10 + 1);
        }
    } else {
        out += digits.left(1);
        if (digits.size() > 1)
            out += g_decimalSeparator + digits.mid(1);
        out += QStringLiteral("E") + QString::number(d.exp10);
    }
    return out;
}

// Decimal text of |v| rounded half away from zero to `places` decimals and to
// at most 18 significant digits: integer part and fraction digits.
static void roundedDecimal(long double v, int places, QString &intPart, QString &frac)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%.60Lf", std::fabs(v));
    std::string s(buf);
    const size_t dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1);
    int intLen = int(dot);
    // First significant digit position.
    int first = 0;
    while (first < int(digits.size()) && digits[first] == '0')
        ++first;
    // Round to 18 significant digits first (the extended value's decimal
    // precision), then to the mask's decimals.
    auto roundAt = [&](int keep) {
        if (keep >= int(digits.size()))
            return;
        const bool up = keep >= 0 && digits[keep] >= '5';
        digits.resize(std::max(keep, 0));
        if (up) {
            int i = int(digits.size()) - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++intLen;
            }
        }
    };
    if (first < int(digits.size()))
        roundAt(first + 18);
    roundAt(intLen + places);
    while (int(digits.size()) < intLen)
        digits.push_back('0');
    std::string ip = digits.substr(0, intLen);
    while (ip.size() > 1 && ip[0] == '0')
        ip.erase(0, 1);
    if (ip.empty())
        ip = "0";
    intPart = QString::fromLatin1(ip.c_str());
    frac = QString::fromLatin1(digits.substr(intLen).c_str());
}

QString FormatFloat(const QString &mask, long double value)
{
    const int point = mask.indexOf(QLatin1Char('.'));
    const QString decimals = point < 0 ? QString() : mask.mid(point + 1);
    const int required = decimals.count(QLatin1Char('0'));
    const int places = decimals.size();
    const bool leadingHash = mask.startsWith(QLatin1Char('#'));
    QString intPart, frac;
    roundedDecimal(value, places, intPart, frac);
    while (frac.size() < places)
        frac.append(QLatin1Char('0'));
    while (frac.size() > required && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (leadingHash && intPart == QLatin1String("0"))
        intPart.clear();
    bool isZero = true;
    for (QChar c : intPart + frac)
        if (c != QLatin1Char('0'))
            isZero = false;
    QString out = (value < 0 && !isZero) ? QStringLiteral("-") : QString();
    out += intPart;
    if (!frac.isEmpty())
        out += g_decimalSeparator + frac;
    return out;
}

bool TryStrToFloat(const QString &text, long double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    std::string s;
    bool seenSep = false;
    for (QChar c : t) {
        if (c == g_decimalSeparator) {
            if (seenSep)
                return false;
            seenSep = true;
            s.push_back('.');
        } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
                   || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            s.push_back(char(c.unicode()));
        } else {
            return false;
        }
    }
    char *end = nullptr;
    const long double v = std::strtold(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0')
        return false;
    value = v;
    return true;
}

long double StrToFloat(const QString &text)
{
    long double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

} // namespace qm

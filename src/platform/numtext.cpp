#include "platform/numtext.h"
#include "platform/errors.h"
#include "platform/trimtext.h"

#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm {

namespace {
QChar g_decimalSeparator = QLatin1Char('.');

// A non-negative decimal number: significant digits d1 d2 d3 ... with the
// first digit's weight 10^exp10. An empty digit string is zero.
struct Decimal {
    std::string digits;
    int exp10 = 0;
};

// Extra digits printed beyond the kept ones; enough that the rounding
// direction is clear from them except for near-exact ties.
constexpr int kGuardDigits = 24;

// Mantissa digits and exponent of |v| as "%.*Le" writes them with `count`
// significant digits (glibc rounds correctly from the exact binary value).
void printedDigits(long double v, int count, std::string &digits, int &exp10)
{
    std::vector<char> buf(size_t(count) + 32);
    std::snprintf(buf.data(), buf.size(), "%.*Le", count - 1, std::fabs(v));
    digits.clear();
    const char *p = buf.data();
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
}

} // namespace

// The rounding below in 128-bit integers for the common case: the value is
// m * 2^e with a 64-bit m, so v * 10^j is m * 10^j shifted, exactly.
bool RoundSignificantInteger(long double v, int sig, uint64_t &digits, int &exp10)
{
    using u128 = unsigned __int128;
    if (sig < 1 || sig > 19 || v == 0 || !std::isfinite(v))
        return false;
    int e2 = 0;
    const long double frac = std::frexp(std::fabs(v), &e2); // |v| = frac * 2^e2, frac in [0.5, 1)
    const uint64_t m = uint64_t(std::ldexp(frac, 64));      // exact: 64-bit significand
    const int e = e2 - 64;                                   // |v| = m * 2^e
    static const u128 *pow10 = [] {
        static u128 p[39];
        p[0] = 1;
        for (int i = 1; i < 39; ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    // First digit's exponent from the binary one (log10 2 = 0.30103...):
    // at most one too small, which the loop corrects.
    int E = int(std::floor((e2 - 1) * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int j = sig - 1 - E; // scale: N = floor(|v| * 10^j)
        // Rounding looks at rem against half only: a fraction dropped
        // below the integer units never lifts rem to the next integer.
        u128 n, rem, half;
        if (j >= 0) {
            if (j > 19 || e >= 0 || -e >= 127)
                return false;
            const u128 prod = u128(m) * pow10[j];
            const int s = -e;
            n = prod >> s;
            rem = prod & ((u128(1) << s) - 1);
            half = u128(1) << (s - 1);
        } else {
            if (-j > 38 || e > 63)
                return false;
            const u128 whole = e >= 0 ? u128(m) << e : u128(m) >> (-e);
            const u128 div = pow10[-j];
            n = whole / div;
            rem = whole % div;
            half = div / 2;
        }
        if (n >= pow10[sig]) {
            ++E;
            continue;
        }
        if (n < pow10[sig - 1]) {
            --E;
            continue;
        }
        if (rem >= half)
            ++n;
        if (n == pow10[sig]) {
            n = pow10[sig - 1];
            ++E;
        }
        digits = uint64_t(n);
        exp10 = E;
        return true;
    }
    return false;
}

// |v| rounded half away from zero (on its exact decimal expansion) to
// `sig` significant digits, trailing zeros removed. False when the value
// lies outside what the integer rounding takes; the caller then prints
// digits.
static bool roundSignificantFast(long double v, int sig, Decimal &d)
{
    uint64_t n = 0;
    int E = 0;
    if (!RoundSignificantInteger(v, sig, n, E))
        return false;
    char buf[24];
    int len = 0;
    for (uint64_t t = n; t != 0; t /= 10)
        buf[len++] = char('0' + int(t % 10));
    std::string digits(buf, size_t(len));
    std::reverse(digits.begin(), digits.end());
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    d.digits = digits;
    d.exp10 = E;
    return true;
}

static Decimal roundSignificant(long double v, int sig)
{
    Decimal d;
    if (v == 0 || sig <= 0)
        return d;
    if (roundSignificantFast(v, sig, d))
        return d;
    std::string all;
    int e = 0;
    printedDigits(v, sig + kGuardDigits, all, e);
    std::string head = all.substr(0, size_t(sig));
    const std::string tail = all.substr(size_t(sig));
    bool up;
    {
        const char first = tail[0];
        bool restZero = true, restNine = true;
        for (size_t i = 1; i < tail.size(); ++i) {
            restZero = restZero && tail[i] == '0';
            restNine = restNine && tail[i] == '9';
        }
        if (first > '5' || (first == '5' && !restZero)) {
            up = true;
        } else if (first < '4' || (first == '4' && !restNine)) {
            up = false;
        } else {
            // The guard digits are rounded themselves, so "5000..." or
            // "4999..." may hide either side of the half: decide on the
            // exact expansion (every finite long double has fewer than
            // 12000 significant digits).
            std::string exact;
            int exactExp = 0;
            printedDigits(v, 12000, exact, exactExp);
            // A print that carried has an all-zero tail, so here both
            // prints share the exponent and the digit positions.
            (void)exactExp;
            up = exact[size_t(sig)] >= '5';
        }
    }
    if (up) {
        int i = sig - 1;
        while (i >= 0 && head[size_t(i)] == '9')
            head[size_t(i--)] = '0';
        if (i >= 0) {
            ++head[size_t(i)];
        } else {
            head.insert(head.begin(), '1');
            head.pop_back();
            ++e;
        }
    }
    while (!head.empty() && head.back() == '0')
        head.pop_back();
    d.digits = head;
    d.exp10 = head.empty() ? 0 : e;
    return d;
}

QChar decimalSeparator() { return g_decimalSeparator; }
void setDecimalSeparator(QChar c) { g_decimalSeparator = c; }

static QString nonFinite(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The general form from printed digits, for values the integer rounding
// does not take.
static QString generalText(long double value)
{
    const Decimal d = roundSignificant(value, 15);
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out = value < 0 ? QStringLiteral("-") : QString();
    const QString digits = QString::fromLatin1(d.digits.c_str());
    const int n = int(digits.size());
    if (d.exp10 >= -4 && d.exp10 < 15) {
        if (d.exp10 < 0) {
            out += QLatin1Char('0') + QString(g_decimalSeparator) + QString(-d.exp10 - 1, QLatin1Char('0')) + digits;
        } else if (n <= d.exp10 + 1) {
            out += digits + QString(d.exp10 + 1 - n, QLatin1Char('0'));
        } else {
            out += digits.left(d.exp10 + 1) + g_decimalSeparator + digits.mid(d.exp10 + 1);
        }
    } else {
        out += digits.left(1);
        if (n > 1)
            out += g_decimalSeparator + digits.mid(1);
        out += QLatin1Char('E') + QString::number(d.exp10);
    }
    return out;
}

QString FloatToStr(long double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    uint64_t n = 0;
    int exp10 = 0;
    if (!RoundSignificantInteger(value, 15, n, exp10))
        return generalText(value);
    // Numbers fill cells by the thousand: written straight into one buffer.
    char digits[16];
    int len = 15;
    for (int i = 14; i >= 0; --i, n /= 10)
        digits[i] = char('0' + int(n % 10));
    while (digits[len - 1] == '0')
        --len;
    const char16_t sep = g_decimalSeparator.unicode();
    char16_t out[48];
    int p = 0;
    if (value < 0)
        out[p++] = u'-';
    auto put = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out[p++] = char16_t(digits[i]);
    };
    if (exp10 >= -4 && exp10 < 15) {
        if (exp10 < 0) {
            out[p++] = u'0';
            out[p++] = sep;
            for (int i = 0; i < -exp10 - 1; ++i)
                out[p++] = u'0';
            put(0, len);
        } else if (len <= exp10 + 1) {
            put(0, len);
            for (int i = len; i < exp10 + 1; ++i)
                out[p++] = u'0';
        } else {
            put(0, exp10 + 1);
            out[p++] = sep;
            put(exp10 + 1, len);
        }
    } else {
        put(0, 1);
        if (len > 1) {
            out[p++] = sep;
            put(1, len);
        }
        out[p++] = u'E';
        if (exp10 < 0)
            out[p++] = u'-';
        char e[8];
        int k = 0;
        for (int x = std::abs(exp10); x != 0 || k == 0; x /= 10)
            e[k++] = char('0' + x % 10);
        while (k > 0)
            out[p++] = char16_t(e[--k]);
    }
    return QString(reinterpret_cast<const QChar *>(out), p);
}

QString FormatFloat(const QString &mask, long double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const int point = mask.indexOf(QLatin1Char('.'));
    const QString decimals = point < 0 ? QString() : mask.mid(point + 1);
    const int places = int(decimals.size());
    const int required = int(decimals.count(QLatin1Char('0')));
    const bool integerOptional = mask.startsWith(QLatin1Char('#'));

    // The value as its 18 leading decimal digits, then that decimal rounded
    // half away from zero to the mask's decimals.
    const Decimal d = roundSignificant(value, 18);
    if (!d.digits.empty() && d.exp10 >= 18)
        return FloatToStr(value);
    // Fixed digits: integer part then `places` decimals.
    std::string intPart, frac;
    if (!d.digits.empty()) {
        const int intLen = d.exp10 + 1; // may be <= 0
        std::string fixed;              // digits from 10^max(intLen-1,0) down
        if (intLen > 0) {
            fixed = d.digits;
            if (int(fixed.size()) < intLen)
                fixed.append(size_t(intLen - int(fixed.size())), '0');
        } else {
            fixed = std::string(size_t(-intLen), '0') + d.digits;
        }
        const int whole = intLen > 0 ? intLen : 0;
        const int keep = whole + places;
        bool up = int(fixed.size()) > keep && fixed[size_t(keep)] >= '5';
        if (int(fixed.size()) > keep)
            fixed.resize(size_t(keep));
        fixed.append(size_t(keep - int(fixed.size())), '0');
        int w = whole;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && fixed[size_t(i)] == '9')
                fixed[size_t(i--)] = '0';
            if (i >= 0) {
                ++fixed[size_t(i)];
            } else {
                fixed.insert(fixed.begin(), '1');
                ++w;
            }
        }
        intPart = fixed.substr(0, size_t(w));
        frac = fixed.substr(size_t(w));
    } else {
        frac.assign(size_t(places), '0');
    }
    while (!intPart.empty() && intPart[0] == '0')
        intPart.erase(0, 1);
    bool isZero = intPart.empty() && frac.find_first_not_of('0') == std::string::npos;
    while (int(frac.size()) > required && frac.back() == '0')
        frac.pop_back();
    if (intPart.empty() && !integerOptional)
        intPart = "0";
    QString out = (value < 0 && !isZero) ? QStringLiteral("-") : QString();
    out += QString::fromLatin1(intPart.c_str());
    if (!frac.empty())
        out += g_decimalSeparator + QString::fromLatin1(frac.c_str());
    return out;
}

bool TryStrToFloat(const QString &text, long double &value)
{
    // Blanks and control characters around the number are allowed (not a
    // non-breaking or ideographic space); inside it only digits, one decimal
    // separator, signs and an exponent mark.
    const QString t = TrimText(text);
    if (t.isEmpty())
        return false;
    std::string s;
    s.reserve(size_t(t.size()));
    bool seenSep = false, seenExp = false, seenDigit = false;
    for (QChar c : t) {
        if (c == g_decimalSeparator) {
            if (seenSep || seenExp)
                return false;
            seenSep = true;
            s.push_back('.');
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            seenDigit = true;
            s.push_back(char(c.unicode()));
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            s.push_back(char(c.unicode()));
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            if (seenExp || !seenDigit)
                return false;
            seenExp = true;
            s.push_back('e');
        } else {
            return false;
        }
    }
    char *end = nullptr;
    errno = 0;
    const long double v = std::strtold(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v))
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

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace qm

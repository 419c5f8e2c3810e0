#include "platform/sheetgrid.h"
#include "platform/errors.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace qm::wb {

QString openFailedMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("无法打开文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason);
}

QString damagedMessage(const QString &path, const QString &detail)
{
    return QStringLiteral("无法读取工作簿“%1”：%2。").arg(QDir::toNativeSeparators(path), detail);
}

QString tooLargeMessage(const QString &path, const QString &detail)
{
    return QStringLiteral("工作簿“%1”太大，无法读取：%2。").arg(QDir::toNativeSeparators(path), detail);
}

static bool isCurrencySign(QChar c)
{
    return c == u'¥' || c == u'$' || c == u'€' || c == u'£' || c == u'￥';
}

// What a number format code says about its numbers.
Cell::Format classifyFormatCode(const QString &code)
{
    if (code.compare(u"General", Qt::CaseInsensitive) == 0)
        return Cell::General;
    bool date = false, time = false, money = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') { // literal text
            const int end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // An escaped character is literal, but an escaped currency sign
            // (\¥#,##0.00, as LibreOffice writes the yuan) still means money.
            if (c == u'\\' && i + 1 < code.size() && isCurrencySign(code.at(i + 1)))
                money = true;
            ++i; // escaped or padding character
        } else if (c == u'[') {
            const int end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (inner.startsWith(u'$') && inner.size() > 1 && inner.at(1) != u'-')
                money = true; // [$¥-804]
            else if (!inner.isEmpty() && std::all_of(inner.begin(), inner.end(), [](QChar x) {
                         const QChar l = x.toLower();
                         return l == u'h' || l == u'm' || l == u's';
                     }))
                time = true;  // elapsed [h]:mm; not a colour such as [Magenta]
            if (end < 0)
                break;
            i = end;
        } else if (c == u';') {
            break; // the positive section decides
        } else {
            const QChar l = c.toLower();
            if (l == u'y' || l == u'd' || l == u'e')
                date = true;
            else if (l == u'h' || l == u's')
                time = true;
            else if (l == u'm')
                date = true; // months; minutes come with h or s anyway
            else if (isCurrencySign(c))
                money = true;
        }
    }
    // "0.00E+00": an exponent, not a year.
    if (date && code.contains(QLatin1String("E+"), Qt::CaseInsensitive))
        date = code.contains(u'y', Qt::CaseInsensitive) || code.contains(u'd', Qt::CaseInsensitive);
    if (date && time) {
        // "h:mm" and "mm:ss" read 'm' as minutes.
        const QString lower = code.toLower();
        if (!lower.contains(u'y') && !lower.contains(u'd'))
            return Cell::Time;
        return Cell::DateTime;
    }
    if (date)
        return Cell::Date;
    if (time)
        return Cell::Time;
    return money ? Cell::Currency : Cell::General;
}

Cell::Format builtinFormat(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return Cell::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return Cell::Time;
    if (id == 22)
        return Cell::DateTime;
    if ((id >= 5 && id <= 8) || id == 42 || id == 44)
        return Cell::Currency;
    return Cell::General;
}

void SheetGrid::set(int row, int col, const Cell &cell)
{
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw EReadError(QStringLiteral("单元格超出工作表范围（最多%1行、%2列）。").arg(kMaxRows).arg(kMaxCols));
    auto it = m_cells.find(key(row, col));
    if (it == m_cells.end()) {
        if (m_cells.size() >= kMaxCells)
            throw EReadError(QStringLiteral("工作表的单元格超过%1个，无法读取。").arg(kMaxCells));
        m_cells.insert(key(row, col), cell);
    } else {
        *it = cell;
    }
    m_lastRow = std::max(m_lastRow, row);
    m_lastCol = std::max(m_lastCol, col);
}

const Cell *SheetGrid::at(int row, int col) const
{
    auto it = m_cells.constFind(key(row, col));
    return it == m_cells.cend() ? nullptr : &*it;
}

// The 1900 date system counts 1900-02-29, a day that never was: serial 60.
// Serials from 61 on are days since 1899-12-30.
double serialFromDateTime(const QDate &date, int secondsOfDay)
{
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    if (days < 61)
        days -= 1;
    return double(days) + secondsOfDay / 86400.0;
}

void dateTimeFromSerial(double serial, bool date1904, QDate &date, int &secondsOfDay)
{
    if (date1904)
        serial += 1462;
    qint64 days = qint64(std::floor(serial));
    qint64 secs = std::llround((serial - double(days)) * 86400.0);
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    date = days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    secondsOfDay = int(secs);
}

} // namespace qm::wb

#include "platform/sheetgrid.h"
#include "platform/errors.h"

#include <QDir>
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

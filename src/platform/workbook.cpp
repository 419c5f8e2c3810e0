#include "platform/workbook.h"
#include "platform/errors.h"
#include "platform/localfiles.h"
#include "platform/numtext.h"
#include "platform/sheetgrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <vector>
#include <new>

namespace qm {

using wb::Cell;
using wb::SheetGrid;

namespace {

enum class FileKind { Zip, Ole2, Other };

// `local` opens the file (see LocalFile), `path` is the name to show.
FileKind sniff(const QString &local, const QString &path)
{
    QFileInfo info(local);
    if (!info.exists() || !info.isFile())
        throw EReadError(QStringLiteral("找不到文件“%1”。").arg(QDir::toNativeSeparators(path)));
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(wb::openFailedMessage(path, file.errorString()));
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return FileKind::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return FileKind::Ole2;
    return FileKind::Other;
}

// Runs a reader; running out of memory on a huge sheet is a read error too.
template <typename Fn>
SheetGrid load(const QString &path, Fn fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        throw EReadError(wb::tooLargeMessage(path, QStringLiteral("内存不足")));
    }
}

// A date variant as the system writes it: short date yyyy/M/d, the time
// H:mm:ss only when there is one, a bare time when the date part is 0.
QString dateText(double serial, bool date1904, Cell::Format format)
{
    QDate date;
    int secs = 0;
    wb::dateTimeFromSerial(serial, date1904, date, secs);
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(secs / 3600)
                             .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(secs % 60, 2, 10, QLatin1Char('0'));
    if (serial >= 0 && serial < 1 && format == Cell::Time)
        return time;
    const QString day = QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
    return secs ? day + u' ' + time : day;
}

// The general-form texts of numbers, as a list repeats them (quantities,
// rates, prices): one text per value recently seen, so the cells of a long
// list share their texts rather than each holding its own. The room grows
// with the sheet: a small one costs little to set up.
class NumberTexts {
public:
    void sizeFor(qint64 cells)
    {
        size_t count = 256;
        while (count < 65536 && qint64(count) * 16 < cells)
            count *= 2;
        m_slots.assign(count, Slot());
    }
    QString operator()(double v)
    {
        if (m_slots.empty())
            sizeFor(0);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        Slot &s = m_slots[size_t((bits ^ (bits >> 29) ^ (bits >> 47)) * 0x9E3779B97F4A7C15ULL >> 40) & (m_slots.size() - 1)];
        if (s.text.isNull() || s.bits != bits)
            s = {bits, FloatToStr(v)};
        return s.text;
    }

private:
    struct Slot {
        quint64 bits = 0;
        QString text; // null while the slot is unused
    };
    std::vector<Slot> m_slots;
};

} // namespace

struct WorkbookReader::Sheet {
    SheetGrid grid;
    NumberTexts numbers;
};

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

void WorkbookReader::setFileName(const QString &path) { m_path = path; }

void WorkbookReader::read()
{
    m_sheet.reset();
    const LocalFile local(m_path);
    const QString shown = readablePath(m_path);
    const FileKind kind = sniff(local.path(), shown);
    if (kind == FileKind::Other)
        throw EReadError(wb::damagedMessage(shown, QStringLiteral("不是Excel工作簿（.xlsx或.xls）")));
    auto sheet = std::make_unique<Sheet>();
    sheet->grid = load(shown, [&] {
        return kind == FileKind::Zip ? wb::readXlsx(local.path(), wb::SheetChoice::First)
                                     : wb::readXls(local.path(), wb::SheetChoice::First);
    });
    sheet->numbers.sizeFor(sheet->grid.cellCount());
    m_sheet = std::move(sheet);
}

int WorkbookReader::lastRow() const { return m_sheet ? m_sheet->grid.lastRow() : -1; }
int WorkbookReader::lastCol() const { return m_sheet ? m_sheet->grid.lastCol() : -1; }

QString WorkbookReader::cellText(int col, int row) const
{
    const Cell *cell = m_sheet ? m_sheet->grid.at(row, col) : nullptr;
    if (!cell)
        return QString();
    switch (cell->kind) {
    case Cell::Number:
        return m_sheet->numbers(cell->number);
    case Cell::Bool:
        return cell->number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Cell::Text:
    case Cell::Error:
        break;
    }
    return cell->text;
}

void WorkbookReader::releaseRowsBefore(int row)
{
    if (m_sheet)
        m_sheet->grid.dropRowsBefore(row);
}

struct ExcelApplication::Sheet {
    SheetGrid grid;
    NumberTexts numbers;
};

ExcelApplication::ExcelApplication() = default;
ExcelApplication::~ExcelApplication() = default;

void ExcelApplication::open(const QString &path)
{
    m_sheet.reset();
    const LocalFile local(path);
    const QString shown = readablePath(path);
    const FileKind kind = sniff(local.path(), shown);
    auto sheet = std::make_unique<Sheet>();
    sheet->grid = load(shown, [&] {
        switch (kind) {
        case FileKind::Zip:
            return wb::readXlsx(local.path(), wb::SheetChoice::Active);
        case FileKind::Ole2:
            return wb::readXls(local.path(), wb::SheetChoice::Active);
        case FileKind::Other:
            break;
        }
        return wb::readCsv(local.path());
    });
    sheet->numbers.sizeFor(sheet->grid.cellCount());
    m_sheet = std::move(sheet);
}

// Counted from A1 to the last cell holding a value, so that a sheet whose
// first rows or columns are empty loses nothing at its end.
int ExcelApplication::usedColumnCount() const { return m_sheet ? m_sheet->grid.lastCol() + 1 : 0; }
int ExcelApplication::usedRowCount() const { return m_sheet ? m_sheet->grid.lastRow() + 1 : 0; }

QString ExcelApplication::cellValueText(int row, int col) const
{
    const Cell *cell = m_sheet && row >= 1 && col >= 1 ? m_sheet->grid.at(row - 1, col - 1) : nullptr;
    if (!cell)
        return QString();
    switch (cell->kind) {
    case Cell::Bool:
        return cell->number ? QStringLiteral("True") : QStringLiteral("False");
    case Cell::Text:
    case Cell::Error:
        return cell->text;
    case Cell::Number:
        break;
    }
    const double v = cell->number;
    switch (cell->format) {
    case Cell::Date:
    case Cell::Time:
    case Cell::DateTime:
        if (v > -657435 && v < 2958466) // what a date variant can hold
            return dateText(v, m_sheet->grid.date1904, cell->format);
        break;
    case Cell::Currency:
        // Money-formatted cells come as currency values: 4 decimals.
        if (std::fabs(v) < 9e14)
            return FloatToStr(std::round(v * 10000.0L) / 10000.0L);
        break;
    case Cell::General:
        break;
    }
    return m_sheet->numbers(v);
}

void ExcelApplication::releaseRowsBefore(int row)
{
    if (m_sheet)
        m_sheet->grid.dropRowsBefore(row - 1);
}

void ExcelApplication::closeWorkbooks() { m_sheet.reset(); }
void ExcelApplication::quit() { m_sheet.reset(); }

} // namespace qm

// Excel 97-2003 workbooks. FreeXL reads the cells; the workbook stream is
// scanned here first for what FreeXL does not tell: which sheet was active
// when the file was saved, and each sheet's declared size (FreeXL allocates
// the declared grid at once, so an absurd size must be refused before).

#include "platform/xlsgsf.h"

#include "platform/errors.h"
#include "platform/sheetgrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace qm::wb {

namespace {

struct SheetEntry {
    quint32 offset = 0; // stream position of the sheet's BOF record
    quint8 type = 0;    // 0 worksheet, 2 chart, 6 macro module
};

struct GlobalsScan {
    bool encrypted = false;
    int activeTab = 0;
    QVector<SheetEntry> sheets;
    QVector<quint64> declaredCells; // per sheet, from its DIMENSIONS record
};

quint16 u16(const guint8 *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 u32(const guint8 *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

// Walks records from the current position until EOF; fn(type, data, len)
// returns false to stop early.
template <typename Fn>
void walkRecords(GsfInput *stream, Fn fn)
{
    guint8 header[4];
    while (gsf_input_remaining(stream) >= 4) {
        if (!gsf_input_read(stream, 4, header))
            return;
        const quint16 type = u16(header);
        const quint16 len = u16(header + 2);
        if (len > gsf_input_remaining(stream))
            return;
        guint8 data[8224];
        const guint8 *p = len ? gsf_input_read(stream, std::min<quint16>(len, sizeof data), data) : data;
        if (!p)
            return;
        if (len > sizeof data)
            gsf_input_seek(stream, len - sizeof data, G_SEEK_CUR);
        if (!fn(type, p, len) || type == 0x000A)
            return;
    }
}

GlobalsScan scanWorkbookStream(const QString &path)
{
    initGsf();
    GlobalsScan scan;
    GError *err = nullptr;
    const QByteArray name = QFile::encodeName(path);
    GsfInput *input = gsf_input_stdio_new(name.constData(), &err);
    if (!input) {
        if (err)
            g_error_free(err);
        throw EReadError(QStringLiteral("无法打开文件“%1”。").arg(QDir::toNativeSeparators(path)));
    }
    GsfInfile *ole = gsf_infile_msole_new(input, &err);
    g_object_unref(input);
    if (!ole) {
        if (err)
            g_error_free(err);
        throw EReadError(damagedMessage(path, QStringLiteral("复合文档结构有误")));
    }
    GsfInput *stream = gsf_infile_child_by_name(ole, "Workbook");
    if (!stream)
        stream = gsf_infile_child_by_name(ole, "Book");
    g_object_unref(ole);
    if (!stream)
        throw EReadError(damagedMessage(path, QStringLiteral("文件中没有工作簿数据流")));

    walkRecords(stream, [&](quint16 type, const guint8 *p, quint16 len) {
        if (type == 0x002F) // FILEPASS
            scan.encrypted = true;
        else if (type == 0x003D && len >= 12) // WINDOW1
            scan.activeTab = u16(p + 10);
        else if (type == 0x0085 && len >= 6) // BOUNDSHEET
            scan.sheets.append({u32(p), p[5]});
        return true;
    });
    for (const auto &sheet : scan.sheets) {
        quint64 cells = 0;
        if (gsf_input_seek(stream, sheet.offset, G_SEEK_SET) == FALSE) {
            walkRecords(stream, [&](quint16 type, const guint8 *p, quint16 len) {
                if (type == 0x0200 && len >= 14) { // DIMENSIONS (BIFF8)
                    cells = quint64(u32(p + 4)) * u16(p + 10);
                    return false;
                }
                return true;
            });
        }
        scan.declaredCells.append(cells);
    }
    g_object_unref(stream);
    return scan;
}

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有工作簿数据流");
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("不支持的字符集");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件结构严重损坏");
    default:
        return QStringLiteral("读取出错（代码%1）").arg(code);
    }
}

class FreeXlHandle {
public:
    explicit FreeXlHandle(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int rc = freexl_open(name.constData(), &m_handle);
        if (rc == FREEXL_OK && !m_handle) // FreeXL gave up without saying why
            throw EReadError(damagedMessage(path, QStringLiteral("工作簿的内容无法解析")));
        if (rc != FREEXL_OK) {
            if (m_handle)
                freexl_close(m_handle);
            m_handle = nullptr;
            throw EReadError(damagedMessage(path, freexlError(rc)));
        }
    }
    ~FreeXlHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

int secondsOf(const QString &hms)
{
    const QTime t = QTime::fromString(hms, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}

} // namespace

SheetGrid readXls(const QString &path, SheetChoice choice)
{
    const GlobalsScan scan = scanWorkbookStream(path);
    if (scan.encrypted)
        throw EReadError(damagedMessage(path, QStringLiteral("工作簿有密码保护")));
    if (scan.sheets.isEmpty())
        throw EReadError(damagedMessage(path, QStringLiteral("工作簿中没有工作表")));

    int tab = choice == SheetChoice::Active ? scan.activeTab : 0;
    if (tab < 0 || tab >= scan.sheets.size())
        tab = 0;
    if (scan.declaredCells.value(tab) > quint64(kMaxCells) * 4)
        throw EReadError(tooLargeMessage(path, QStringLiteral("工作表声明的单元格过多")));

    FreeXlHandle xl(path);
    unsigned int count = 0;
    if (freexl_get_info(xl.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        throw EReadError(damagedMessage(path, QStringLiteral("工作簿中没有工作表")));
    unsigned int dateMode = FREEXL_BIFF_DATEMODE_1900;
    freexl_get_info(xl.get(), FREEXL_BIFF_DATEMODE, &dateMode);

    // FreeXL may list only the worksheets; map the tab onto its numbering.
    int index = tab;
    if (int(count) != scan.sheets.size()) {
        if (scan.sheets.at(tab).type != 0)
            return SheetGrid(); // a chart sheet holds no cells
        index = 0;
        for (int i = 0; i < tab; ++i)
            index += scan.sheets.at(i).type == 0 ? 1 : 0;
    }
    if (index >= int(count))
        index = 0;
    int rc = freexl_select_active_worksheet(xl.get(), quint16(index));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(xl.get(), &rows, &cols);
    if (rc != FREEXL_OK)
        throw EReadError(damagedMessage(path, freexlError(rc)));

    SheetGrid grid;
    grid.date1904 = dateMode == FREEXL_BIFF_DATEMODE_1904;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xl.get(), r, c, &v) != FREEXL_OK)
                continue;
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.kind = Cell::Number;
                cell.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.kind = Cell::Number;
                cell.number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.text = QString::fromUtf8(v.value.text_value);
                if (cell.text.isEmpty())
                    continue;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                const QString t = QString::fromUtf8(v.value.text_value);
                const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
                cell.kind = Cell::Number;
                cell.format = v.type == FREEXL_CELL_DATE ? Cell::Date : Cell::DateTime;
                cell.number = d.isValid() ? serialFromDateTime(d, secondsOf(t.mid(11))) : 0;
                if (grid.date1904)
                    cell.number -= 1462;
                break;
            }
            case FREEXL_CELL_TIME:
                cell.kind = Cell::Number;
                cell.format = Cell::Time;
                cell.number = secondsOf(QString::fromUtf8(v.value.text_value)) / 86400.0;
                break;
            default:
                continue;
            }
            grid.set(int(r), int(c), cell);
        }
    }
    return grid;
}

} // namespace qm::wb

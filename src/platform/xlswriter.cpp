#include "platform/xlsgsf.h"

#include "platform/xlswriter.h"
#include "platform/errors.h"
#include "platform/savefile.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

// Record types.
enum : quint16 {
    rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rFONT = 0x0031,
    rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085, rSST = 0x00FC, rEXTSST = 0x00FF,
    rCONTINUE = 0x003C, rDIMENSIONS = 0x0200, rCOLINFO = 0x007D, rWINDOW2 = 0x023E,
    rROW = 0x0208, rNUMBER = 0x0203, rLABELSST = 0x00FD, rDEFCOLWIDTH = 0x0055,
};
constexpr int kMaxRecordData = 8224;
constexpr quint16 kCellXf = 15;  // general cells
constexpr quint16 kTextXf = 16;  // "@" cells

// Little-endian record builder over one growing buffer.
class Stream {
public:
    QByteArray data;

    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v) { u8(quint8(v)); u8(quint8(v >> 8)); }
    void u32(quint32 v) { u16(quint16(v)); u16(quint16(v >> 16)); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    void utf16(const QString &s) { for (QChar c : s) u16(c.unicode()); }
    void patch32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(v >> (8 * i));
    }

    void begin(quint16 type)
    {
        u16(type);
        m_lenAt = data.size();
        u16(0);
    }
    void end()
    {
        const qsizetype len = data.size() - m_lenAt - 2;
        Q_ASSERT(len <= kMaxRecordData);
        data[m_lenAt] = char(len);
        data[m_lenAt + 1] = char(len >> 8);
    }
    qsizetype recordSize() const { return data.size() - m_lenAt - 2; }
    qsizetype recordStart() const { return m_lenAt - 2; }

private:
    qsizetype m_lenAt = 0;
};

void bof(Stream &s, quint16 kind)
{
    s.begin(rBOF);
    s.u16(0x0600); // BIFF8
    s.u16(kind);   // 5 globals, 0x10 worksheet
    s.u16(0x0DBB);
    s.u16(0x07CC);
    s.u32(0);
    s.u32(0x00000006);
    s.end();
}

void eof(Stream &s)
{
    s.begin(rEOF);
    s.end();
}

// A short unicode string: 8-bit length, always UTF-16.
void shortString(Stream &s, const QString &text)
{
    s.u8(quint8(text.size()));
    s.u8(0x01);
    s.utf16(text);
}

void font(Stream &s)
{
    s.begin(rFONT);
    s.u16(220);    // 11 pt in twips
    s.u16(0);      // no italic, strike-out
    s.u16(0x7FFF); // automatic colour
    s.u16(400);    // normal weight
    s.u16(0);      // no super/subscript
    s.u8(0);       // no underline
    s.u8(0);       // family
    s.u8(134);     // GB2312 character set
    s.u8(0);
    shortString(s, QStringLiteral("宋体"));
    s.end();
}

void xf(Stream &s, bool style, quint16 format)
{
    s.begin(rXF);
    s.u16(0);                          // font 0
    s.u16(format);                     // number format
    s.u16(style ? 0xFFF5 : 0x0001);    // locked; a style has no parent
    s.u8(0x20);                        // bottom-aligned, general
    s.u8(0);
    s.u8(0);
    s.u8(style ? 0 : (format ? 0x04 : 0x00)); // cell XF: own number format
    s.u32(0);
    s.u32(0);
    s.u16(0x20C0);                     // automatic pattern colours
    s.end();
}

QString cleanSheetName(QString name)
{
    for (QChar &c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    name = name.left(31);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

} // namespace

int XlsWriter::addSheet(const QString &name)
{
    m_sheets.push_back({cleanSheetName(name), {}, {}});
    return int(m_sheets.size()) - 1;
}

void XlsWriter::checkCell(int sheet, int row, int col) const
{
    if (sheet < 0 || sheet >= int(m_sheets.size()))
        throw Exception(QStringLiteral("工作表序号 %1 无效。").arg(sheet));
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw Exception(QStringLiteral("Excel 97-2003 工作簿最多 %1 行、%2 列，第%3行第%4列超出了范围。")
                            .arg(kMaxRows).arg(kMaxCols).arg(row + 1).arg(col + 1));
}

void XlsWriter::setNumber(int sheet, int row, int col, double value)
{
    checkCell(sheet, row, col);
    m_sheets[sheet].cells.push_back({quint32(row) << 8 | quint32(col), false, value, 0});
}

void XlsWriter::setText(int sheet, int row, int col, const QString &text)
{
    checkCell(sheet, row, col);
    // An empty text is an empty cell, as a spreadsheet saves it; some
    // readers refuse a workbook whose string table holds an empty string.
    if (text.isEmpty()) {
        auto &cells = m_sheets[sheet].cells;
        const quint32 key = quint32(row) << 8 | quint32(col);
        cells.erase(std::remove_if(cells.begin(), cells.end(), [key](const Cell &c) { return c.key == key; }),
                    cells.end());
        return;
    }
    auto it = m_stringIndex.constFind(text);
    int index;
    if (it == m_stringIndex.cend()) {
        index = int(m_strings.size());
        m_strings.push_back(text.left(32767));
        m_stringIndex.insert(text, index);
    } else {
        index = *it;
    }
    m_sheets[sheet].cells.push_back({quint32(row) << 8 | quint32(col), true, 0, index});
}

void XlsWriter::setColumn(int sheet, int col, double widthChars, bool textFormat)
{
    checkCell(sheet, 0, col);
    m_sheets[sheet].columns.push_back({col, widthChars, textFormat});
}

QByteArray XlsWriter::sheetStream(const Sheet &sheet, bool active) const
{
    // The last setting of a cell wins.
    std::vector<Cell> cells = sheet.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.key < b.key; });
    std::vector<Cell> unique;
    unique.reserve(cells.size());
    for (const Cell &c : cells) {
        if (!unique.empty() && unique.back().key == c.key)
            unique.back() = c;
        else
            unique.push_back(c);
    }

    quint32 lastRow = 0;
    quint16 lastCol = 0;
    for (const Cell &c : unique) {
        lastRow = std::max(lastRow, c.key >> 8);
        lastCol = std::max<quint16>(lastCol, quint16(c.key & 0xFF));
    }

    Stream s;
    bof(s, 0x0010);
    s.begin(rDEFCOLWIDTH);
    s.u16(8);
    s.end();
    for (const Column &c : sheet.columns) {
        s.begin(rCOLINFO);
        s.u16(quint16(c.col));
        s.u16(quint16(c.col));
        s.u16(quint16(std::clamp(c.width, 0.0, 255.0) * 256));
        s.u16(c.text ? kTextXf : kCellXf);
        s.u16(0);
        s.u16(0);
        s.end();
    }
    s.begin(rDIMENSIONS);
    s.u32(0);
    s.u32(unique.empty() ? 0 : lastRow + 1);
    s.u16(0);
    s.u16(unique.empty() ? 0 : quint16(lastCol + 1));
    s.u16(0);
    s.end();

    auto textColumn = [&](quint32 col) {
        for (const Column &c : sheet.columns)
            if (quint32(c.col) == col && c.text)
                return true;
        return false;
    };

    // Cells in blocks of 32 rows, each block led by its row records.
    size_t i = 0;
    while (i < unique.size()) {
        const quint32 blockFirst = (unique[i].key >> 8) / 32 * 32;
        size_t j = i;
        while (j < unique.size() && (unique[j].key >> 8) < blockFirst + 32)
            ++j;
        for (size_t k = i; k < j;) {
            const quint32 row = unique[k].key >> 8;
            size_t m = k;
            quint16 first = 0xFFFF, last = 0;
            for (; m < j && (unique[m].key >> 8) == row; ++m) {
                first = std::min<quint16>(first, quint16(unique[m].key & 0xFF));
                last = std::max<quint16>(last, quint16(unique[m].key & 0xFF));
            }
            s.begin(rROW);
            s.u16(quint16(row));
            s.u16(first);
            s.u16(quint16(last + 1));
            s.u16(0x00FF); // default height
            s.u16(0);
            s.u16(0);
            s.u16(0x0100);
            s.u16(kCellXf);
            s.end();
            k = m;
        }
        for (size_t k = i; k < j; ++k) {
            const Cell &c = unique[k];
            const quint16 xfIndex = textColumn(c.key & 0xFF) ? kTextXf : kCellXf;
            s.begin(c.isText ? rLABELSST : rNUMBER);
            s.u16(quint16(c.key >> 8));
            s.u16(quint16(c.key & 0xFF));
            s.u16(xfIndex);
            if (c.isText)
                s.u32(quint32(c.sst));
            else
                s.f64(c.number);
            s.end();
        }
        i = j;
    }

    s.begin(rWINDOW2);
    s.u16(active ? 0x06B6 : 0x00B6); // grid, headers, zeros; selected and shown when active
    s.u16(0);
    s.u16(0);
    s.u32(0x40);
    s.u16(0);
    s.u16(0);
    s.u32(0);
    s.end();
    eof(s);
    return s.data;
}

QByteArray XlsWriter::workbookStream() const
{
    std::vector<Sheet> sheets = m_sheets;
    if (sheets.empty())
        sheets.push_back({QStringLiteral("Sheet1"), {}, {}});
    const int active = m_active >= 0 && m_active < int(sheets.size()) ? m_active : 0;

    std::vector<QByteArray> substreams;
    for (int i = 0; i < int(sheets.size()); ++i)
        substreams.push_back(sheetStream(sheets[i], i == active));

    Stream s;
    bof(s, 0x0005);
    s.begin(rCODEPAGE);
    s.u16(0x04B0); // UTF-16
    s.end();
    s.begin(rWINDOW1);
    s.u16(0x0168);
    s.u16(0x001E);
    s.u16(0x4000);
    s.u16(0x2000);
    s.u16(0x0038);
    s.u16(quint16(active));
    s.u16(0);
    s.u16(1);
    s.u16(0x0258);
    s.end();
    for (int i = 0; i < 5; ++i) // font 4 does not exist; five records make 0-3 and 5
        font(s);
    for (int i = 0; i < 15; ++i)
        xf(s, true, 0);
    xf(s, false, 0);  // 15: general
    xf(s, false, 49); // 16: text
    s.begin(rSTYLE);
    s.u16(0x8000); // built-in style "Normal" on XF 0
    s.u8(0);
    s.u8(0xFF);
    s.end();

    std::vector<qsizetype> plyPos;
    for (const Sheet &sheet : sheets) {
        s.begin(rBOUNDSHEET);
        plyPos.push_back(s.data.size());
        s.u32(0); // patched below
        s.u8(0);  // visible
        s.u8(0);  // worksheet
        shortString(s, sheet.name);
        s.end();
    }

    // Shared strings, continued over CONTINUE records; a string's header is
    // never split, and a continued string part restarts with its flag byte.
    int total = 0;
    for (const Sheet &sheet : sheets)
        for (const Cell &c : sheet.cells)
            total += c.isText ? 1 : 0;
    const int bucket = std::max<int>(8, int((m_strings.size() + 127) / 128));
    std::vector<std::pair<quint32, quint16>> buckets;
    s.begin(rSST);
    s.u32(quint32(total));
    s.u32(quint32(m_strings.size()));
    for (size_t i = 0; i < m_strings.size(); ++i) {
        const QString &text = m_strings[i];
        if (s.recordSize() + 3 + 2 > kMaxRecordData) {
            s.end();
            s.begin(rCONTINUE);
        }
        if (i % bucket == 0)
            buckets.push_back({quint32(s.data.size()), quint16(s.data.size() - s.recordStart())});
        s.u16(quint16(text.size()));
        s.u8(0x01);
        qsizetype done = 0;
        while (done < text.size()) {
            const qsizetype room = (kMaxRecordData - s.recordSize()) / 2;
            if (room == 0) {
                s.end();
                s.begin(rCONTINUE);
                s.u8(0x01);
                continue;
            }
            const qsizetype n = std::min(room, text.size() - done);
            s.utf16(text.mid(done, n));
            done += n;
        }
    }
    s.end();
    s.begin(rEXTSST);
    s.u16(quint16(bucket));
    for (const auto &b : buckets) {
        s.u32(b.first);
        s.u16(b.second);
        s.u16(0);
    }
    s.end();
    eof(s);

    quint32 pos = quint32(s.data.size());
    for (size_t i = 0; i < substreams.size(); ++i) {
        s.patch32(plyPos[i], pos);
        pos += quint32(substreams[i].size());
    }
    QByteArray stream = s.data;
    for (const QByteArray &sub : substreams)
        stream += sub;
    // Excel wants the workbook stream out of the compound file's mini stream.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    return stream;
}

QByteArray XlsWriter::toBytes() const
{
    const QByteArray bytes = compoundFileWith("Workbook", workbookStream());
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("无法生成Excel工作簿。"));
    return bytes;
}

void XlsWriter::save(const QString &path) const
{
    const QByteArray bytes = toBytes();
    QString error;
    if (!saveFileAtomically(path, bytes, &error))
        throw Exception(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), error));
}

} // namespace qm

#pragma once
// Excel 97-2003 workbooks (.xls): the BIFF8 workbook stream inside an OLE2
// compound file. Cells hold numbers or texts; texts go through the shared
// string table in UTF-16, so Chinese is kept as is.

#include <QHash>
#include <QString>
#include <vector>

namespace qm {

class XlsWriter {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxCols = 256;

    // Adds a sheet and returns its index. The name is cut to 31 characters;
    // characters a sheet name cannot hold become '_'.
    int addSheet(const QString &name);
    // The sheet shown when the workbook opens (default 0).
    void setActiveSheet(int sheet) { m_active = sheet; }

    // Rows and columns count from 0; an empty text leaves the cell empty. Throws qm::Exception beyond the
    // format's 65536 rows and 256 columns.
    void setNumber(int sheet, int row, int col, double value);
    void setText(int sheet, int row, int col, const QString &text);
    // Column width in characters; textFormat makes cells typed into the
    // column text ("@"), as a code column needs.
    void setColumn(int sheet, int col, double widthChars, bool textFormat = false);

    // Writes the workbook through a temporary file renamed into place.
    // Throws qm::Exception with the reason when it cannot.
    void save(const QString &path) const;
    // The compound file's bytes.
    QByteArray toBytes() const;

private:
    struct Cell {
        quint32 key; // row << 8 | col
        bool isText;
        double number;
        int sst;     // index into m_strings
    };
    struct Column {
        int col;
        double width;
        bool text;
    };
    struct Sheet {
        QString name;
        std::vector<Cell> cells;
        std::vector<Column> columns;
    };
    void checkCell(int sheet, int row, int col) const;
    QByteArray workbookStream() const;
    QByteArray sheetStream(const Sheet &sheet, bool active) const;

    std::vector<Sheet> m_sheets;
    std::vector<QString> m_strings;
    QHash<QString, int> m_stringIndex;
    int m_active = 0;
};

} // namespace qm

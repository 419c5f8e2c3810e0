#pragma once
// Stand-ins for the two workbook sources of the sales-list import: the
// spreadsheet component (first sheet, cell texts as the component gives
// them) and Excel automation (active sheet, cell values converted to text:
// numbers in the general form, money cells to 4 decimals, dates as date
// texts, booleans as "True" or "False").

#include <QString>
#include <QVector>
#include <memory>

namespace qm {

// The spreadsheet component. Reads .xlsx and .xls; raises EReadError on
// anything it cannot read (damaged, not a workbook, oversized).
class WorkbookReader {
public:
    WorkbookReader();
    ~WorkbookReader();

    void setFileName(const QString &path);
    // Loads the whole workbook; throws EReadError.
    void read();

    // First sheet. Indexes count from 0; -1 for an empty sheet.
    int lastRow() const;
    int lastCol() const;
    // Cell text as the component gives it: numbers in the general form,
    // dates as serial numbers, booleans as "TRUE"/"FALSE", empty cells "".
    QString cellText(int col, int row) const;
    // The rows before `row` are not asked for again: their cells are let go.
    void releaseRowsBefore(int row);

private:
    struct Sheet;
    QString m_path;
    std::unique_ptr<Sheet> m_sheet;
};

// Excel through automation. No Excel exists here; this opens .xlsx, .xls
// and comma-separated text files itself, as Excel would.
class ExcelApplication {
public:
    ExcelApplication();
    ~ExcelApplication();

    // workBooks.Open(path); throws EReadError with a clear text.
    void open(const QString &path);
    // ActiveSheet.UsedRange.Columns.Count / Rows.Count.
    int usedColumnCount() const;
    int usedRowCount() const;
    // Cells[r, c].value as text (r and c count from 1, from A1): numbers in
    // the general form, dates as date texts, booleans as "True" or "False".
    // Not trimmed.
    QString cellValueText(int row, int col) const;
    // The rows before `row` (counted from 1) are not asked for again: their
    // cells are let go.
    void releaseRowsBefore(int row);
    // workBooks.Close and Quit: release everything.
    void closeWorkbooks();
    void quit();

private:
    struct Sheet;
    std::unique_ptr<Sheet> m_sheet;
};

} // namespace qm

#pragma once
// The two sources of cell texts for the sales-list import: the spreadsheet
// component (first sheet) and Excel automation (active sheet). The import
// logic is one; only where the texts come from differs.

#include <QString>
#include <memory>

namespace qm {

class WorkbookReader;
class ExcelApplication;

class CellSource {
public:
    enum Kind { Component, Excel };

    virtual ~CellSource();
    virtual Kind kind() const = 0;
    // Loads the workbook; throws on anything it cannot read.
    virtual void open(const QString &path) = 0;
    // Counts, not indexes.
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // Cell text of sheet row `row` and column `col`, both counted from 1
    // (column A is 1). Not trimmed. Empty beyond the sheet.
    virtual QString cellText(int row, int col) = 0;
    // Lets go of whatever the source holds open (Excel: close the workbooks
    // and quit). Safe to call more than once.
    virtual void release() {}
    // The rows before `row` are not read again; a source may let them go.
    virtual void passRowsBefore(int row) { Q_UNUSED(row); }
};

class ComponentCellSource : public CellSource {
public:
    ComponentCellSource();
    ~ComponentCellSource() override;
    Kind kind() const override { return Component; }
    void open(const QString &path) override;
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return m_cols; }
    QString cellText(int row, int col) override;
    void passRowsBefore(int row) override;

private:
    std::unique_ptr<WorkbookReader> m_reader;
    int m_rows = 0;
    int m_cols = 0;
};

class ExcelCellSource : public CellSource {
public:
    ExcelCellSource();
    ~ExcelCellSource() override;
    Kind kind() const override { return Excel; }
    void open(const QString &path) override;
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return m_cols; }
    QString cellText(int row, int col) override;
    void release() override;
    void passRowsBefore(int row) override;

private:
    std::unique_ptr<ExcelApplication> m_excel;
    bool m_open = false;
    int m_rows = 0;
    int m_cols = 0;
};

} // namespace qm

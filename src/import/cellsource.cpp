#include "import/cellsource.h"
#include "platform/workbook.h"

namespace qm {

CellSource::~CellSource() = default;

ComponentCellSource::ComponentCellSource() : m_reader(std::make_unique<WorkbookReader>()) {}
ComponentCellSource::~ComponentCellSource() = default;

void ComponentCellSource::open(const QString &path)
{
    m_reader->setFileName(path);
    m_reader->read();
    m_rows = m_reader->lastRow() + 1;
    m_cols = m_reader->lastCol() + 1;
}

QString ComponentCellSource::cellText(int row, int col)
{
    return m_reader->cellText(col - 1, row - 1);
}

void ComponentCellSource::passRowsBefore(int row)
{
    m_reader->releaseRowsBefore(row - 1);
}

ExcelCellSource::ExcelCellSource() = default;

ExcelCellSource::~ExcelCellSource()
{
    try {
        release();
    } catch (...) {
        // Nothing more can be done about an instance that will not quit.
    }
}

void ExcelCellSource::open(const QString &path)
{
    m_excel = std::make_unique<ExcelApplication>();
    m_open = true;
    m_excel->open(path);
    m_cols = m_excel->usedColumnCount();
    m_rows = m_excel->usedRowCount();
}

QString ExcelCellSource::cellText(int row, int col)
{
    return m_excel->cellValueText(row, col);
}

void ExcelCellSource::passRowsBefore(int row)
{
    if (m_open)
        m_excel->releaseRowsBefore(row);
}

void ExcelCellSource::release()
{
    if (!m_open)
        return;
    m_open = false;
    m_excel->closeWorkbooks();
    m_excel->quit();
}

} // namespace qm

#include "platform/workbook.h"
#include "platform/errors.h"

namespace qm {

// Placeholders until the readers land.
struct WorkbookReader::Sheet {};
struct ExcelApplication::Sheet {};
WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;
void WorkbookReader::setFileName(const QString &path) { m_path = path; }
void WorkbookReader::read() { throw EReadError(QStringLiteral("not available")); }
int WorkbookReader::lastRow() const { return -1; }
int WorkbookReader::lastCol() const { return -1; }
QString WorkbookReader::cellText(int, int) const { return QString(); }
ExcelApplication::ExcelApplication() = default;
ExcelApplication::~ExcelApplication() = default;
void ExcelApplication::open(const QString &) { throw EReadError(QStringLiteral("not available")); }
int ExcelApplication::usedColumnCount() const { return 0; }
int ExcelApplication::usedRowCount() const { return 0; }
QString ExcelApplication::cellValueText(int, int) const { return QString(); }
void ExcelApplication::closeWorkbooks() {}
void ExcelApplication::quit() {}

} // namespace qm

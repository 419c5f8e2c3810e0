#pragma once
// The grid's "save as Excel table" as the view shows it.

#include <QString>

class QTableView;

namespace qm {

// Writes the model as the view shows it as an Excel 97-2003 workbook: a
// header row of captions, then every row in display order (through the
// view's own model, so a sort by header click is kept), visible columns in
// their visual order. Numbers stay numbers and texts texts. The mouse
// pointer shows the hourglass meanwhile. Throws qm::Exception on failure.
void SaveViewAsXls(const QTableView &view, const QString &path, const QString &sheetName);

} // namespace qm

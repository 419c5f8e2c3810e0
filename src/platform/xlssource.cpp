// Excel 5.0/95 and 97-2003 workbooks, through the project's own BIFF reader.

#include "platform/biffreader.h"
#include "platform/errors.h"
#include "platform/sheetgrid.h"

namespace qm::wb {

SheetGrid readXls(const QString &path, SheetChoice choice)
{
    const BiffBook book(path);
    return book.readSheet(choice == SheetChoice::Active ? book.activeTab() : 0);
}

} // namespace qm::wb

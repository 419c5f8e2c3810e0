/*
 * Saves what the view shows. Columns follow the header's visual order without hidden ones, and
 * rows follow the model without hidden ones. These go with estimated widths to SaveModelRowsAsXls.
 */
#include "gui/tableviewsave.h"

#include "app/tablesave.h"
#include "platform/errors.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace qm {

void SaveViewAsXls(const QTableView &view, const QString &path, const QString &sheetName)
{
    const QAbstractItemModel *model = view.model();
    if (!model)
        throw Exception(QStringLiteral("表格没有内容可以保存。"));
    QList<int> columns, rows;
    QList<double> widths;
    const QHeaderView *header = view.horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (c < 0 || view.isColumnHidden(c))
            continue;
        columns << c;
        // Width is the pixel width divided by 7, at least 8. A 140-pixel column gives 20, and a
        // 35-pixel column gives 8.
        widths << std::max(8.0, view.columnWidth(c) / 7.0); // pixels to characters, roughly
    }
    for (int r = 0; r < model->rowCount(); ++r)
        if (!view.isRowHidden(r))
            rows << r;
    SaveModelRowsAsXls(*model, columns, rows, widths, path, sheetName);
}

} // namespace qm

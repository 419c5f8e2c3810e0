#pragma once
// The read-only table views of the library tabs and the import previews.

#include "codelibs/texttablemodel.h"

#include <QStyledItemDelegate>

class QTableView;

namespace qm {

// Shows a cell's full text as a hint when the cell cuts it off.
class CutOffHintDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Drawing and the column best fit take only the start of a long text.
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

// Read-only view of whole rows, several selectable, columns fixed in place.
// A sortable view sorts by a header click, and starts unsorted on every
// setup (rows in the order they were loaded).
void setupReadOnlyView(QTableView *view, bool multiSelect, bool sortable = false);

// The view's TextTableModel, installed on first use.
TextTableModel *textModel(QTableView *view);

// Selected rows in the view's display order, topmost first.
QList<int> selectedRowsTopDown(const QTableView *view);

} // namespace qm

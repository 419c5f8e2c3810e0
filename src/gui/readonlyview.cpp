/*
 * Sets up the read-only tables. A delegate passes each value through shownValue for drawing and
 * shows a clipped cell's text as a hover hint. setupReadOnlyView sets the view's selection and
 * sorting and installs that delegate once. textModel returns the view's TextTableModel and creates
 * one when it is missing. selectedRowsTopDown lists the selected rows in screen order.
 */
#include "gui/readonlyview.h"
#include "platform/shorttext.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>
#include <QToolTip>
#include <algorithm>

namespace qm {

QString CutOffHintDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    return QStyledItemDelegate::displayText(shownValue(value), locale);
}

bool CutOffHintDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Any other event, or a hint asked for outside a cell, goes to the base class.
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        // A text longer than a cell draws is clipped whatever the width;
        // only its start is measured and shown.
        const QString text = cutText(index.data(Qt::DisplayRole).toString(), HintTextChars);
        const int margin = 6;
        // The hint appears when the text is longer than ShownTextChars, or when its width plus a
        // 6-pixel margin exceeds the cell. For example, a 100-pixel text in a 104-pixel cell gets
        // a hint, since 106 > 104.
        if (!text.isEmpty() && (text.size() > ShownTextChars ||
                                option.fontMetrics.horizontalAdvance(text) + margin > option.rect.width())) {
            QToolTip::showText(event->globalPos(), text, view);
        } else {
            QToolTip::hideText();
        }
        // True marks the hint event as handled, so the base class shows no hint of its own.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void setupReadOnlyView(QTableView *view, bool multiSelect, bool sortable)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
    if (sortable) {
        // Enabling sorting sorts at once by the indicator's section, and section -1 names no
        // column, so the rows keep their loaded order.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view->setSortingEnabled(true);
    } else {
        view->setSortingEnabled(false);
    }
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The check keeps repeated setups from stacking delegates. The delegate is a child of the view
    // and is deleted with it.
    if (!qobject_cast<CutOffHintDelegate *>(view->itemDelegate()))
        view->setItemDelegate(new CutOffHintDelegate(view));
}

TextTableModel *textModel(QTableView *view)
{
    auto *model = qobject_cast<TextTableModel *>(view->model());
    if (!model) {
        // The new model is a child of the view. A model of another type already on the view is
        // replaced.
        model = new TextTableModel(view);
        view->setModel(model);
    }
    return model;
}

QList<int> selectedRowsTopDown(const QTableView *view)
{
    QList<int> rows;
    if (!view->selectionModel())
        return rows;
    // selectedIndexes gives one index per selected cell, so a row selected across 5 columns comes
    // 5 times; the set keeps it once.
    QSet<int> seen;
    for (const QModelIndex &i : view->selectionModel()->selectedIndexes())
        if (!seen.contains(i.row())) {
            seen.insert(i.row());
            rows << i.row();
        }
    const QHeaderView *header = view->verticalHeader();
    // Ordering by visual index follows a header sort. A logical row 7 shown at the top comes
    // first.
    std::sort(rows.begin(), rows.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    return rows;
}

} // namespace qm

#include "app/invoicetableview.h"
#include "app/invoicetable.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

namespace qm {

namespace {

class InvoiceCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setAlignment(Qt::AlignCenter);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const QVariant v = index.data(Qt::EditRole);
            line->setText(v.isNull() ? QString() : v.toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // A clipped cell shows its whole text as a hint.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const int needed = option.fontMetrics.horizontalAdvance(text) + 8;
        if (!text.isEmpty() && needed > view->visualRect(index).width())
            QToolTip::showText(event->globalPos(), text, view);
        else
            QToolTip::hideText();
        return true;
    }
};

// Initial widths; 0 keeps the view's default.
constexpr int initialWidths[InvoiceItemCount] = {52, 0, 78, 61, 0, 73, 69, 0, 85, 100, 91, 75};

} // namespace

InvoiceTableView::InvoiceTableView(QTableView *view, InvoiceTable *table, QObject *parent)
    : QObject(parent), m_view(view), m_table(table), m_proxy(new QSortFilterProxyModel(this))
{
    m_proxy->setSourceModel(table);
    m_proxy->setSortRole(Qt::EditRole);
    m_proxy->setDynamicSortFilter(true);
    view->setModel(m_proxy);
    view->setItemDelegate(new InvoiceCellDelegate(view));
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setVisible(false);
    view->setWordWrap(false);
    for (int item = 0; item < InvoiceItemCount; ++item)
        if (initialWidths[item] > 0)
            view->setColumnWidth(item, initialWidths[item]);
    view->setSortingEnabled(true);
    view->sortByColumn(ItemSeq, Qt::AscendingOrder);
    view->installEventFilter(this);
}

int InvoiceTableView::recordAt(const QModelIndex &viewIndex) const
{
    const QModelIndex source = m_proxy->mapToSource(viewIndex);
    return source.isValid() ? source.row() : -1;
}

QModelIndex InvoiceTableView::viewIndex(int record, int item) const
{
    return m_proxy->mapFromSource(m_table->index(record, item));
}

void InvoiceTableView::fitColumns(std::initializer_list<int> items)
{
    for (int item : items)
        m_view->resizeColumnToContents(item);
}

void InvoiceTableView::fitAllColumns() { m_view->resizeColumnsToContents(); }

// Enter starts editing the code cell, as F2 does.
bool InvoiceTableView::eventFilter(QObject *watched, QEvent *event)
{
    // While a cell is edited its editor has the focus, not the view.
    if (watched == m_view && event->type() == QEvent::KeyPress && m_view->hasFocus()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_view->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            current.isValid() && (current.flags() & Qt::ItemIsEditable)) {
            m_view->edit(current);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm

#include "gui/invoicetableview.h"
#include "platform/shorttext.h"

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

CellStyle highlightColours(CellHighlight highlight)
{
    switch (highlight) {
    case CellHighlight::NoCode:
        return {QColor(135, 206, 250), QColor(128, 0, 0)};
    case CellHighlight::UnknownCode:
        return {QColor(255, 128, 128), QColor(128, 0, 0)};
    default:
        return {};
    }
}

namespace {

class InvoiceCellDelegate : public QStyledItemDelegate {
public:
    InvoiceCellDelegate(InvoiceTableView *owner) : QStyledItemDelegate(owner->view()), m_owner(owner) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setAlignment(Qt::AlignCenter);
        return editor;
    }

    // Drawing and the column best fit both take the text from here.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return QStyledItemDelegate::displayText(shownValue(value), locale);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int record = m_owner->recordAt(index);
        if (record < 0)
            return;
        const std::optional<CellStyle> c = m_owner->contentStyle(record, index.column());
        if (!c)
            return;
        option->backgroundBrush = c->background;
        option->palette.setColor(QPalette::Text, c->text);
    }

private:
    InvoiceTableView *m_owner;
};

} // namespace

InvoiceTableView::InvoiceTableView(QTableView *view, InvoiceTable *table, QObject *parent)
    : QObject(parent), m_view(view), m_table(table)
{
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(table);
    m_proxy->setSortRole(Qt::EditRole);
    view->setModel(m_proxy);
    view->setItemDelegate(new InvoiceCellDelegate(this));
    for (int item = 0; item < InvoiceItemCount; ++item)
        if (InvoiceItemWidths[item] > 0)
            view->setColumnWidth(item, InvoiceItemWidths[item]);
    view->setSortingEnabled(true);
    view->sortByColumn(ItemSeq, Qt::AscendingOrder);
    view->installEventFilter(this);
    m_proxy->setDynamicSortFilter(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setVisible(false);
    view->viewport()->installEventFilter(this);
}

InvoiceTableView::~InvoiceTableView()
{
    if (m_view) {
        m_view->viewport()->removeEventFilter(this);
        m_view->removeEventFilter(this);
    }
}

std::optional<CellStyle> InvoiceTableView::contentStyle(int record, int item) const
{
    if (m_contentStyle) {
        if (const CellStyle *style = m_contentStyle(record, item))
            return *style;
        return std::nullopt;
    }
    const CellHighlight h = m_table->highlight(record, item);
    if (h == CellHighlight::None)
        return std::nullopt;
    return highlightColours(h);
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

bool InvoiceTableView::eventFilter(QObject *watched, QEvent *event)
{
    // Only hints and keys matter here; other events may come while the view
    // is being torn down.
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // A clipped cell shows its whole text as a hint; others show none.
    if (event->type() == QEvent::ToolTip && watched == m_view->viewport()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        // A text longer than a cell draws is clipped whatever the width;
        // only its start is measured and shown.
        const QString text = cutText(index.data(Qt::DisplayRole).toString(), HintTextChars);
        const bool clipped = text.size() > ShownTextChars ||
                             m_view->fontMetrics().horizontalAdvance(text) + 8 > m_view->visualRect(index).width();
        if (index.isValid() && !text.isEmpty() && clipped)
            QToolTip::showText(help->globalPos(), text, m_view->viewport(), m_view->visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    // Enter starts editing the code cell, as F2 does. While a cell is
    // edited its editor has the focus, not the view.
    if (watched == m_view && event->type() == QEvent::KeyPress && m_view->hasFocus()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_view->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid() &&
            (current.flags() & Qt::ItemIsEditable)) {
            m_view->edit(current);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm

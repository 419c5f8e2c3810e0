#pragma once
// The behaviour of the invoice-line table in a QTableView: display sorted by
// the line number through a proxy (record indexes never change), header
// clicks sort by another column, only the code column can be edited (second
// click, Enter, F2 or typing), several cells can be selected, the full text
// of a clipped cell as its hint.
//
// The cell looks come from the table's highlights unless the owner gives
// its own content-style source (the main window routes them through its
// style handler).

#include "app/invoicetable.h"

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>
#include <initializer_list>

class QModelIndex;
class QSortFilterProxyModel;

namespace qm {

// Initial widths of the invoice-line items; 0 keeps the view's default.
inline constexpr int InvoiceItemWidths[InvoiceItemCount] = {52, 0, 78, 61, 0, 73, 69, 0, 85, 100, 91, 75};

// Light sky-blue for a missing code, light red for unknown code names,
// maroon text on both.
CellStyle highlightColours(CellHighlight highlight);

class InvoiceTableView : public QObject {
    Q_OBJECT
public:
    InvoiceTableView(QTableView *view, InvoiceTable *table, QObject *parent = nullptr);
    // Takes its event filters off the view: delete it before the view goes.
    ~InvoiceTableView() override;

    QTableView *view() const { return m_view; }
    InvoiceTable *table() const { return m_table; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }

    // Style of a cell by record and item; null keeps the view's normal look.
    using ContentStyle = std::function<const CellStyle *(int record, int item)>;
    void setContentStyle(ContentStyle style) { m_contentStyle = std::move(style); }
    // The style of a cell: the source set above, else the table's highlight.
    std::optional<CellStyle> contentStyle(int record, int item) const;

    // Record index of a displayed cell, and the displayed cell of a record.
    int recordAt(const QModelIndex &viewIndex) const;
    QModelIndex viewIndex(int record, int item) const;

    void fitColumns(std::initializer_list<int> items);
    void fitAllColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QTableView> m_view;
    InvoiceTable *m_table;
    QSortFilterProxyModel *m_proxy = nullptr;
    ContentStyle m_contentStyle;
};

} // namespace qm

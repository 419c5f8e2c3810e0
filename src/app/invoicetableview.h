#pragma once
// The behaviour of the invoice-line table in a QTableView: display sorted by
// the line number through a proxy (record indexes never change), header
// clicks sort by another column, only the code column can be edited (second
// click, Enter, F2 or typing), several cells can be selected, the full text
// of a clipped cell as its hint.
//
// A view that already shows the table through a sorting proxy (the main
// window's, whose delegate paints the window's highlights) is adopted as it
// is; otherwise a proxy and a delegate painting the highlights are set up.

#include "app/invoicetable.h"

#include <QObject>
#include <initializer_list>

class QModelIndex;
class QSortFilterProxyModel;
class QTableView;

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

    QTableView *view() const { return m_view; }
    InvoiceTable *table() const { return m_table; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }

    // Record index of a displayed cell, and the displayed cell of a record.
    int recordAt(const QModelIndex &viewIndex) const;
    QModelIndex viewIndex(int record, int item) const;

    void fitColumns(std::initializer_list<int> items);
    void fitAllColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_view;
    InvoiceTable *m_table;
    QSortFilterProxyModel *m_proxy = nullptr;
    bool m_ownProxy = false;
};

} // namespace qm

#pragma once
// The look and behaviour of the invoice-line table in a QTableView: display
// sorted by the line number through a proxy (record indexes never change),
// header clicks sort by another column, only the code column can be edited,
// amounts shown with "0.00;-0.00", highlights decided at paint time, full
// text of a clipped cell as its hint.

#include <QObject>
#include <initializer_list>

class QModelIndex;
class QSortFilterProxyModel;
class QTableView;

namespace qm {

class InvoiceTable;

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
    QSortFilterProxyModel *m_proxy;
};

} // namespace qm

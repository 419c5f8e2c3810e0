#pragma once
// A plain table of cell values behind the library tabs and the import
// previews: columns and rows are set from code, nothing is editable.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

namespace qm {

class TextTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TextTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Reorders the rows by a column (stable); a column outside the table
    // leaves them as they are.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every column (and drops every row).
    void setColumns(const QStringList &captions);
    void clear(); // no columns, no rows
    void setColumnAlignment(int column, Qt::Alignment alignment);

    void setRowCount(int rows); // new rows are empty
    void appendRow();
    void setCell(int row, int column, const QVariant &value);
    // Replaces a row's cells: texts[i] goes to column columns[i] (none when
    // -1); empty texts and columns not named are empty cells.
    void setRowCells(int row, const QStringList &texts, const QList<int> &columns);
    QVariant cell(int row, int column) const;
    QString text(int row, int column) const; // a null value gives ""

    // Cell changes between beginBatch and endBatch are announced once, at
    // the end, so the view repaints once.
    void beginBatch();
    void endBatch();

private:
    // A row set from texts alone is held as one string: the number of
    // cells, each cell's length, then their texts. A large preview then
    // costs one allocation per row, not one per cell, and far less memory
    // to fault in. Any other row holds its values one by one.
    struct Row {
        QString packed;
        QVector<QVariant> cells;
        QVariant value(int column) const;
        void unpack();
    };
    QStringList m_captions;
    QVector<Qt::Alignment> m_alignments;
    QVector<Row> m_rows;
    int m_batch = 0;
    bool m_dirty = false;
};

} // namespace qm

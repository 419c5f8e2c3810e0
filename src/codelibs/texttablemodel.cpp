#include "codelibs/texttablemodel.h"

#include <QVarLengthArray>
#include <algorithm>
#include <numeric>

namespace qm {

TextTableModel::TextTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QVariant TextTableModel::Row::value(int column) const
{
    if (packed.isEmpty())
        return cells.value(column);
    const QChar *p = packed.constData();
    const int n = p[0].unicode();
    if (column < 0 || column >= n)
        return QVariant();
    qsizetype offset = 1 + n;
    for (int c = 0; c < column; ++c)
        offset += p[1 + c].unicode();
    const int length = p[1 + column].unicode();
    return length ? QVariant(QString(p + offset, length)) : QVariant();
}

void TextTableModel::Row::unpack()
{
    if (packed.isEmpty())
        return;
    const int n = packed.at(0).unicode();
    QVector<QVariant> values(n);
    for (int c = 0; c < n; ++c)
        values[c] = value(c);
    cells = std::move(values);
    packed.clear();
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_captions.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[index.row()].value(index.column());
    if (role == Qt::TextAlignmentRole && m_alignments.value(index.column()))
        return QVariant::fromValue(m_alignments.value(index.column()));
    return QVariant();
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TextTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

namespace {

// Numbers (the serial column) compare as numbers, everything else as text.
int compareCells(const QVariant &a, const QVariant &b)
{
    const auto numeric = [](const QVariant &v) {
        const int t = v.typeId();
        return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double;
    };
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return QString::localeAwareCompare(a.toString(), b.toString());
}

} // namespace

void TextTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_captions.size() || m_rows.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> newOrder(m_rows.size());
    std::iota(newOrder.begin(), newOrder.end(), 0);
    std::stable_sort(newOrder.begin(), newOrder.end(), [this, column, order](int a, int b) {
        const int c = compareCells(m_rows[a].value(column), m_rows[b].value(column));
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    QVector<Row> rows;
    rows.reserve(m_rows.size());
    QVector<int> newRowOf(m_rows.size());
    for (int i = 0; i < newOrder.size(); ++i) {
        rows.append(std::move(m_rows[newOrder[i]]));
        newRowOf[newOrder[i]] = i;
    }
    m_rows = std::move(rows);
    // Selections and the current row follow their rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from)
        to.append(index(newRowOf[i.row()], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TextTableModel::setColumns(const QStringList &captions)
{
    beginResetModel();
    m_captions = captions;
    m_alignments = QVector<Qt::Alignment>(captions.size());
    m_rows.clear();
    endResetModel();
}

void TextTableModel::clear() { setColumns({}); }

void TextTableModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < m_alignments.size())
        m_alignments[column] = alignment;
}

void TextTableModel::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    const int old = int(m_rows.size());
    if (rows > old) {
        beginInsertRows(QModelIndex(), old, rows - 1);
        m_rows.resize(rows);
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows(QModelIndex(), rows, old - 1);
        m_rows.resize(rows);
        endRemoveRows();
    }
}

void TextTableModel::appendRow() { setRowCount(rowCount() + 1); }

void TextTableModel::setCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_captions.size())
        return;
    Row &r = m_rows[row];
    r.unpack();
    QVector<QVariant> &cells = r.cells;
    if (cells.size() < m_captions.size())
        cells.resize(m_captions.size());
    cells[column] = value;
    if (m_batch > 0) {
        m_dirty = true;
    } else {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
}

void TextTableModel::setRowCells(int row, const QStringList &texts, const QList<int> &columns)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Held to the last filled cell, without spare room: a large preview
    // keeps only what it shows.
    const qsizetype n = std::min(texts.size(), columns.size());
    QVarLengthArray<const QString *, 32> cellText(m_captions.size(), nullptr);
    qsizetype used = 0, total = 0;
    bool packable = true;
    for (qsizetype i = 0; i < n; ++i) {
        const int c = columns.at(i);
        if (c >= 0 && c < m_captions.size() && !texts.at(i).isEmpty()) {
            cellText[c] = &texts.at(i);
            used = std::max<qsizetype>(used, c + 1);
        }
    }
    for (qsizetype c = 0; c < used; ++c) {
        if (cellText[c]) {
            total += cellText[c]->size();
            packable = packable && cellText[c]->size() <= 0xFFFF;
        }
    }
    Row r;
    if (packable && used > 0) {
        r.packed.reserve(1 + used + total);
        r.packed.append(QChar(char16_t(used)));
        for (qsizetype c = 0; c < used; ++c)
            r.packed.append(QChar(char16_t(cellText[c] ? cellText[c]->size() : 0)));
        for (qsizetype c = 0; c < used; ++c)
            if (cellText[c])
                r.packed.append(*cellText[c]);
    } else {
        r.cells.resize(used);
        for (qsizetype c = 0; c < used; ++c)
            if (cellText[c])
                r.cells[c] = *cellText[c];
    }
    m_rows[row] = std::move(r);
    if (m_batch > 0) {
        m_dirty = true;
    } else if (!m_captions.isEmpty()) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

QVariant TextTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows[row].value(column);
}

QString TextTableModel::text(int row, int column) const
{
    const QVariant v = cell(row, column);
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

void TextTableModel::beginBatch() { ++m_batch; }

void TextTableModel::endBatch()
{
    if (m_batch == 0 || --m_batch > 0)
        return;
    if (m_dirty && !m_rows.isEmpty() && !m_captions.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    m_dirty = false;
}

} // namespace qm

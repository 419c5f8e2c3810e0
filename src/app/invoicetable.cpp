#include "app/invoicetable.h"

namespace qm {

InvoiceTable::InvoiceTable(QObject *parent) : QAbstractTableModel(parent)
{
    m_captions = {QStringLiteral("序号"),       QStringLiteral("商品名称"),     QStringLiteral("规格型号"),
                  QStringLiteral("计量单位"),   QStringLiteral("数量"),         QStringLiteral("单价(含税)"),
                  QStringLiteral("金额(含税)"), QStringLiteral("税率"),         QStringLiteral("税收分类编码"),
                  QStringLiteral("税收分类简称"), QStringLiteral("税收分类名称"), QStringLiteral("折扣金额")};
}

void InvoiceTable::setRecordCount(int n)
{
    if (!isUpdating())
        beginResetModel();
    // Records below n keep their values; new ones are all null.
    m_records.resize(n);
    if (!isUpdating())
        endResetModel();
}

QVariant InvoiceTable::value(int record, int item) const
{
    if (record < 0 || record >= recordCount() || item < 0 || item >= InvoiceItemCount)
        return QVariant();
    return m_records[record][item];
}

void InvoiceTable::setValue(int record, int item, const QVariant &value)
{
    if (record < 0 || record >= recordCount() || item < 0 || item >= InvoiceItemCount)
        return;
    m_records[record][item] = value;
    if (!isUpdating()) {
        const QModelIndex i = index(record, item);
        emit dataChanged(i, i);
    }
}

void InvoiceTable::beginUpdate()
{
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void InvoiceTable::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        endResetModel();
}

void InvoiceTable::setTaxInclusiveCaptions(bool inclusive)
{
    m_captions[ItemPrice] = inclusive ? QStringLiteral("单价(含税)") : QStringLiteral("单价(不含税)");
    m_captions[ItemAmount] = inclusive ? QStringLiteral("金额(含税)") : QStringLiteral("金额(不含税)");
    emit headerDataChanged(Qt::Horizontal, ItemPrice, ItemAmount);
}

int InvoiceTable::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : recordCount(); }
int InvoiceTable::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : InvoiceItemCount; }

QVariant InvoiceTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QVariant &v = m_records[index.row()][index.column()];
    if (role == Qt::EditRole || role == Qt::DisplayRole)
        return v;
    return QVariant();
}

bool InvoiceTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != ItemCode)
        return false;
    m_records[index.row()][index.column()] = value;
    emit dataChanged(index, index);
    if (!isUpdating())
        emit recordChanged(index.row(), index.column());
    return true;
}

QVariant InvoiceTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < InvoiceItemCount)
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags InvoiceTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ItemCode)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace qm

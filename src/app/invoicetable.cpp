#include "app/invoicetable.h"
#include "platform/numtext.h"
#include "platform/trimtext.h"

#include <cmath>

namespace qm {

bool isEmptyCell(const QVariant &value) { return value.isNull() || TrimText(value.toString()).isEmpty(); }

bool fitsAmountCell(long double value) { return std::isfinite(value) && std::fabs(value) <= AmountCellMax; }

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The amount column holds a fixed-point value with 4 decimals; a number
// stored there is rounded to the nearest 0.0001 (ties to even).
QVariant toCurrency(const QVariant &v)
{
    long double x = 0;
    if (isNumber(v))
        x = v.toDouble();
    else if (v.typeId() != QMetaType::QString || !TryStrToFloat(v.toString(), x))
        return v;
    return double(std::nearbyint(x * 10000.0L) / 10000.0L);
}

QVariant storedValue(int item, const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    if (item == ItemAmount)
        return toCurrency(v);
    if (item != ItemSeq && isNumber(v))
        return FloatToStr(v.toDouble());
    return v;
}

// Display format "0.00;-0.00": the second section writes negative values.
QString amountText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    long double x = 0;
    if (isNumber(v))
        x = v.toDouble();
    else if (!TryStrToFloat(v.toString(), x))
        return v.toString();
    return x < 0 ? QStringLiteral("-") + FormatFloat(QStringLiteral("0.00"), -x) : FormatFloat(QStringLiteral("0.00"), x);
}

Qt::Alignment itemAlignment(int item)
{
    switch (item) {
    case ItemSeq:
    case ItemUnit:
    case ItemRate:
    case ItemCode:
        return Qt::AlignCenter;
    case ItemQuantity:
    case ItemPrice:
    case ItemAmount:
    case ItemDiscount:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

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
    m_records[record][item] = storedValue(item, value);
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

CellHighlight InvoiceTable::highlight(int record, int item) const
{
    switch (item) {
    case ItemCode:
        return isEmptyCell(value(record, item)) ? CellHighlight::NoCode : CellHighlight::None;
    case ItemShortName:
    case ItemCodeName:
        return isEmptyCell(value(record, item)) ? CellHighlight::UnknownCode : CellHighlight::None;
    default:
        return CellHighlight::None;
    }
}

QString InvoiceTable::displayText(int record, int item) const
{
    const QVariant v = value(record, item);
    if (item == ItemAmount || item == ItemDiscount)
        return amountText(v);
    return v.isNull() ? QString() : v.toString();
}

QVariant InvoiceTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int record = index.row(), item = index.column();
    switch (role) {
    case Qt::EditRole:
        return m_records[record][item];
    case Qt::DisplayRole:
        if (item == ItemAmount || item == ItemDiscount)
            return amountText(m_records[record][item]);
        return m_records[record][item];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(itemAlignment(item));
    default:
        return QVariant();
    }
}

bool InvoiceTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != ItemCode)
        return false;
    QVariant &cell = m_records[index.row()][index.column()];
    // Leaving the editor without a change stores nothing and starts no
    // look-up (an untouched empty cell stays null).
    const QString newText = value.isNull() ? QString() : value.toString();
    const QString oldText = cell.isNull() ? QString() : cell.toString();
    if (newText == oldText)
        return true;
    cell = value.isNull() ? QVariant() : QVariant(newText);
    emit dataChanged(index, index);
    if (!isUpdating())
        emit recordChanged(index.row(), index.column());
    return true;
}

QVariant InvoiceTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < InvoiceItemCount) {
        if (role == Qt::DisplayRole)
            return m_captions[section];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(section == ItemSeq ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                          : Qt::Alignment(Qt::AlignCenter));
    }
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

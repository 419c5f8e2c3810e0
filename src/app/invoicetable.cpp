#include "app/invoicetable.h"
#include "platform/numtext.h"
#include "platform/trimtext.h"

#include <algorithm>
#include <cmath>

namespace qm {

bool isEmptyCell(const QVariant &value) { return value.isNull() || TrimText(value.toString()).isEmpty(); }

bool fitsAmountCell(long double value) { return std::isfinite(value) && std::fabs(value) <= AmountCellMax; }

namespace {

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
    n = std::max(n, 0);
    if (!isUpdating())
        beginResetModel();
    // Records below n keep their values; new ones are all null. An emptied
    // table gives its memory back before the next list is read into it.
    if (n == 0) {
        std::vector<CellKind>().swap(m_kinds);
        std::vector<QString>().swap(m_texts);
        std::vector<Number>().swap(m_numbers);
        m_others.clear();
        m_stored = 0;
    } else {
        const size_t end = cellIndex(n, 0);
        std::erase_if(m_others, [end](const auto &cell) { return cell.first >= end; });
        // Room for every record at once, but records are only set up as
        // they are first written: a list read in is never held twice over,
        // and rows the reading never reaches cost nothing.
        if (n > m_recordCount) {
            m_kinds.reserve(end);
            m_texts.reserve(size_t(n) * TextItemCount);
            m_numbers.reserve(size_t(n) * NumberItemCount);
        }
        storeUpTo(std::min(m_stored, n));
    }
    m_recordCount = n;
    if (!isUpdating())
        endResetModel();
}

void InvoiceTable::storeUpTo(int records)
{
    m_kinds.resize(cellIndex(records, 0), CellKind::Null);
    m_texts.resize(size_t(records) * TextItemCount);
    m_numbers.resize(size_t(records) * NumberItemCount, Number{0});
    m_stored = records;
}

void InvoiceTable::makeStored(int record)
{
    if (record >= m_stored)
        storeUpTo(std::min(m_recordCount, std::max(record + 1, m_stored + std::min(m_stored / 8 + 1, 4096))));
}

qsizetype InvoiceTable::textSlot(int record, int item)
{
    if (item == ItemSeq || item == ItemAmount)
        return -1;
    // Items 1-5 and 7-11 in order.
    return qsizetype(record) * TextItemCount + (item < ItemAmount ? item - 1 : item - 2);
}

qsizetype InvoiceTable::numberSlot(int record, int item)
{
    if (item != ItemSeq && item != ItemAmount)
        return -1;
    return qsizetype(record) * NumberItemCount + (item == ItemSeq ? 0 : 1);
}

QVariant InvoiceTable::value(int record, int item) const
{
    if (record < 0 || record >= recordCount() || item < 0 || item >= InvoiceItemCount || record >= m_stored)
        return QVariant();
    const size_t cell = cellIndex(record, item);
    switch (m_kinds[cell]) {
    case CellKind::Null:
        return QVariant();
    case CellKind::Text:
        return m_texts[textSlot(record, item)];
    case CellKind::Int:
        return int(m_numbers[numberSlot(record, item)].i);
    case CellKind::LongLong:
        return qlonglong(m_numbers[numberSlot(record, item)].i);
    case CellKind::Double:
        return m_numbers[numberSlot(record, item)].d;
    case CellKind::Other:
        break;
    }
    return m_others.at(cell);
}

void InvoiceTable::store(int record, int item, const QVariant &value)
{
    makeStored(record);
    const size_t cell = cellIndex(record, item);
    CellKind &kind = m_kinds[cell];
    const qsizetype text = textSlot(record, item);
    const qsizetype number = numberSlot(record, item);
    if (kind == CellKind::Other)
        m_others.erase(cell);
    else if (kind == CellKind::Text)
        m_texts[text] = QString();
    const int type = value.typeId();
    if (!value.isValid()) {
        kind = CellKind::Null;
    } else if (text >= 0 && type == QMetaType::QString) {
        m_texts[text] = value.toString();
        kind = CellKind::Text;
    } else if (number >= 0 && type == QMetaType::Int) {
        m_numbers[number].i = value.toInt();
        kind = CellKind::Int;
    } else if (number >= 0 && type == QMetaType::LongLong) {
        m_numbers[number].i = value.toLongLong();
        kind = CellKind::LongLong;
    } else if (number >= 0 && type == QMetaType::Double) {
        m_numbers[number].d = value.toDouble();
        kind = CellKind::Double;
    } else {
        m_others[cell] = value;
        kind = CellKind::Other;
    }
}

void InvoiceTable::setValue(int record, int item, const QVariant &value)
{
    if (record < 0 || record >= recordCount() || item < 0 || item >= InvoiceItemCount)
        return;
    store(record, item, storedValue(item, value));
    if (!isUpdating()) {
        const QModelIndex i = index(record, item);
        emit dataChanged(i, i);
    }
}

void InvoiceTable::setValue(int record, int item, const QString &text)
{
    if (record < 0 || record >= recordCount() || item < 0 || item >= InvoiceItemCount)
        return;
    const qsizetype slot = textSlot(record, item);
    if (slot < 0) {
        setValue(record, item, QVariant(text));
        return;
    }
    makeStored(record);
    const size_t cell = cellIndex(record, item);
    if (m_kinds[cell] == CellKind::Other)
        m_others.erase(cell);
    m_texts[slot] = text;
    m_kinds[cell] = CellKind::Text;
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
        return value(record, item);
    case Qt::DisplayRole:
        if (item == ItemAmount || item == ItemDiscount)
            return amountText(value(record, item));
        return value(record, item);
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
    const QVariant cell = this->value(index.row(), index.column());
    // Leaving the editor without a change stores nothing and starts no
    // look-up (an untouched empty cell stays null).
    const QString newText = value.isNull() ? QString() : value.toString();
    const QString oldText = cell.isNull() ? QString() : cell.toString();
    if (newText == oldText)
        return true;
    store(index.row(), index.column(), value.isNull() ? QVariant() : QVariant(newText));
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

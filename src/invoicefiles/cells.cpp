#include "invoicefiles/cells.h"
#include "app/invoicetable.h"
#include "platform/numtext.h"

namespace qm {

QString cellText(const InvoiceTable &table, int row, int item)
{
    const QVariant v = table.value(row, item);
    if (v.isNull() || !v.isValid())
        return QString(QLatin1String(""));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    default:
        return v.toString();
    }
}

bool cellPresent(const InvoiceTable &table, int row, int item)
{
    return !cellText(table, row, item).isEmpty();
}

long double cellNumber(const InvoiceTable &table, int row, int item)
{
    return StrToFloat(cellText(table, row, item));
}

} // namespace qm

#include "app/autocoding.h"
#include "app/database.h"
#include "app/dblayout.h"
#include "app/goodsmatcher.h"
#include "app/invoicetable.h"
#include "platform/prompts.h"
#include "platform/trimtext.h"

namespace qm {

int AutoAssignCodes(InvoiceTable &table, const QSqlDatabase &libraryDb, const QString &programDir,
                    const AutoCodingHooks &hooks)
{
    if (!TaxCodeDbAttached(libraryDb))
        AttachTaxCodeDb(libraryDb, programDir);
    if (!prompts().confirm(QStringLiteral("根据自定义商品库自动赋值税收分类编码？")))
        return 0;
    if (hooks.showTable)
        hooks.showTable();

    struct BatchUpdate {
        InvoiceTable &table;
        const AutoCodingHooks &hooks;
        explicit BatchUpdate(InvoiceTable &t, const AutoCodingHooks &h) : table(t), hooks(h) { table.beginUpdate(); }
        ~BatchUpdate()
        {
            table.endUpdate();
            if (hooks.fitColumns)
                hooks.fitColumns();
        }
    } batch(table, hooks);

    // The library is read once, when the first uncoded line needs it.
    GoodsMatcher matcher(libraryDb);
    int assigned = 0;
    const int n = table.recordCount();
    for (int record = 0; record < n; ++record) {
        const QVariant name = table.value(record, ItemName);
        if (isEmptyCell(name) || !isEmptyCell(table.value(record, ItemCode)))
            continue;
        const GoodsMatch m = matcher.match(TrimText(name.toString()));
        if (!m.found)
            continue;
        table.setValue(record, ItemCode, m.code);
        table.setValue(record, ItemShortName, m.shortName);
        table.setValue(record, ItemCodeName, m.name);
        ++assigned;
    }
    return assigned;
}

} // namespace qm

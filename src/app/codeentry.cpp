#include "app/codeentry.h"
#include "app/codelookup.h"
#include "app/invoicetable.h"
#include "platform/prompts.h"
#include "platform/trimtext.h"

namespace qm {

CodeEntry::CodeEntry(InvoiceTable *table, std::function<QSqlDatabase()> taxCodeDb, std::function<void()> fitNames,
                     QObject *parent)
    : QObject(parent), m_table(table), m_taxCodeDb(std::move(taxCodeDb)), m_fitNames(std::move(fitNames))
{
}

CodeEntry::CodeEntry(InvoiceTable *table, const QSqlDatabase &taxCodeDb, std::function<void()> fitNames,
                     QObject *parent)
    : CodeEntry(table, [taxCodeDb] { return taxCodeDb; }, std::move(fitNames), parent)
{
}

QString CodeEntry::unknownCodeMessage(const QString &code)
{
    return QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！");
}

void CodeEntry::recordChanged(int record, int item)
{
    if (item != ItemCode)
        return;
    const QVariant cell = m_table->value(record, ItemCode);
    // The code stays in the cell as typed; only the look-up is trimmed.
    const QString code = cell.isNull() ? QString() : TrimText(cell.toString());
    const QString empty(QLatin1String(""));
    try {
        if (code.isEmpty()) {
            m_table->setValue(record, ItemShortName, empty);
            m_table->setValue(record, ItemCodeName, empty);
        } else {
            const TaxCodeInfo info = LookupTaxCode(m_taxCodeDb(), code);
            if (info.found) {
                m_table->setValue(record, ItemShortName, info.shortName);
                m_table->setValue(record, ItemCodeName, info.name);
            } else {
                prompts().plain(unknownCodeMessage(code));
                if (m_afterMessage)
                    m_afterMessage();
                m_table->setValue(record, ItemShortName, empty);
                m_table->setValue(record, ItemCodeName, empty);
            }
        }
    } catch (...) {
        // A failing look-up leaves the names as they were, without a message.
    }
    if (m_fitNames)
        m_fitNames();
}

} // namespace qm

#pragma once
// On-demand code assignment: every line of the invoice-line table without a
// code gets the code of the goods library entry its name matches.

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace qm {

class InvoiceTable;

struct AutoCodingHooks {
    std::function<void()> showTable;  // make the invoice-line tab the active one
    std::function<void()> fitColumns; // fit every column width after the batch
};

// Probes the attached tax-code table (re-attaching programDir + "data.dll"
// when the probe fails), asks for confirmation, then assigns codes in one
// batch update. Returns the number of lines that received a code. Database
// errors propagate (the batch update is ended first).
int AutoAssignCodes(InvoiceTable &table, const QSqlDatabase &libraryDb, const QString &programDir,
                    const AutoCodingHooks &hooks = {});

} // namespace qm

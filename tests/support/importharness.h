#pragma once
// The sales-list import set up as the window sets it up, without the
// window: its own table, settings, scripted prompts and recorded window
// parts. Default rate 0.13, limit entry 2 (" 十万").

#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "fakecellsource.h"
#include "import/salesimport.h"
#include "scriptedprompts.h"

#include <memory>

namespace qmtest {

struct ImportHarness {
    qm::InvoiceTable table;
    FakeImportView view;
    qm::TFPSetup setup;
    bool inclusive = false; // ListIncludesTax of this harness
    qm::ScriptedPrompts prompts;
    qm::ScopedPrompts scoped{&prompts};
    qm::ImportOptions options;

    ImportHarness();
    // An import over the real cell sources (or the given factory).
    std::unique_ptr<qm::SalesListImport> make(qm::SalesListImport::SourceFactory sources = {});
};

// One import of a workbook file through the real readers, tax-exclusive and
// without goods matching: the records (the given items' texts joined by
// '|'), the prompts' transcript and the three totals boxes.
struct ImportOutcome {
    QStringList records;
    QStringList shown;
    QStringList totals;
};
ImportOutcome importFile(const QString &path, bool fast, const QList<int> &items);

// The totals message of the import's common end, as the prompts record it.
QString totalsShown(const QString &withTax, const QString &withoutTax, const QString &tax);

} // namespace qmtest

#pragma once
// The export of the invoice-line table as invoice-import files: checks,
// save dialog, split offer, the row loop with amounts and splitting, the
// paper or electronic writer, goods-library learning, summary and the
// buyer save. The window passes in what it holds; nothing here needs it.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

class InvoiceTable;
struct TFPSetup;

// Invoice kind of the export button and its menu; kept for the whole run.
enum InvoiceKindValue { PaperInvoice = 42, ElectronicInvoice = 43 };

struct ExportInputs {
    const InvoiceTable *table = nullptr;
    const TFPSetup *setup = nullptr;
    bool listIncludesTax = true;        // ListIncludesTax
    QString buyerName;                  // Edit_GFMC
    QString buyerTaxNo;                 // Edit_GFSH
    QString buyerAddress;               // Edit_GFDZDH
    QString buyerBank;                  // Edit_YHZH
    QStringList remarksLines;           // Memo_Beizhu lines (see memoLines)
    int limitIndex = 2;                 // Combo_KPXE item index
    QString limitText;                  // Combo_KPXE displayed text
    QString totalExTaxText;             // Edit_JeBhsHJ
    QString codeVersionText;            // Edit_SPBMBBH
    QString readFileName;               // edReadFilename
    QString exportDir;                  // ExpDir
    QSqlDatabase libraryDb;             // custom.dll (learning)
    // Edit_XMLFilename: receives the chosen file name.
    std::function<void(const QString &)> setXmlFileName;
    // SaveKhxx: saves the buyer after a completed export.
    std::function<void()> saveBuyer;
    // Time of the document stamps; the current time when not valid.
    QDateTime now;
};

// What one export did (for the window and the tests).
struct ExportResult {
    bool completed = false;  // the summary was shown
    int invoices = 0;        // invoices made (InvoiceNo at the end)
    QStringList filesWritten;
    QString summaryText;     // the text of the summary box
};

// Lines of a memo's text, split at CR LF or LF: a final empty line after a
// last line break is not a line.
QStringList memoLines(const QString &plainText);

// The remarks of every invoice: the lines joined with CR LF, cut to 240
// characters.
QString remarksText(const QStringList &lines);

// Runs one export of the given kind (42 paper, 43 electronic). Messages go
// through qm::prompts(). Conversion and file errors are thrown to the
// caller's default handler; everything written before stays as described
// for a stopped export.
ExportResult ExportKPWJ(int invoiceKind, const ExportInputs &in);

} // namespace qm

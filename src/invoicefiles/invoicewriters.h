#pragma once
// The two invoice-file writers: the paper format (one file, root Kp, one
// Fp per invoice) and the electronic format (root business id "FPKJ", one
// file per invoice). The amounts and the split points come from the
// export's row loop; the writers only lay the values out.

#include "invoicefiles/xmltree.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qm {

struct ExportInputs;

// Working state of one export, shared by the row loop and the writer.
struct ExportState {
    QString chosenFileName;   // the file the user chose
    QString outputFileName;   // file the (next) invoice file goes to
    QString stampText;        // "MMddHHmmss" of the export's start
    QString remarksText;
    QString summaryText;
    QString rateNote = QStringLiteral("4");
    long double invoiceLimit = 0;
    bool splitAccepted = false;
    bool saveAllowed = true;
    int invoiceNo = 1;
    int lineNo = 1;
    // Running amounts of the current invoice.
    long double invoiceNet = 0;         // excluding tax, compared with the limit
    long double invoiceAmount = 0;      // in the list's own tax mode
    long double invoiceAmountExTax = 0; // electronic totals
    long double invoiceTaxTotal = 0;
    // Amount of the current row not written yet; carried from row to row.
    long double remainderAmount = 0;
    QStringList filesWritten;
};

// One line handed to a writer.
struct InvoiceLine {
    bool discount = false;      // a discount line
    bool discountFollows = false;
    int row = 0;
    int lineNo = 0;
    QString name, ggxh, unit;   // cell texts
    QString quantityText, unitPriceText;
    long double amountExTax = 0; // as written: negative on a discount line
    long double tax = 0;
    QString rateText, codeText, exemptMark;
};

// How the two formats differ in the amounts and texts of split rows; the
// rest of the computation is shared.
struct InvoiceFormatRules {
    // Cap of a fractional first part at the room L - U, by tax mode: whether
    // the comparison and the assigned value use the room rounded to cents.
    bool capCompareRoundedInclusive, capAssignRoundedInclusive;
    bool capCompareRoundedExclusive, capAssignRoundedExclusive;
    int firstPartDecimals;   // decimals of a fractional part's quantity
    int laterPartDecimals;
    bool closesAtMaxLine;    // an invoice is closed at Max_Line lines
    const char *partQuantityMask;   // quantity of a part
    bool wholePartQuantityGeneral;  // whole part quantities in the general form
};

class InvoiceWriter {
public:
    InvoiceWriter(const ExportInputs &in, ExportState &st) : m_in(in), m_st(st) {}
    virtual ~InvoiceWriter();

    virtual const InvoiceFormatRules &rules() const = 0;
    virtual void beginInvoice() = 0;
    virtual void addLine(const InvoiceLine &line) = 0;
    // Closes the current invoice in the middle of the export (electronic:
    // writes its file). withRateNote is false at a sequential-split close.
    virtual void closeInvoice(bool withRateNote) = 0;
    // The summary line of the current invoice.
    virtual QString summaryLine() const = 0;
    // Ends the last invoice after the row loop and writes what is due.
    virtual void finish() = 0;

protected:
    const ExportInputs &m_in;
    ExportState &m_st;
};

std::unique_ptr<InvoiceWriter> makePaperWriter(const ExportInputs &in, ExportState &st);
std::unique_ptr<InvoiceWriter> makeElectronicWriter(const ExportInputs &in, ExportState &st);

// The numbered file name of invoice n: D:\out\list.xml -> D:\out\list_0001.xml.
QString numberedFileName(const QString &chosen, int n);

} // namespace qm

#pragma once
// The sales-list import: reads a sales-list workbook into the invoice-line
// table, checks every cell and row, fills in codes and rates from the goods
// library when the settings ask for it and adds up the totals. One logic,
// two cell sources (the spreadsheet component, and Excel as the fallback).

#include "app/codelookup.h"
#include "app/fpsetup.h"
#include "import/cellsource.h"
#include "platform/prompts.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

namespace qm {

class InvoiceTable;

// The parts of the main window the import reads and writes.
class ImportView {
public:
    virtual ~ImportView();
    // The open dialog of the window; keeps its file name between imports.
    virtual FileDialog &openDialog() = 0;
    // edReadFilename.
    virtual QString readFileName() const = 0;
    virtual void setReadFileName(const QString &path) = 0;
    // Edit_XMLFilename is emptied at every import.
    virtual void clearXmlFileName() = 0;
    // Captions of the unit-price and amount columns.
    virtual void setTaxInclusiveCaptions(bool inclusive) = 0;
    // Edit_JeHJ, Edit_JeBhsHJ, Edit_SeHJ.
    virtual void setTotals(const QString &withTax, const QString &withoutTax, const QString &tax) = 0;
    virtual void activateInvoiceTab() = 0;
    virtual void fitColumns() = 0;
    // The pre-import dialog: filled from `setup`, writes its answers back
    // into it when confirmed.
    virtual void askImportOptions(TFPSetup &setup) = 0;
};

// What the import takes from the window when it starts.
struct ImportOptions {
    TFPSetup *setup = &FPSetup;
    bool *listIncludesTax = &ListIncludesTax;
    QString defaultRateText;   // text of Edit_DefaultSlv
    int limitIndex = 2;        // item index of Combo_KPXE
    QString limitText;         // text of Combo_KPXE
    QString impDir;            // initial folder of the open dialog
    QSqlDatabase libraryDb;    // custom.dll with data.dll attached as "data"
    QSqlDatabase taxCodeDb;    // data.dll
};

class SalesListImport {
public:
    using SourceFactory = std::function<std::unique_ptr<CellSource>(CellSource::Kind)>;
    using GoodsMatchFn = std::function<GoodsMatch(const QString &)>;

    SalesListImport(InvoiceTable &table, ImportView &view, ImportOptions options);
    ~SalesListImport();

    // Replaces the real cell sources (tests, benchmarks).
    void setSourceFactory(SourceFactory factory) { m_makeSource = std::move(factory); }
    // Replaces the goods-library matching rule (a faster matcher).
    void setGoodsMatcher(GoodsMatchFn match) { m_matchGoods = std::move(match); }

    // The whole import: open dialog, pre-import dialog, reading. Does
    // nothing while another long action runs.
    void run();
    // From the chosen file on: pre-import dialog, reading.
    void importFile(const QString &path);
    // The reading alone, with the settings as they stand.
    void readWorkbook(const QString &path);

    // Totals of the last reading.
    long double totalWithTax() const { return m_withTax; }
    long double totalWithoutTax() const { return m_withoutTax; }
    long double taxTotal() const { return m_tax; }

private:
    struct RowValues;
    enum class Outcome { EarlyEnd, Read };

    void resetState();
    Outcome readFrom(CellSource &source);
    bool readRow(CellSource &source, int row, int lastCol);
    void readCell(CellSource::Kind kind, int record, int n, int col, const QString &text, RowValues &v);
    // Only for a rate cell left blank in the sheet.
    void matchRate(const QString &rateText, int record, RowValues &v);
    void matchCode(int record);
    void addLineTotals(const RowValues &v);
    const QString &sharedText(const QString &text);
    void commonEnd();
    // The look-ups keep the tax-code database read-locked until this.
    void endTaxCodeReads() { m_lookupTaxCode.reset(); }
    void discardPartialRead();

    InvoiceTable &m_table;
    ImportView &m_view;
    ImportOptions m_options;
    SourceFactory m_makeSource;
    GoodsMatchFn m_matchGoods;

    bool m_tableTouched = false;
    double m_limit = 0;
    long double m_withTax = 0;
    long double m_withoutTax = 0;
    long double m_tax = 0;
    QString m_errors;
    QString m_rateError;
    QString m_problems;
    QHash<QString, TaxCodeInfo> m_taxCodes; // look-ups of this import
    QSet<QString> m_sharedTexts;            // texts of this import's matches
    long double m_lastRate = 0;
    QString m_lastRateText;
    std::unique_ptr<TaxCodeLookup> m_lookupTaxCode;
};

} // namespace qm

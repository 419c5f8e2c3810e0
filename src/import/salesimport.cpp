#include "import/salesimport.h"
#include "app/busy.h"
#include "app/database.h"
#include "app/goodsmatcher.h"
#include "app/invoicetable.h"
#include "app/roundfloat.h"
#include "import/importtexts.h"
#include "app/fpsetup.h"
#include "platform/errors.h"
#include "platform/numtext.h"
#include "platform/sheetgrid.h"
#include "platform/trimtext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace qm {

namespace texts = importtexts;

namespace {

// A cell step that fails with a text of its own.
class CellFailure : public Exception {
    using Exception::Exception;
};

// Ends a table update once, also when the reading is left by an exception.
class TableUpdate {
public:
    explicit TableUpdate(InvoiceTable &t) : m_table(t) { m_table.beginUpdate(); }
    ~TableUpdate() { end(); }
    void end()
    {
        if (m_open) {
            m_open = false;
            m_table.endUpdate();
        }
    }

private:
    InvoiceTable &m_table;
    bool m_open = true;
};

// Lets go of a cell source on every way out.
class SourceRelease {
public:
    explicit SourceRelease(CellSource &s) : m_source(s) {}
    ~SourceRelease()
    {
        try {
            m_source.release();
        } catch (...) {
        }
    }

private:
    CellSource &m_source;
};

const QString RateMatchSql = QStringLiteral(
    "select a.SL from qyspbm a,data.ssflbm b where (a.SL is not null) and a.SSFLBM=b.SPBM and ? = Trim(a.MC)");

} // namespace

struct SalesListImport::RowValues {
    long double amount = 0;
    long double rate = 0;
    long double discount = 0;
    long double quantity = 0;
    long double price = 0;
};

ImportView::~ImportView() = default;

SalesListImport::SalesListImport(InvoiceTable &table, ImportView &view, ImportOptions options)
    : m_table(table), m_view(view), m_options(std::move(options))
{
    m_makeSource = [](CellSource::Kind kind) -> std::unique_ptr<CellSource> {
        if (kind == CellSource::Excel)
            return std::make_unique<ExcelCellSource>();
        return std::make_unique<ComponentCellSource>();
    };
    // The library is read once per import rather than searched per row.
    auto matcher = std::make_shared<GoodsMatcher>(m_options.libraryDb);
    m_matchGoods = [matcher](const QString &name) { return matcher->match(name); };
}

SalesListImport::~SalesListImport() = default;

void SalesListImport::run()
{
    if (isBusy())
        return;
    BusyGuard busy;
    FileDialog &dlg = m_view.openDialog();
    dlg.kind = FileDialog::Open;
    dlg.filter = texts::OpenFilter;
    dlg.title = texts::OpenTitle;
    const QString last = m_view.readFileName();
    const QFileInfo lastInfo(last);
    if (!last.isEmpty() && lastInfo.exists() && !lastInfo.isDir()) {
        dlg.fileName = last;
        dlg.initialDir = lastInfo.absolutePath();
    } else {
        dlg.initialDir = m_options.impDir;
    }
    if (!prompts().execute(dlg))
        return;
    importFile(dlg.fileName);
}

void SalesListImport::importFile(const QString &path)
{
    BusyGuard busy;
    m_view.setReadFileName(path);
    // The dialog has no Cancel: whatever it leaves in the settings is used.
    m_view.askImportOptions(*m_options.setup);
    readWorkbook(path);
}

void SalesListImport::resetState()
{
    m_withTax = m_withoutTax = m_tax = 0;
    m_errors.clear();
    m_rateError.clear();
    m_problems.clear();
}

void SalesListImport::readWorkbook(const QString &path)
{
    BusyGuard busy;
    const TFPSetup &setup = *m_options.setup;
    *m_options.listIncludesTax = setup.is_hanshuijia;
    m_view.setTaxInclusiveCaptions(setup.is_hanshuijia);
    m_view.clearXmlFileName();

    m_limit = invoiceLimit(m_options.limitIndex);
    m_view.setTotals(QString(), QString(), QString());
    resetState();
    m_tableTouched = false;
    m_taxCodes.clear();
    m_sharedTexts.clear();
    // The prepared look-up lives for this reading only.
    struct LookupRelease {
        std::unique_ptr<TaxCodeLookup> &lookup;
        ~LookupRelease() { lookup.reset(); }
    } lookupRelease{m_lookupTaxCode};

    if (setup.is_Ksfs) {
        std::unique_ptr<CellSource> component = m_makeSource(CellSource::Component);
        bool failed = false;
        Outcome outcome = Outcome::EarlyEnd;
        try {
            component->open(path);
            outcome = readFrom(*component);
        } catch (const wb::EWorkbookTooLarge &) {
            // Excel would refuse it too, after reading it all once more.
            discardPartialRead();
            throw;
        } catch (...) {
            failed = true;
        }
        if (!failed) {
            if (outcome == Outcome::Read)
                commonEnd();
            return;
        }
        // Whatever the component cannot read goes to Excel, without a word
        // about the switch; rows it read so far are dropped.
        component.reset();
        endTaxCodeReads();
        discardPartialRead();
        resetState();
    }

    std::unique_ptr<CellSource> excel = m_makeSource(CellSource::Excel);
    SourceRelease release(*excel);
    try {
        excel->open(path);
        if (readFrom(*excel) == Outcome::EarlyEnd)
            return;
    } catch (...) {
        // The failure is reported by the caller's handler; a half-read list
        // must not stay behind looking like a whole one.
        discardPartialRead();
        throw;
    }
    commonEnd();
}

void SalesListImport::discardPartialRead()
{
    if (m_tableTouched && !m_table.isUpdating())
        m_table.setRecordCount(0);
    m_tableTouched = false;
}

SalesListImport::Outcome SalesListImport::readFrom(CellSource &source)
{
    const int rows = source.rowCount();
    if (rows < 2) {
        prompts().warning(texts::TooFewRows);
        return Outcome::EarlyEnd;
    }
    const int cols = std::min(source.columnCount(), 13);
    if (cols < 6) {
        prompts().warning(texts::tooFewColumns(source.kind()));
        return Outcome::EarlyEnd;
    }

    m_tableTouched = true;
    m_table.setRecordCount(0);
    TableUpdate update(m_table);
    m_table.setRecordCount(rows - 1);
    const int lastCol = std::min(cols, 9);
    for (int r = 2; r <= rows; ++r) {
        if (!readRow(source, r, lastCol))
            break;
        // Rows are read once, downwards: what is behind can go.
        if (r % 4096 == 0)
            source.passRowsBefore(r + 1);
    }
    endTaxCodeReads();
    source.release();
    update.end();
    m_tableTouched = false;
    m_view.fitColumns();
    m_view.activateInvoiceTab();
    return Outcome::Read;
}

bool SalesListImport::readRow(CellSource &source, int r, int lastCol)
{
    const int n = r - 1;
    const int record = n - 1;
    const QString name = TrimText(source.cellText(r, 1));
    if (name.isEmpty()) {
        m_table.setRecordCount(r - 2);
        return false;
    }
    if (r % 10 == 0)
        QCoreApplication::processEvents();

    RowValues v;
    m_table.setValue(record, ItemSeq, n);
    const CellSource::Kind kind = source.kind();
    QString rateText; // column 7 as in the sheet, before the default rate
    for (int c = 1; c <= lastCol; ++c) {
        const QString t = c == 1 ? name : TrimText(source.cellText(r, c));
        if (c == 7)
            rateText = t;
        readCell(kind, record, n, c, t, v);
    }

    if (v.rate > 0.17L)
        m_errors += texts::LineBreak + texts::rateAboveMaximum(n, v.rate);
    if ((v.price > 0 && v.quantity == 0) || (v.price == 0 && v.quantity > 0))
        m_problems += texts::LineBreak + texts::quantityOrPrice(n);
    if (v.price > 0 && v.quantity > 0 && RoundFloat(2, double(v.quantity * v.price)) != double(v.amount))
        m_problems += texts::LineBreak + texts::productDiffers(n, v.quantity, v.price, v.amount);

    if (m_options.setup->ZdppSlv)
        matchRate(rateText, record, v);
    matchCode(record);

    // The tax of a tax-inclusive line divides by 1 + rate.
    if (*m_options.listIncludesTax && 1 + v.rate == 0)
        m_errors += texts::LineBreak + texts::rateNotComputable(n, v.rate);

    if (!m_rateError.isEmpty()) {
        m_errors = m_errors.isEmpty() ? m_rateError : m_errors + texts::LineBreak + m_rateError;
        m_rateError.clear();
    }
    if (!m_errors.isEmpty()) {
        m_table.setRecordCount(n);
        endTaxCodeReads(); // not held while the message waits
        prompts().plain(texts::stopped(m_errors));
        return false;
    }
    addLineTotals(v);
    return true;
}

void SalesListImport::readCell(CellSource::Kind kind, int record, int n, int c, const QString &text, RowValues &v)
{
    QString t = text;
    try {
        switch (c) {
        case 4: // quantity
        case 5: // unit price
            if (t.isEmpty()) {
                m_table.setValue(record, c, t);
            } else {
                long double &value = c == 4 ? v.quantity : v.price;
                value = StrToFloat(t);
                m_table.setValue(record, c, t);
                if (value == 0)
                    throw CellFailure(c == 4 ? texts::ZeroQuantity : texts::ZeroPrice);
            }
            break;
        case 6: { // amount
            const long double x = StrToFloat(t);
            // Beyond the currency item the totals overflow and a split
            // would never end.
            if (!fitsAmountCell(x))
                throw CellFailure(texts::AmountOutOfRange);
            v.amount = RoundFloat(2, double(x));
            m_table.setValue(record, ItemAmount, double(v.amount));
            if (v.amount == 0)
                throw CellFailure(texts::ZeroAmount);
            break;
        }
        case 7: // tax rate
            if (t.isEmpty())
                t = TrimText(m_options.defaultRateText);
            v.rate = StrToFloat(t);
            // Lists repeat their rates: the rows share the text.
            if (v.rate != m_lastRate || m_lastRateText.isNull()) {
                m_lastRate = v.rate;
                m_lastRateText = FloatToStr(v.rate);
            }
            m_table.setValue(record, ItemRate, m_lastRateText);
            break;
        case 8: { // tax classification code
            long double x = 0;
            // A 19-digit code stored as a number reads like 1.0101E18; four
            // digits fewer keep its significant digits within 64 bits.
            if (t.toUpper().contains(QLatin1Char('E')) && TryStrToFloat(t, x))
                t = FormatFloat(QStringLiteral("0.##########"), std::trunc(x / 10000));
            m_table.setValue(record, ItemCode, t);
            break;
        }
        case 9: // discount
            if (!t.isEmpty()) {
                long double x = 0;
                if (!TryStrToFloat(t, x))
                    x = 0;
                x = RoundFloat(2, double(x));
                if (x != 0)
                    m_table.setValue(record, ItemDiscount, FloatToStr(x));
                if (v.amount < x)
                    throw CellFailure(texts::discountAboveAmount(v.amount));
                if (x < 0)
                    throw CellFailure(texts::NegativeDiscount);
                v.discount = x;
            }
            break;
        default: // goods name, model, unit
            m_table.setValue(record, c, t);
            break;
        }
    } catch (...) {
        const QString message = exceptionMessage(std::current_exception());
        switch (c) {
        case 4:
            m_errors += texts::LineBreak + texts::quantityCellFailed(kind, n, c, message);
            break;
        case 5:
            m_errors += texts::LineBreak + texts::priceCellFailed(kind, n, c, message);
            break;
        case 6:
            m_errors += texts::LineBreak + texts::amountCellFailed(n, c, message);
            break;
        case 7:
            m_rateError = texts::rateCellFailed(n, c, message);
            break;
        case 9:
            m_errors += texts::LineBreak + texts::discountCellFailed(n, c, message);
            break;
        default:
            m_errors += texts::LineBreak + texts::cellFormatFailed(n, c);
            break;
        }
    }
}

void SalesListImport::matchRate(const QString &rateText, int record, RowValues &v)
{
    if (!rateText.isEmpty())
        return;
    try {
        const QString name = TrimText(m_table.value(record, ItemName).toString());
        QSqlQuery q = execSql(m_options.libraryDb, RateMatchSql, {name});
        if (!q.next())
            return;
        const QString sl = q.value(0).toString();
        long double x = 0;
        if (TryStrToFloat(sl, x)) {
            v.rate = x;
            m_table.setValue(record, ItemRate, sl);
        } else {
            m_table.setValue(record, ItemRate, TrimText(m_options.defaultRateText));
        }
    } catch (...) {
        // A failing look-up leaves the row as it is.
    }
}

void SalesListImport::matchCode(int record)
{
    try {
        const QVariant code = m_table.value(record, ItemCode);
        const QString name = TrimText(m_table.value(record, ItemName).toString());
        if (m_options.setup->DrZdfm && !name.isEmpty() && (code.isNull() || TrimText(code.toString()).isEmpty())) {
            const GoodsMatch m = m_matchGoods(name);
            if (m.found) {
                m_table.setValue(record, ItemCode, sharedText(m.code));
                m_table.setValue(record, ItemShortName, sharedText(m.shortName));
                m_table.setValue(record, ItemCodeName, sharedText(m.name));
            }
        } else if (!code.isNull() && !code.toString().isEmpty()) {
            // Lists repeat their codes; each is looked up once per import.
            const QString text = code.toString();
            auto known = m_taxCodes.constFind(text);
            if (known == m_taxCodes.constEnd()) {
                if (!m_lookupTaxCode)
                    m_lookupTaxCode = std::make_unique<TaxCodeLookup>(m_options.taxCodeDb);
                known = m_taxCodes.insert(text, (*m_lookupTaxCode)(text));
            }
            const TaxCodeInfo &info = *known;
            if (info.found) {
                m_table.setValue(record, ItemShortName, info.shortName);
                m_table.setValue(record, ItemCodeName, info.name);
            }
        }
    } catch (...) {
        // A failing look-up leaves the row as it is.
    }
}

// Matches repeat a library's few codes and names over many rows: the rows
// share one text of each rather than each holding its own.
const QString &SalesListImport::sharedText(const QString &text)
{
    auto it = m_sharedTexts.constFind(text);
    if (it == m_sharedTexts.constEnd())
        it = m_sharedTexts.insert(text);
    return *it;
}

void SalesListImport::addLineTotals(const RowValues &v)
{
    const long double net = v.amount - v.discount;
    if (*m_options.listIncludesTax) {
        const long double tax = RoundFloat(2, double(net / (1 + v.rate) * v.rate));
        m_withTax += net;
        m_tax += tax;
        m_withoutTax += net - tax;
    } else {
        const long double tax = RoundFloat(2, double(net * v.rate));
        m_withTax += net + tax;
        m_tax += tax;
        m_withoutTax += net;
    }
}

void SalesListImport::commonEnd()
{
    if (!m_problems.isEmpty())
        prompts().plain(texts::problems(m_problems));
    prompts().information(texts::totals(m_withTax, m_withoutTax, m_tax));
    if (exceedsInvoiceLimit(m_withoutTax, m_limit))
        prompts().warning(texts::overLimit(TrimText(m_options.limitText)));
    const QString mask = QStringLiteral("0.00");
    m_view.setTotals(FormatFloat(mask, m_withTax), FormatFloat(mask, m_withoutTax), FormatFloat(mask, m_tax));
}

} // namespace qm

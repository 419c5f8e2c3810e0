#include "invoicefiles/exportkpwj.h"
#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "app/roundfloat.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"
#include "invoicefiles/goodslearner.h"
#include "invoicefiles/invoicewriters.h"
#include "invoicefiles/numhelpers.h"
#include "invoicefiles/xmltree.h"
#include "platform/fileext.h"
#include "platform/numtext.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qm {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Money rounding of the export: the extended value as a double, rounded to
// cents on its 15-digit decimal form. Rounding through the decimal text is
// slow and the same amounts recur row after row, so recent results are
// kept; the rounding depends on nothing but the double.
class MoneyRounding {
public:
    long double operator()(long double x)
    {
        const double d = double(x);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        Slot &s = m_slots[(bits ^ (bits >> 29) ^ (bits >> 47)) % kSlots];
        if (!s.used || s.bits != bits) {
            const double rounded = RoundFloat(2, d);
            s = {bits, rounded, true};
        }
        return s.rounded;
    }

private:
    struct Slot {
        quint64 bits = 0;
        double rounded = 0;
        bool used = false;
    };
    static constexpr std::size_t kSlots = 4093;
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// The unit-price text of a list price, kept per price and rate: a list
// repeats its prices.
class PriceTexts {
public:
    const QString &text(long double price, long double rate, bool inclusive)
    {
        // x87 extended values hold 80 bits; the rest of their 16 bytes is
        // padding with any content.
        constexpr std::size_t used = std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
        QByteArray key(2 * used, '\0');
        std::memcpy(key.data(), &price, used);
        std::memcpy(key.data() + used, &rate, used);
        auto it = m_texts.find(key);
        if (it == m_texts.end())
            it = m_texts.insert(key, inclusive ? DivideToText(price, 1 + rate)
                                               : FormatFloat(QStringLiteral("0.######################"), price));
        return *it;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

// The first number cell of the list that holds no finite value (INF, NAN),
// as a message; empty when there is none. Such a value would make every
// amount after it INF or NAN.
QString nonFiniteCell(const InvoiceTable &table)
{
    static const QList<std::pair<int, QString>> items{
        {ItemQuantity, QStringLiteral("数量")}, {ItemPrice, QStringLiteral("单价")}, {ItemAmount, QStringLiteral("金额")},
        {ItemRate, QStringLiteral("税率")}, {ItemDiscount, QStringLiteral("折扣金额")}};
    for (int i = 0; i < table.recordCount() && !isEmptyCell(table.value(i, ItemName)); ++i) {
        for (const auto &[item, caption] : items) {
            const QVariant v = table.value(i, item);
            const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
            const QString text = TrimText(cellText(table, i, item)).toUpper();
            const bool bad = number ? !std::isfinite(v.toDouble())
                                    : text == QLatin1String("INF") || text == QLatin1String("-INF")
                                          || text == QLatin1String("+INF") || text == QLatin1String("NAN");
            if (bad)
                return QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("行的") + caption + QStringLiteral("【")
                    + cellText(table, i, item) + QStringLiteral("】不是有效的数字，无法生成开票文件！");
        }
    }
    return QString();
}

// The code text a line carries: 19 digits, the cell's code padded with
// zeros.
QString lineCodeText(const InvoiceTable &table, int row)
{
    return LeftWhole(TrimText(cellText(table, row, ItemCode)) + QStringLiteral("0000000000000000000"), 19);
}

// The first text the export of the kind would write that holds a character
// no XML file can hold (the invoicing software would stop at it), as a
// message naming the row and column or the box; empty when there is none.
QString unwritableText(int invoiceKind, const ExportInputs &in)
{
    const auto message = [](const QString &where, const QString &text) -> QString {
        const qsizetype at = firstNonXmlChar(text);
        if (at < 0)
            return QString();
        const QString code = QString::number(uint(text.at(at).unicode()), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        return where + QStringLiteral("含有开票文件不能容纳的字符（U+") + code
            + QStringLiteral("），无法生成开票文件！请删除该字符后再试。");
    };
    const TFPSetup &s = *in.setup;
    const bool electronic = invoiceKind == ElectronicInvoice;
    const struct {
        const char16_t *box;
        const QString &text;
        bool written;
    } boxes[] = {
        {u"购货单位名称", in.buyerName, true},
        {u"购货单位纳税人识别号", in.buyerTaxNo, true},
        {u"购货单位地址、电话", in.buyerAddress, true},
        {u"购货单位开户行及账号", in.buyerBank, true},
        {u"销售方名称", s.XSF_MC, electronic},
        {u"销售方税号", s.XSF_NSRSBH, electronic},
        {u"销售方地址、电话", s.XSF_DZDH, electronic},
        {u"销售方开户行及账号", s.XSF_YHZH, electronic},
        {u"开票人", s.KPR, electronic},
        {u"收款人", s.Skr, true},
        {u"复核人", s.Fhr, true},
        {u"商品编码版本", in.codeVersionText, true},
    };
    for (const auto &b : boxes) {
        if (!b.written)
            continue;
        const QString m = message(QStringLiteral("【") + QString::fromUtf16(b.box) + QStringLiteral("】"), b.text);
        if (!m.isEmpty())
            return m;
    }
    QString m = message(QStringLiteral("【备注】"), remarksText(in.remarksLines));
    if (!m.isEmpty())
        return m;
    const InvoiceTable &table = *in.table;
    static const int items[] = {ItemName, ItemSpec, ItemUnit, ItemQuantity, ItemRate};
    for (int i = 0; i < table.recordCount() && !isEmptyCell(table.value(i, ItemName)); ++i) {
        const QString row = QStringLiteral("开票清单第") + QString::number(i + 1) + QStringLiteral("行的【");
        for (int item : items) {
            m = message(row + table.caption(item) + QStringLiteral("】"), cellText(table, i, item));
            if (!m.isEmpty())
                return m;
        }
        m = message(row + table.caption(ItemCode) + QStringLiteral("】"), lineCodeText(table, i));
        if (!m.isEmpty())
            return m;
    }
    return QString();
}

// The export stops at once: nothing further is written.
struct StopExport {};
// The row loop ends (a row without a code); the writer still finishes.
struct EndRowLoop {};

// The row loop with the amounts, the split decisions and the close points.
class RowLoop {
public:
    RowLoop(const ExportInputs &in, ExportState &st, InvoiceWriter &writer, GoodsLearner &learner)
        : m_in(in), m_setup(*in.setup), m_table(*in.table), m_st(st), m_writer(writer),
          m_rules(writer.rules()), m_learner(learner), m_incl(in.listIncludesTax), L(st.invoiceLimit)
    {
        m_limitRounded = RF(L);
    }

    void run()
    {
        const int count = m_table.recordCount();
        try {
            for (int i = 0; i < count; ++i) {
                if (isEmptyCell(m_table.value(i, ItemName)))
                    break;
                processRow(i);
            }
        } catch (const EndRowLoop &) {
        }
    }

private:
    // ---------------------------------------------------------- one row

    void processRow(int i)
    {
        m_row = i;
        // An invoice without lines is never closed: a hand-edited maximum of
        // 0 or less would otherwise write an empty invoice file first.
        if (m_rules.closesAtMaxLine && m_st.lineNo > 1 && m_st.lineNo - 1 >= m_setup.Max_Line)
            closeAndBegin(true);
        readRate();
        A = cellNumber(m_table, i, ItemAmount);
        D = cellPresent(m_table, i, ItemDiscount) ? RF(cellNumber(m_table, i, ItemDiscount)) : 0;
        readPrice();
        QR = m_hasQuantityAndPrice ? cellNumber(m_table, i, ItemQuantity) : 0;
        taxAndNet();
        if (D > 0) {
            DT = m_incl ? RF(D / (1 + r) * r) : RF(D * r);
            DX = m_incl ? D - DT : D;
        } else {
            DT = 0;
            DX = 0;
        }
        const long double N = X - DX;

        bool whole = !m_st.splitAccepted || !overLimit(m_st.invoiceNet + N);
        if (!whole) {
            if (m_setup.method_ZDFP == SequentialSplit) {
                if (overLimit(N))
                    refuse(QStringLiteral("有一行商品的不含税金额") + FloatToStr(N) + QStringLiteral("元大于等于开票限额【")
                           + m_in.limitText + QStringLiteral("】，无法用顺序分票法分票，必须拆分该行商品！"));
                closeAndBegin(false);
                whole = true;
            } else if (m_setup.method_ZDFP != AutoSplit) {
                whole = true;
            }
        }

        if (whole) {
            writeGoodsLine(LineKind::WholeRow);
            m_learner.LearnGoodsCode(m_table, m_row);
            if (DX > 0)
                writeDiscountLine();
        } else if (firstPart()) {
            writeGoodsLine(LineKind::FirstPart);
            m_learner.LearnGoodsCode(m_table, m_row);
            if (DX > 0)
                writeDiscountLine();
        }
        remainderLoop();
    }

    // Item 7; a rate of exactly 0.03 sets the rate note for good.
    void readRate()
    {
        r = cellNumber(m_table, m_row, ItemRate);
        if (r == 0.03L)
            m_st.rateNote = QStringLiteral("3");
    }

    // P, PX and the unit price text of the row.
    void readPrice()
    {
        m_hasQuantityAndPrice = cellPresent(m_table, m_row, ItemQuantity) && cellPresent(m_table, m_row, ItemPrice);
        if (m_hasQuantityAndPrice) {
            P = cellNumber(m_table, m_row, ItemPrice);
            PX = m_incl ? P / (1 + r) : P;
            m_unitPriceText = m_priceTexts.text(P, r, m_incl);
        } else {
            P = 0;
            PX = 0;
        }
    }

    // T and X from A in the list's tax mode.
    void taxAndNet()
    {
        if (m_incl) {
            T = RF(A / (1 + r) * r);
            X = A - T;
        } else {
            T = RF(A * r);
            X = A;
        }
    }

    // Whether an invoice amount goes past the limit, compared in cents: the
    // binary forms of 9999.99, 999999.99 and 99999999.99 lie below their
    // decimal values, so an amount that reaches the limit exactly would
    // otherwise count as above it.
    bool overLimit(long double amount) { return RF(amount) > m_limitRounded; }

    // R after a part of X and T, and A reduced to the part's amount.
    void takeRemainder()
    {
        R = m_incl ? A - X - T : A - X;
        A = A - R;
        m_st.remainderAmount = R;
    }

    // Automatic splitting: the part of the row that fits into the current
    // invoice. False when nothing of the row fits.
    bool firstPart()
    {
        const long double U = m_st.invoiceNet;
        const long double room = L - U;
        // A room that rounds to no cent is none: an invoice filled to the
        // limit by whole rows keeps binary noise of the limit as room, which
        // must not give a line of 0.00 there.
        const bool hasRoom = RF(room) > 0;
        bool written;
        m_partQuantity = 0;
        m_partHasWholeQuantity = false;
        if (PX == 0) {
            X = hasRoom ? room : 0;
            X = X + DX;
            T = RF(X * r);
            written = X > 0;
        } else if (m_setup.ZDFP_ZDCF_SLZS) {
            if (PX > L)
                refuseUnitPrice();
            const long double W = L - U + DX;
            Q = std::floor(m_incl ? W * (1 + r) / P : W / P);
            if (Q < 0)
                Q = 0;
            X = m_incl ? RF(Q * P / (1 + r)) : RF(Q * P);
            if (X > RF(W))
                X = RF(W);
            T = RF(X * r);
            written = Q > 0;
            m_partQuantity = Q;
            m_partHasWholeQuantity = true;
        } else {
            Q = !hasRoom ? 0 : m_incl ? room * (1 + r) / P : room / P;
            if (Q < 0)
                Q = 0;
            X = m_incl ? RF(Q * P / (1 + r)) : RF(Q * P);
            const bool cmpRounded = m_incl ? m_rules.capCompareRoundedInclusive : m_rules.capCompareRoundedExclusive;
            const bool setRounded = m_incl ? m_rules.capAssignRoundedInclusive : m_rules.capAssignRoundedExclusive;
            if (X > (cmpRounded ? RF(room) : room))
                X = setRounded ? RF(room) : room;
            X = X + DX;
            T = RF(X * r);
            written = Q > 0;
            // Nothing fits: the row moves on whole, its discount with the
            // first part that is written.
            if (!written) {
                X = 0;
                T = 0;
            }
        }
        takeRemainder();
        return written;
    }

    // Parts of the row that did not fit, each opening a new invoice.
    void remainderLoop()
    {
        while (RF(m_st.remainderAmount) > 0) {
            // The part is worked out for an empty invoice before the current
            // one is closed, so a remainder that can never fit stops the
            // export before anything more is written.
            readRate();
            readPrice();
            A = R;
            taxAndNet();
            m_partQuantity = 0;
            m_partHasWholeQuantity = false;
            if (m_st.splitAccepted && overLimit(X - DX)) {
                if (m_setup.ZDFP_ZDCF_SLZS && P != 0) {
                    if (PX > L)
                        refuseUnitPrice();
                    const long double W = L + DX;
                    Q = std::floor(m_incl ? W * (1 + r) / P : W / P);
                    X = m_incl ? RF(Q * P / (1 + r)) : RF(Q * P);
                    m_partQuantity = Q;
                    m_partHasWholeQuantity = true;
                } else {
                    X = L + DX;
                }
                T = RF(X * r);
            }
            takeRemainder();
            if (RF(R) > 0 && X - DX <= 0)
                refuse(QStringLiteral("开票清单的第 ") + QString::number(m_row + 1)
                       + QStringLiteral(" 行商品在新的发票中放不下任何部分（开票限额【") + m_in.limitText
                       + QStringLiteral("】），无法自动分票！"));
            closeAndBegin(true);
            writeGoodsLine(LineKind::RemainderPart);
            if (DX > 0)
                writeDiscountLine();
        }
    }

    // ------------------------------------------------------------ lines

    enum class LineKind { WholeRow, FirstPart, RemainderPart };

    void checkCode()
    {
        if (!isEmptyCell(m_table.value(m_row, ItemCode)))
            return;
        prompts().plain(QStringLiteral("开票清单的第 ") + QString::number(m_row + 1)
                        + QStringLiteral(" 行未填写【税收分类编码】,无法生成开票文件！"));
        m_st.saveAllowed = false;
        throw EndRowLoop();
    }

    InvoiceLine commonLine()
    {
        InvoiceLine l;
        l.row = m_row;
        l.lineNo = m_st.lineNo;
        l.name = cellText(m_table, m_row, ItemName);
        l.rateText = cellText(m_table, m_row, ItemRate);
        l.codeText = lineCodeText(m_table, m_row);
        l.exemptMark = (m_setup.MsYorN && r == 0) ? QStringLiteral("1") : QString();
        return l;
    }

    // Quantity and unit price texts of a goods line.
    void quantityAndPrice(LineKind kind, InvoiceLine &l)
    {
        if (!m_hasQuantityAndPrice)
            return;
        const bool leavesRemainder = kind != LineKind::WholeRow && RF(R) > 0;
        long double q;
        if (!leavesRemainder && kind != LineKind::RemainderPart) {
            // The line takes the whole row in its first pass.
            l.quantityText = cellText(m_table, m_row, ItemQuantity);
            q = kind == LineKind::WholeRow ? cellNumber(m_table, m_row, ItemQuantity) : QR;
        } else if (!leavesRemainder) {
            q = QR;
            l.quantityText = FormatFloat(QString::fromLatin1(m_rules.partQuantityMask), q);
        } else if (m_partHasWholeQuantity) {
            q = m_partQuantity;
            QR = QR - q;
            l.quantityText = m_rules.wholePartQuantityGeneral
                ? FloatToStr(q)
                : FormatFloat(QString::fromLatin1(m_rules.partQuantityMask), q);
        } else if (PX != 0) {
            const int places = kind == LineKind::FirstPart ? m_rules.firstPartDecimals : m_rules.laterPartDecimals;
            q = StrToFloat(FormatFloat(QStringLiteral("0.") + QString(places, QLatin1Char('0')), X / PX));
            QR = QR - q;
            l.quantityText = FormatFloat(QString::fromLatin1(m_rules.partQuantityMask), q);
        } else {
            // A part of a row priced at 0 has no quantity to show: it is
            // written as an amount-only line.
            return;
        }
        // A quantity of 0 gives no quotient; the list's own price stays.
        if (q != 0 && RF(q * PX) != RF(X))
            m_unitPriceText = DivideToText(X, q);
        l.unitPriceText = m_unitPriceText;
    }

    void writeGoodsLine(LineKind kind)
    {
        checkCode();
        InvoiceLine l = commonLine();
        l.ggxh = cellText(m_table, m_row, ItemSpec);
        l.unit = cellText(m_table, m_row, ItemUnit);
        quantityAndPrice(kind, l);
        l.amountExTax = X;
        l.tax = T;
        l.discountFollows = DX > 0;
        m_writer.addLine(l);
        m_st.lineNo += 1;
        m_st.invoiceAmount += A;
        m_st.invoiceNet += X;
        m_st.invoiceAmountExTax += X;
        m_st.invoiceTaxTotal += T;
    }

    void writeDiscountLine()
    {
        checkCode();
        InvoiceLine l = commonLine();
        l.discount = true;
        l.amountExTax = -DX;
        l.tax = -DT;
        m_writer.addLine(l);
        m_st.lineNo += 1;
        m_st.invoiceAmount -= D;
        m_st.invoiceNet -= DX;
        m_st.invoiceAmountExTax -= DX;
        m_st.invoiceTaxTotal -= DT;
        D = DX = DT = 0;
    }

    // ------------------------------------------------------ close points

    void closeAndBegin(bool withRateNote)
    {
        m_writer.closeInvoice(withRateNote);
        m_st.summaryText += m_writer.summaryLine();
        m_st.invoiceNet = m_st.invoiceAmount = m_st.invoiceAmountExTax = m_st.invoiceTaxTotal = 0;
        m_st.invoiceNo += 1;
        m_st.lineNo = 1;
        m_writer.beginInvoice();
    }

    [[noreturn]] void refuse(const QString &message)
    {
        prompts().plain(message);
        throw StopExport();
    }

    [[noreturn]] void refuseUnitPrice()
    {
        refuse(QStringLiteral("有一行商品的不含税单价") + FloatToStr(PX) + QStringLiteral("元大于等于开票限额【")
               + m_in.limitText + QStringLiteral("】，无法用【拆分后数量为整数】的自动拆分法实现自动分票！"));
    }

    const ExportInputs &m_in;
    const TFPSetup &m_setup;
    const InvoiceTable &m_table;
    ExportState &m_st;
    InvoiceWriter &m_writer;
    const InvoiceFormatRules &m_rules;
    GoodsLearner &m_learner;
    const bool m_incl;
    const long double L;

    MoneyRounding RF;
    PriceTexts m_priceTexts;
    long double m_limitRounded = 0;
    int m_row = 0;
    bool m_hasQuantityAndPrice = false;
    QString m_unitPriceText;
    long double r = 0, A = 0, D = 0, DT = 0, DX = 0, T = 0, X = 0, P = 0, PX = 0, Q = 0, QR = 0;
    long double &R = m_st.remainderAmount;
    long double m_partQuantity = 0;
    bool m_partHasWholeQuantity = false;
};

} // namespace

QStringList memoLines(const QString &plainText)
{
    if (plainText.isEmpty())
        return {};
    QString text = plainText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString remarksText(const QStringList &lines)
{
    return LeftWhole(lines.join(kCrLf), 240);
}

ExportResult ExportKPWJ(int invoiceKind, const ExportInputs &in)
{
    ExportResult result;
    const TFPSetup &s = *in.setup;
    if (in.table->recordCount() == 0) {
        prompts().error(QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！"));
        return result;
    }
    if (TrimText(in.buyerName).isEmpty()) {
        prompts().error(QStringLiteral("请填写完整购货单位的名称！") + kCrLf
                        + QStringLiteral("如开具专用发票，请填写完整购货单位的名称和纳税人识别号！"));
        return result;
    }
    const QString sellerName = TrimText(s.XSF_MC);
    if (TrimText(s.KPR).isEmpty() || TrimText(s.XSF_NSRSBH).isEmpty() || sellerName.isEmpty()
        || sellerName == QStringLiteral("销售方名称") || TrimText(s.XSF_DZDH).isEmpty()) {
        prompts().error(QStringLiteral("请在【更多设置】中填写正确的销售方名称、税号、地址电话、开票人等信息！"));
        return result;
    }
    const QString nonFinite = nonFiniteCell(*in.table);
    if (!nonFinite.isEmpty()) {
        prompts().error(nonFinite);
        return result;
    }
    const QString unwritable = unwritableText(invoiceKind, in);
    if (!unwritable.isEmpty()) {
        prompts().error(unwritable);
        return result;
    }

    FileDialog dlgSave;
    dlgSave.kind = FileDialog::Save;
    dlgSave.title = QStringLiteral("生成开票文件（xml格式）");
    dlgSave.filter = QStringLiteral("XML发票文件(*.xml)|*.xml");
    dlgSave.overwritePrompt = true;
    const QFileInfo readFile(in.readFileName);
    const bool hasReadFile = !TrimText(in.readFileName).isEmpty();
    dlgSave.initialDir = hasReadFile && readFile.absoluteDir().exists() ? readFile.absolutePath() : in.exportDir;
    if (hasReadFile)
        dlgSave.fileName = changeFileExt(readFile.fileName(), QStringLiteral(".xml"));
    if (!prompts().execute(dlgSave))
        return result;
    if (in.setXmlFileName)
        in.setXmlFileName(dlgSave.fileName);

    ExportState st;
    st.chosenFileName = dlgSave.fileName;
    st.outputFileName = dlgSave.fileName;
    st.stampText = (in.now.isValid() ? in.now : QDateTime::currentDateTime()).toString(QStringLiteral("MMddHHmmss"));
    st.remarksText = remarksText(in.remarksLines);
    const double limit = invoiceLimit(in.limitIndex);
    st.invoiceLimit = limit;

    // The list's total excluding tax as the window shows it; equal to the
    // limit still fits.
    if (exceedsInvoiceLimit(StrToFloat(in.totalExTaxText), limit)) {
        st.splitAccepted = prompts().confirm(QStringLiteral("该销货清单的不含税金额合计【") + in.totalExTaxText
                                             + QStringLiteral("】大于开票限额【") + in.limitText
                                             + QStringLiteral("】，请问是否自动分成多张发票？"));
    }

    std::unique_ptr<InvoiceWriter> writer =
        invoiceKind == ElectronicInvoice ? makeElectronicWriter(in, st) : makePaperWriter(in, st);
    tuneLibraryConnection(in.libraryDb);
    // However the export ends, what it learned (and the buyer it saved) is
    // in "custom.dll" itself afterwards, not only in the log beside it.
    struct Checkpoint {
        const QSqlDatabase &db;
        ~Checkpoint() { checkpointLibrary(db); }
    } checkpoint{in.libraryDb};
    GoodsLearner learner(in.libraryDb);
    try {
        writer->beginInvoice();
        RowLoop(in, st, *writer, learner).run();
        writer->finish();
    } catch (const StopExport &) {
        result.invoices = st.invoiceNo;
        result.filesWritten = st.filesWritten;
        return result;
    }
    result.invoices = st.invoiceNo;
    result.filesWritten = st.filesWritten;
    if (!st.saveAllowed)
        return result;

    const QString success = st.outputFileName + kCrLf + QStringLiteral("开票文件生成成功！") + kCrLf + kCrLf
        + QStringLiteral("请在开票软件中导入该.xml文件并开具发票。");
    QString summary;
    if (st.invoiceNo == 1) {
        summary = success;
    } else {
        st.summaryText += writer->summaryLine();
        if (invoiceKind == ElectronicInvoice)
            summary = QStringLiteral("共生成了") + QString::number(st.invoiceNo)
                + QStringLiteral("个文件，每个文件包含一张发票：") + st.summaryText + kCrLf + kCrLf
                + QStringLiteral("请在开票软件中依次导入这些.xml文件并开具发票。");
        else
            summary = QStringLiteral("共生成") + QString::number(st.invoiceNo) + QStringLiteral("张发票：")
                + st.summaryText + kCrLf + kCrLf + success;
    }
    prompts().information(summary);
    result.completed = true;
    result.summaryText = summary;
    if (in.saveBuyer)
        in.saveBuyer();
    return result;
}

} // namespace qm

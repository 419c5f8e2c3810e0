#include "invoicefiles/invoicewriters.h"
#include "app/fpsetup.h"
#include "invoicefiles/exportkpwj.h"
#include "invoicefiles/numhelpers.h"
#include "platform/fileext.h"
#include "platform/numtext.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

InvoiceWriter::~InvoiceWriter() = default;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString money(long double v) { return FormatFloat(QStringLiteral("0.00"), v); }

// Names of the goods fields both formats write in the same order; a
// discount line writes its amounts first and leaves the rest empty.
struct LineFieldNames {
    QLatin1StringView model, unit, quantity, price, amount, rate, tax;
    bool discountUnitFirst; // the paper file empties the unit before the model
};

const LineFieldNames kPaperFields = {"Ggxh"_L1, "Jldw"_L1, "Sl"_L1, "Dj"_L1, "Je"_L1, "Slv"_L1, "Se"_L1, true};
const LineFieldNames kElectronicFields = {"GGXH"_L1, "DW"_L1, "XMSL"_L1, "XMDJ"_L1, "XMJE"_L1, "SL"_L1, "SE"_L1, false};

void writeLineFields(GbkXmlWriter &x, int depth, const LineFieldNames &n, const InvoiceLine &l)
{
    if (l.discount) {
        x.entry(depth, n.amount, money(l.amountExTax));
        x.entry(depth, n.rate, l.rateText);
        x.entry(depth, n.tax, money(l.tax));
        x.entry(depth, n.discountUnitFirst ? n.unit : n.model, {});
        x.entry(depth, n.discountUnitFirst ? n.model : n.unit, {});
        x.entry(depth, n.quantity, {});
        x.entry(depth, n.price, {});
        return;
    }
    x.entry(depth, n.model, l.ggxh);
    x.entry(depth, n.unit, l.unit);
    x.entry(depth, n.quantity, l.quantityText);
    x.entry(depth, n.price, l.unitPriceText);
    x.entry(depth, n.amount, money(l.amountExTax));
    x.entry(depth, n.rate, l.rateText);
    x.entry(depth, n.tax, money(l.tax));
}

// ---------------------------------------------------------------- paper

const InvoiceFormatRules kPaperRules = {
    /*capCompareRoundedInclusive*/ true, /*capAssignRoundedInclusive*/ true,
    /*capCompareRoundedExclusive*/ false, /*capAssignRoundedExclusive*/ false,
    /*firstPartDecimals*/ 8, /*laterPartDecimals*/ 10,
    /*closesAtMaxLine*/ false,
    /*partQuantityMask*/ "0.#################",
    /*wholePartQuantityGeneral*/ false,
};

class PaperWriter : public InvoiceWriter {
public:
    PaperWriter(const ExportInputs &in, ExportState &st) : InvoiceWriter(in, st)
    {
        m_xml.declaration();
        m_xml.startTag(0, "Kp"_L1);
        m_xml.endStartTag();
        m_xml.entry(1, "Version"_L1, u"2.0");
        m_xml.startTag(1, "Fpxx"_L1);
        m_xml.endStartTag();
        m_xml.entry(2, "Zsl"_L1, u"1");
        // The count of invoices is known only at the end.
        m_zslAt = m_xml.bytes().size() - qsizetype(sizeof("1</Zsl>\r\n") - 1);
        m_xml.startTag(2, "Fpsj"_L1);
        m_xml.endStartTag();
    }

    const InvoiceFormatRules &rules() const override { return kPaperRules; }

    void beginInvoice() override
    {
        closeFp();
        m_xml.startTag(3, "Fp"_L1);
        m_xml.endStartTag();
        const QString seq = (QStringLiteral("0000") + QString::number(m_st.invoiceNo)).right(4);
        m_xml.entry(4, "Djh"_L1, m_st.stampText + seq);
        m_xml.entry(4, "Gfmc"_L1, m_in.buyerName);
        m_xml.entry(4, "Gfsh"_L1, m_in.buyerTaxNo);
        m_xml.entry(4, "Gfyhzh"_L1, m_in.buyerBank);
        m_xml.entry(4, "Gfdzdh"_L1, m_in.buyerAddress);
        m_xml.entry(4, "Bz"_L1, m_st.remarksText);
        m_xml.entry(4, "Fhr"_L1, m_in.setup->Fhr);
        m_xml.entry(4, "Skr"_L1, m_in.setup->Skr);
        m_xml.entry(4, "Spbmbbh"_L1, m_in.codeVersionText);
        m_xml.entry(4, "Hsbz"_L1, u"0");
        // Spxx stays open until its first line or the invoice's end.
        m_xml.startTag(4, "Spxx"_L1);
        m_fpOpen = true;
        m_spxxEmpty = true;
    }

    void addLine(const InvoiceLine &l) override
    {
        if (m_spxxEmpty) {
            m_xml.endStartTag();
            m_spxxEmpty = false;
        }
        m_xml.startTag(5, "Sph"_L1);
        m_xml.endStartTag();
        m_xml.entry(6, "Xh"_L1, QString::number(l.lineNo));
        m_xml.entry(6, "Spmc"_L1, l.name);
        writeLineFields(m_xml, 6, kPaperFields, l);
        m_xml.entry(6, "Spbm"_L1, l.codeText);
        m_xml.entry(6, "Qyspbm"_L1, {});
        m_xml.entry(6, "Syyhzcbz"_L1, u"0");
        m_xml.entry(6, "Kce"_L1, u"0");
        m_xml.entry(6, "Lslbz"_L1, l.exemptMark);
        m_xml.entry(6, "Yhzcsm"_L1, {});
        m_xml.endTag(5, "Sph"_L1);
    }

    void closeInvoice(bool) override {}

    QString summaryLine() const override
    {
        return kCrLf + QStringLiteral("第") + QString::number(m_st.invoiceNo) + QStringLiteral("张发票：包含")
            + QString::number(m_st.lineNo - 1) + QStringLiteral("行商品信息，金额为")
            + FloatToStr(m_st.invoiceAmount) + QStringLiteral("元。");
    }

    void finish() override
    {
        if (!m_st.saveAllowed)
            return;
        if (m_st.invoiceNo > 1)
            m_xml.replaceBytes(m_zslAt, 1, QByteArray::number(m_st.invoiceNo));
        closeFp();
        m_xml.endTag(2, "Fpsj"_L1);
        m_xml.endTag(1, "Fpxx"_L1);
        m_xml.endTag(0, "Kp"_L1);
        saveXmlFile(m_st.outputFileName, m_xml.bytes());
        m_st.filesWritten.append(m_st.outputFileName);
    }

private:
    void closeFp()
    {
        if (!m_fpOpen)
            return;
        if (m_spxxEmpty)
            m_xml.endEmptyTag();
        else
            m_xml.endTag(4, "Spxx"_L1);
        m_xml.endTag(3, "Fp"_L1);
        m_fpOpen = false;
    }

    GbkXmlWriter m_xml;
    qsizetype m_zslAt = 0;
    bool m_fpOpen = false;
    bool m_spxxEmpty = true;
};

// ----------------------------------------------------------- electronic

const InvoiceFormatRules kElectronicRules = {
    /*capCompareRoundedInclusive*/ true, /*capAssignRoundedInclusive*/ false,
    /*capCompareRoundedExclusive*/ true, /*capAssignRoundedExclusive*/ true,
    /*firstPartDecimals*/ 10, /*laterPartDecimals*/ 8,
    /*closesAtMaxLine*/ true,
    /*partQuantityMask*/ "0.################",
    /*wholePartQuantityGeneral*/ true,
};

class ElectronicWriter : public InvoiceWriter {
public:
    using InvoiceWriter::InvoiceWriter;

    const InvoiceFormatRules &rules() const override { return kElectronicRules; }

    // The header up to SGBZ goes into the file's bytes; the lines are kept
    // apart until the totals and the line count are known.
    void beginInvoice() override
    {
        const TFPSetup &s = *m_in.setup;
        m_xml = std::make_unique<GbkXmlWriter>();
        m_lines = std::make_unique<GbkXmlWriter>();
        m_xml->declaration();
        m_xml->startTag(0, "business"_L1);
        m_xml->attribute("id"_L1, u"FPKJ");
        m_xml->attribute("comment"_L1, u"发票开具");
        m_xml->attribute("version"_L1, u"2.0");
        m_xml->endStartTag();
        m_xml->startTag(1, "REQUEST_COMMON_FPKJ"_L1);
        m_xml->attribute("class"_L1, u"REQUEST_COMMON_FPKJ");
        m_xml->endStartTag();
        m_xml->startTag(2, "COMMON_FPKJ_FPT"_L1);
        m_xml->attribute("class"_L1, u"COMMON_FPKJ_FPT");
        m_xml->endStartTag();
        GbkXmlWriter &h = *m_xml;
        h.entry(3, "FPQQLSH"_L1, m_st.stampText + QString::number(m_st.invoiceNo));
        h.entry(3, "KPLX"_L1, u"0");
        h.entry(3, "BMB_BBH"_L1, m_in.codeVersionText);
        h.entry(3, "XSF_NSRSBH"_L1, s.XSF_NSRSBH);
        h.entry(3, "XSF_MC"_L1, s.XSF_MC);
        h.entry(3, "XSF_DZDH"_L1, s.XSF_DZDH);
        h.entry(3, "XSF_YHZH"_L1, s.XSF_YHZH);
        h.entry(3, "GMF_NSRSBH"_L1, m_in.buyerTaxNo);
        h.entry(3, "GMF_MC"_L1, m_in.buyerName);
        h.entry(3, "GMF_DZDH"_L1, m_in.buyerAddress);
        h.entry(3, "GMF_YHZH"_L1, m_in.buyerBank);
        h.entry(3, "KPR"_L1, s.KPR);
        h.entry(3, "SKR"_L1, s.Skr);
        h.entry(3, "FHR"_L1, s.Fhr);
        h.entry(3, "YFP_DM"_L1, {});
        h.entry(3, "YFP_HM"_L1, {});
        h.entry(3, "HSBZ"_L1, u"0");
        h.entry(3, "BZ"_L1, m_st.remarksText);
        h.entry(3, "SGBZ"_L1, {});
    }

    void addLine(const InvoiceLine &l) override
    {
        GbkXmlWriter &x = *m_lines;
        x.startTag(3, "COMMON_FPKJ_XMXX"_L1);
        x.endStartTag();
        x.entry(4, "FPHXZ"_L1, l.discount ? u"1" : (l.discountFollows ? u"2" : u"0"));
        x.entry(4, "ZZSTSGL"_L1, {});
        x.entry(4, "XMMC"_L1, l.name);
        writeLineFields(x, 4, kElectronicFields, l);
        x.entry(4, "SPBM"_L1, l.codeText);
        x.entry(4, "ZXBM"_L1, {});
        x.entry(4, "KCE"_L1, u"0");
        x.entry(4, "LSLBS"_L1, l.exemptMark);
        x.entry(4, "YHZCBS"_L1, u"0");
        x.endTag(3, "COMMON_FPKJ_XMXX"_L1);
    }

    void closeInvoice(bool withRateNote) override
    {
        completeDocument(withRateNote);
        m_st.outputFileName = numberedFileName(m_st.chosenFileName, m_st.invoiceNo);
        write();
    }

    QString summaryLine() const override
    {
        return kCrLf + QStringLiteral("第") + QString::number(m_st.invoiceNo) + QStringLiteral("张发票保存在文件【")
            + m_st.outputFileName + QStringLiteral("】中，包含") + QString::number(m_st.lineNo - 1)
            + QStringLiteral("行商品信息，金额为") + FloatToStr(m_st.invoiceAmount) + QStringLiteral("元。");
    }

    void finish() override
    {
        completeDocument(true);
        if (m_st.invoiceNo > 1)
            m_st.outputFileName = numberedFileName(m_st.chosenFileName, m_st.invoiceNo);
        if (m_st.saveAllowed)
            write();
    }

private:
    // The totals after SGBZ, then the lines with their count.
    void completeDocument(bool withRateNote)
    {
        GbkXmlWriter &h = *m_xml;
        h.entry(3, "JSHJ"_L1, money(m_st.invoiceAmountExTax + m_st.invoiceTaxTotal));
        h.entry(3, "HJJE"_L1, money(m_st.invoiceAmountExTax));
        h.entry(3, "HJSE"_L1, money(m_st.invoiceTaxTotal));
        if (withRateNote)
            h.entry(3, "SLSM_3"_L1, m_st.rateNote);
        h.endTag(2, "COMMON_FPKJ_FPT"_L1);
        h.startTag(2, "COMMON_FPKJ_XMXXS"_L1);
        h.attribute("class"_L1, u"COMMON_FPKJ_XMXX");
        h.attribute("size"_L1, QString::number(m_st.lineNo - 1));
        if (m_lines->bytes().isEmpty()) {
            h.endEmptyTag();
        } else {
            h.endStartTag();
            h.appendBytes(m_lines->bytes());
            h.endTag(2, "COMMON_FPKJ_XMXXS"_L1);
        }
        m_lines.reset();
        h.endTag(1, "REQUEST_COMMON_FPKJ"_L1);
        h.endTag(0, "business"_L1);
    }

    void write()
    {
        saveXmlFile(m_st.outputFileName, m_xml->bytes());
        m_st.filesWritten.append(m_st.outputFileName);
    }

    std::unique_ptr<GbkXmlWriter> m_xml;
    std::unique_ptr<GbkXmlWriter> m_lines;
};

} // namespace

std::unique_ptr<InvoiceWriter> makePaperWriter(const ExportInputs &in, ExportState &st)
{
    return std::make_unique<PaperWriter>(in, st);
}

std::unique_ptr<InvoiceWriter> makeElectronicWriter(const ExportInputs &in, ExportState &st)
{
    return std::make_unique<ElectronicWriter>(in, st);
}

QString numberedFileName(const QString &chosen, int n)
{
    return changeFileExt(chosen, QLatin1Char('_') + FormatSeq4(n) + QStringLiteral(".xml"), FileExtRule::BackslashSeparates);
}

} // namespace qm

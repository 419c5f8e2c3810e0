#include "invoicefiles/invoicewriters.h"
#include "app/fpsetup.h"
#include "invoicefiles/exportkpwj.h"
#include "invoicefiles/numhelpers.h"
#include "platform/numtext.h"

namespace qm {

InvoiceWriter::~InvoiceWriter() = default;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString money(long double v) { return FormatFloat(QStringLiteral("0.00"), v); }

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
    PaperWriter(const ExportInputs &in, ExportState &st) : InvoiceWriter(in, st), m_root(QStringLiteral("Kp"))
    {
        AddEntry(&m_root, QStringLiteral("Version"), QStringLiteral("2.0"));
        XmlNode *fpxx = m_root.addChild(QStringLiteral("Fpxx"));
        AddEntry(fpxx, QStringLiteral("Zsl"), QStringLiteral("1"));
        m_zsl = fpxx->child(QStringLiteral("Zsl"));
        m_fpsj = fpxx->addChild(QStringLiteral("Fpsj"));
    }

    const InvoiceFormatRules &rules() const override { return kPaperRules; }

    void beginInvoice() override
    {
        XmlNode *fp = m_fpsj->addChild(QStringLiteral("Fp"));
        const QString seq = (QStringLiteral("0000") + QString::number(m_st.invoiceNo)).right(4);
        AddEntry(fp, QStringLiteral("Djh"), m_st.stampText + seq);
        AddEntry(fp, QStringLiteral("Gfmc"), m_in.buyerName);
        AddEntry(fp, QStringLiteral("Gfsh"), m_in.buyerTaxNo);
        AddEntry(fp, QStringLiteral("Gfyhzh"), m_in.buyerBank);
        AddEntry(fp, QStringLiteral("Gfdzdh"), m_in.buyerAddress);
        AddEntry(fp, QStringLiteral("Bz"), m_st.remarksText);
        AddEntry(fp, QStringLiteral("Fhr"), m_in.setup->Fhr);
        AddEntry(fp, QStringLiteral("Skr"), m_in.setup->Skr);
        AddEntry(fp, QStringLiteral("Spbmbbh"), m_in.codeVersionText);
        AddEntry(fp, QStringLiteral("Hsbz"), QStringLiteral("0"));
        m_spxx = fp->addChild(QStringLiteral("Spxx"));
    }

    void addLine(const InvoiceLine &l) override
    {
        XmlNode *sph = m_spxx->addChild(QStringLiteral("Sph"));
        AddEntry(sph, QStringLiteral("Xh"), QString::number(l.lineNo));
        AddEntry(sph, QStringLiteral("Spmc"), l.name);
        if (l.discount) {
            AddEntry(sph, QStringLiteral("Je"), money(l.amountExTax));
            AddEntry(sph, QStringLiteral("Slv"), l.rateText);
            AddEntry(sph, QStringLiteral("Se"), money(l.tax));
            AddEntry(sph, QStringLiteral("Jldw"), QString());
            AddEntry(sph, QStringLiteral("Ggxh"), QString());
            AddEntry(sph, QStringLiteral("Sl"), QString());
            AddEntry(sph, QStringLiteral("Dj"), QString());
        } else {
            AddEntry(sph, QStringLiteral("Ggxh"), l.ggxh);
            AddEntry(sph, QStringLiteral("Jldw"), l.unit);
            AddEntry(sph, QStringLiteral("Sl"), l.quantityText);
            AddEntry(sph, QStringLiteral("Dj"), l.unitPriceText);
            AddEntry(sph, QStringLiteral("Je"), money(l.amountExTax));
            AddEntry(sph, QStringLiteral("Slv"), l.rateText);
            AddEntry(sph, QStringLiteral("Se"), money(l.tax));
        }
        AddEntry(sph, QStringLiteral("Spbm"), l.codeText);
        AddEntry(sph, QStringLiteral("Qyspbm"), QString());
        AddEntry(sph, QStringLiteral("Syyhzcbz"), QStringLiteral("0"));
        AddEntry(sph, QStringLiteral("Kce"), QStringLiteral("0"));
        AddEntry(sph, QStringLiteral("Lslbz"), l.exemptMark);
        AddEntry(sph, QStringLiteral("Yhzcsm"), QString());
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
        if (m_st.invoiceNo > 1)
            m_zsl->text = QString::number(m_st.invoiceNo);
        if (!m_st.saveAllowed)
            return;
        saveXmlFile(m_st.outputFileName, m_root);
        m_st.filesWritten.append(m_st.outputFileName);
    }

private:
    XmlNode m_root;
    XmlNode *m_zsl = nullptr;
    XmlNode *m_fpsj = nullptr;
    XmlNode *m_spxx = nullptr;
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

    void beginInvoice() override
    {
        const TFPSetup &s = *m_in.setup;
        m_root = std::make_unique<XmlNode>(QStringLiteral("business"));
        m_root->setAttribute(QStringLiteral("id"), QStringLiteral("FPKJ"));
        m_root->setAttribute(QStringLiteral("comment"), QStringLiteral("发票开具"));
        m_root->setAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
        XmlNode *request = m_root->addChild(QStringLiteral("REQUEST_COMMON_FPKJ"));
        request->setAttribute(QStringLiteral("class"), QStringLiteral("REQUEST_COMMON_FPKJ"));
        m_header = request->addChild(QStringLiteral("COMMON_FPKJ_FPT"));
        m_header->setAttribute(QStringLiteral("class"), QStringLiteral("COMMON_FPKJ_FPT"));
        AddEntry(m_header, QStringLiteral("FPQQLSH"), m_st.stampText + QString::number(m_st.invoiceNo));
        AddEntry(m_header, QStringLiteral("KPLX"), QStringLiteral("0"));
        AddEntry(m_header, QStringLiteral("BMB_BBH"), m_in.codeVersionText);
        AddEntry(m_header, QStringLiteral("XSF_NSRSBH"), s.XSF_NSRSBH);
        AddEntry(m_header, QStringLiteral("XSF_MC"), s.XSF_MC);
        AddEntry(m_header, QStringLiteral("XSF_DZDH"), s.XSF_DZDH);
        AddEntry(m_header, QStringLiteral("XSF_YHZH"), s.XSF_YHZH);
        AddEntry(m_header, QStringLiteral("GMF_NSRSBH"), m_in.buyerTaxNo);
        AddEntry(m_header, QStringLiteral("GMF_MC"), m_in.buyerName);
        AddEntry(m_header, QStringLiteral("GMF_DZDH"), m_in.buyerAddress);
        AddEntry(m_header, QStringLiteral("GMF_YHZH"), m_in.buyerBank);
        AddEntry(m_header, QStringLiteral("KPR"), s.KPR);
        AddEntry(m_header, QStringLiteral("SKR"), s.Skr);
        AddEntry(m_header, QStringLiteral("FHR"), s.Fhr);
        AddEntry(m_header, QStringLiteral("YFP_DM"), QString());
        AddEntry(m_header, QStringLiteral("YFP_HM"), QString());
        AddEntry(m_header, QStringLiteral("HSBZ"), QStringLiteral("0"));
        AddEntry(m_header, QStringLiteral("BZ"), m_st.remarksText);
        AddEntry(m_header, QStringLiteral("SGBZ"), QString());
        m_lines = request->addChild(QStringLiteral("COMMON_FPKJ_XMXXS"));
        m_lines->setAttribute(QStringLiteral("class"), QStringLiteral("COMMON_FPKJ_XMXX"));
        m_lines->setAttribute(QStringLiteral("size"), QStringLiteral("1"));
    }

    void addLine(const InvoiceLine &l) override
    {
        XmlNode *x = m_lines->addChild(QStringLiteral("COMMON_FPKJ_XMXX"));
        AddEntry(x, QStringLiteral("FPHXZ"),
                 l.discount ? QStringLiteral("1") : (l.discountFollows ? QStringLiteral("2") : QStringLiteral("0")));
        AddEntry(x, QStringLiteral("ZZSTSGL"), QString());
        AddEntry(x, QStringLiteral("XMMC"), l.name);
        if (l.discount) {
            AddEntry(x, QStringLiteral("XMJE"), money(l.amountExTax));
            AddEntry(x, QStringLiteral("SL"), l.rateText);
            AddEntry(x, QStringLiteral("SE"), money(l.tax));
            AddEntry(x, QStringLiteral("GGXH"), QString());
            AddEntry(x, QStringLiteral("DW"), QString());
            AddEntry(x, QStringLiteral("XMSL"), QString());
            AddEntry(x, QStringLiteral("XMDJ"), QString());
        } else {
            AddEntry(x, QStringLiteral("GGXH"), l.ggxh);
            AddEntry(x, QStringLiteral("DW"), l.unit);
            AddEntry(x, QStringLiteral("XMSL"), l.quantityText);
            AddEntry(x, QStringLiteral("XMDJ"), l.unitPriceText);
            AddEntry(x, QStringLiteral("XMJE"), money(l.amountExTax));
            AddEntry(x, QStringLiteral("SL"), l.rateText);
            AddEntry(x, QStringLiteral("SE"), money(l.tax));
        }
        AddEntry(x, QStringLiteral("SPBM"), l.codeText);
        AddEntry(x, QStringLiteral("ZXBM"), QString());
        AddEntry(x, QStringLiteral("KCE"), QStringLiteral("0"));
        AddEntry(x, QStringLiteral("LSLBS"), l.exemptMark);
        AddEntry(x, QStringLiteral("YHZCBS"), QStringLiteral("0"));
    }

    void closeInvoice(bool withRateNote) override
    {
        completeHeader(withRateNote);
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
        completeHeader(true);
        if (m_st.invoiceNo > 1)
            m_st.outputFileName = numberedFileName(m_st.chosenFileName, m_st.invoiceNo);
        if (m_st.saveAllowed)
            write();
    }

private:
    void completeHeader(bool withRateNote)
    {
        m_lines->setAttribute(QStringLiteral("size"), QString::number(m_st.lineNo - 1));
        AddEntry(m_header, QStringLiteral("JSHJ"), money(m_st.invoiceAmountExTax + m_st.invoiceTaxTotal));
        AddEntry(m_header, QStringLiteral("HJJE"), money(m_st.invoiceAmountExTax));
        AddEntry(m_header, QStringLiteral("HJSE"), money(m_st.invoiceTaxTotal));
        if (withRateNote)
            AddEntry(m_header, QStringLiteral("SLSM_3"), m_st.rateNote);
    }

    void write()
    {
        saveXmlFile(m_st.outputFileName, *m_root);
        m_st.filesWritten.append(m_st.outputFileName);
    }

    std::unique_ptr<XmlNode> m_root;
    XmlNode *m_header = nullptr;
    XmlNode *m_lines = nullptr;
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
    const qsizetype slash = std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const QString folder = chosen.left(slash + 1);
    QString name = chosen.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QLatin1Char('_') + FormatSeq4(n) + QStringLiteral(".xml");
}

} // namespace qm

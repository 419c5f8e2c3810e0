// The electronic invoice-import files: one file per invoice, numbered
// names, the line maximum, totals and the rate note.

#include "exportfixture.h"
#include "invoicefiles/exportkpwj.h"
#include "invoicefiles/numhelpers.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qm;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kHeader = QStringLiteral("business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_FPT/");
const QString kLines = QStringLiteral("business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_XMXXS");


QList<ExportRow> plainRows(int n)
{
    QList<ExportRow> rows;
    for (int i = 1; i <= n; ++i)
        rows << exportRow(QStringLiteral("商品%1").arg(i), QStringLiteral("1"), QStringLiteral("100"), 100);
    return rows;
}

// One electronic file in short: header values by name, the lines'
// attribute text and one text per line "FPHXZ|XMMC|XMSL|XMDJ|XMJE|SL|SE|LSLBS".
struct EFile {
    QMap<QString, QString> header;
    bool hasRateNote = false;
    QString linesAttributes;
    QStringList lines;
};

EFile readEFile(const QString &path)
{
    EFile f;
    QMap<QString, QString> line;
    const QStringList order = {"FPHXZ", "XMMC", "XMSL", "XMDJ", "XMJE", "SL", "SE", "LSLBS"};
    auto flush = [&] {
        if (line.isEmpty())
            return;
        QStringList parts;
        for (const QString &k : order)
            parts << line.value(k);
        f.lines << parts.join(QLatin1Char('|'));
        line.clear();
    };
    for (const XmlElementText &e : readXmlElements(path)) {
        if (e.path.startsWith(kHeader)) {
            const QString name = e.path.mid(kHeader.size());
            f.header.insert(name, e.text);
            if (name == QLatin1String("SLSM_3"))
                f.hasRateNote = true;
        } else if (e.path == kLines) {
            f.linesAttributes = e.attributes;
        } else if (e.path == kLines + QStringLiteral("/COMMON_FPKJ_XMXX")) {
            flush();
        } else if (e.path.startsWith(kLines + QStringLiteral("/COMMON_FPKJ_XMXX/"))) {
            line.insert(e.path.section(QLatin1Char('/'), -1), e.text);
        }
    }
    flush();
    return f;
}

QStringList xmlFiles(const ExportFixture &f)
{
    return QDir(f.dir.path()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

} // namespace

class TestExportElectronic : public QObject {
    Q_OBJECT
private slots:
    // One invoice: the chosen file itself, element by element.
    void singleInvoiceFile()
    {
        ExportFixture f;
        ExportRow mouse = exportRow(QStringLiteral("鼠标"), QStringLiteral("2"), QStringLiteral("113"), 226,
                              QStringLiteral("0.13"), QStringLiteral("11.30"));
        mouse.ggxh = QStringLiteral("M-100");
        mouse.unit = QStringLiteral("个");
        ExportRow book = exportRow(QStringLiteral("图书"), QStringLiteral("3"), QStringLiteral("10"), 30, QStringLiteral("0"));
        book.code = QStringLiteral("106010101");
        ExportRow service = exportRow(QStringLiteral("服务费"), QString(), QString(), 106, QStringLiteral("0.06"));
        service.code = QStringLiteral("304");
        f.setRows({mouse, book, service});
        f.in.remarksLines = {QStringLiteral("合同号 HT-001"), QStringLiteral("第二行")};
        const QString file = f.path(QStringLiteral("清单.xml"));
        const ExportResult r = f.run(ElectronicInvoice, file);
        QVERIFY(r.completed);
        QCOMPARE(r.filesWritten, QStringList{file});
        QCOMPARE(xmlFiles(f), QStringList{QStringLiteral("清单.xml")});

        const QString expected = QStringLiteral(
            "<?xml version=\"1.0\"?>"
            "<business id=\"FPKJ\" comment=\"发票开具\" version=\"2.0\">"
            "<REQUEST_COMMON_FPKJ class=\"REQUEST_COMMON_FPKJ\"><COMMON_FPKJ_FPT class=\"COMMON_FPKJ_FPT\">"
            "<FPQQLSH>01141530221</FPQQLSH><KPLX>0</KPLX><BMB_BBH>42.0</BMB_BBH>"
            "<XSF_NSRSBH>91320100MA1XXXXX0X</XSF_NSRSBH><XSF_MC>南京示例商贸有限公司</XSF_MC>"
            "<XSF_DZDH>南京市玄武区示例路1号 025-12345678</XSF_DZDH><XSF_YHZH>中国银行南京分行 1234567890</XSF_YHZH>"
            "<GMF_NSRSBH>91310000MA1YYYYY1Y</GMF_NSRSBH><GMF_MC>上海示例科技有限公司</GMF_MC>"
            "<GMF_DZDH>上海市浦东新区示例大道8号 021-87654321</GMF_DZDH><GMF_YHZH>工商银行上海分行 9876543210</GMF_YHZH>"
            "<KPR>张开票</KPR><SKR>王收款</SKR><FHR>李复核</FHR><YFP_DM/><YFP_HM/><HSBZ>0</HSBZ>"
            "<BZ>合同号 HT-001&#13;\n第二行</BZ><SGBZ/>"
            "<JSHJ>350.70</JSHJ><HJJE>320.00</HJJE><HJSE>30.70</HJSE><SLSM_3>4</SLSM_3>"
            "</COMMON_FPKJ_FPT>"
            "<COMMON_FPKJ_XMXXS class=\"COMMON_FPKJ_XMXX\" size=\"4\">"
            "<COMMON_FPKJ_XMXX><FPHXZ>2</FPHXZ><ZZSTSGL/><XMMC>鼠标</XMMC><GGXH>M-100</GGXH><DW>个</DW>"
            "<XMSL>2</XMSL><XMDJ>100</XMDJ><XMJE>200.00</XMJE><SL>0.13</SL><SE>26.00</SE>"
            "<SPBM>1090511000000000000</SPBM><ZXBM/><KCE>0</KCE><LSLBS/><YHZCBS>0</YHZCBS></COMMON_FPKJ_XMXX>"
            "<COMMON_FPKJ_XMXX><FPHXZ>1</FPHXZ><ZZSTSGL/><XMMC>鼠标</XMMC><XMJE>-10.00</XMJE><SL>0.13</SL>"
            "<SE>-1.30</SE><GGXH/><DW/><XMSL/><XMDJ/>"
            "<SPBM>1090511000000000000</SPBM><ZXBM/><KCE>0</KCE><LSLBS/><YHZCBS>0</YHZCBS></COMMON_FPKJ_XMXX>"
            "<COMMON_FPKJ_XMXX><FPHXZ>0</FPHXZ><ZZSTSGL/><XMMC>图书</XMMC><GGXH/><DW/>"
            "<XMSL>3</XMSL><XMDJ>10</XMDJ><XMJE>30.00</XMJE><SL>0</SL><SE>0.00</SE>"
            "<SPBM>1060101010000000000</SPBM><ZXBM/><KCE>0</KCE><LSLBS>1</LSLBS><YHZCBS>0</YHZCBS></COMMON_FPKJ_XMXX>"
            "<COMMON_FPKJ_XMXX><FPHXZ>0</FPHXZ><ZZSTSGL/><XMMC>服务费</XMMC><GGXH/><DW/>"
            "<XMSL/><XMDJ/><XMJE>100.00</XMJE><SL>0.06</SL><SE>6.00</SE>"
            "<SPBM>3040000000000000000</SPBM><ZXBM/><KCE>0</KCE><LSLBS/><YHZCBS>0</YHZCBS></COMMON_FPKJ_XMXX>"
            "</COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ></business>");
        const QString diff = compareXmlFile(file, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        QCOMPARE(f.prompts.transcript(),
                 QStringList{QStringLiteral("information: ") + file + kCrLf + QStringLiteral("开票文件生成成功！") + kCrLf + kCrLf
                             + QStringLiteral("请在开票软件中导入该.xml文件并开具发票。")});
        QCOMPARE(f.buyerSaves, 1);
    }

    // A row cut in two: both numbered files element by element, the
    // chosen file not written.
    void splitFilesElementByElement()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("10"), QStringLiteral("113"), 1130)});
        f.setup.method_ZDFP = 2;
        f.setup.ZDFP_ZDCF_SLZS = false;
        f.in.limitIndex = 0;
        f.in.limitText = QStringLiteral(" 一千 ");
        f.in.totalExTaxText = QStringLiteral("1000.00");
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(f.run(ElectronicInvoice, file, {Answer::Yes}).completed);
        QCOMPARE(xmlFiles(f), (QStringList{"list_0001.xml", "list_0002.xml"}));
        auto document = [](int n, const QString &totals, const QString &qty, const QString &je, const QString &se) {
            return QStringLiteral(
                       "<?xml version=\"1.0\"?>"
                       "<business id=\"FPKJ\" comment=\"发票开具\" version=\"2.0\">"
                       "<REQUEST_COMMON_FPKJ class=\"REQUEST_COMMON_FPKJ\"><COMMON_FPKJ_FPT class=\"COMMON_FPKJ_FPT\">"
                       "<FPQQLSH>0114153022%1</FPQQLSH><KPLX>0</KPLX><BMB_BBH>42.0</BMB_BBH>"
                       "<XSF_NSRSBH>91320100MA1XXXXX0X</XSF_NSRSBH><XSF_MC>南京示例商贸有限公司</XSF_MC>"
                       "<XSF_DZDH>南京市玄武区示例路1号 025-12345678</XSF_DZDH><XSF_YHZH>中国银行南京分行 1234567890</XSF_YHZH>"
                       "<GMF_NSRSBH>91310000MA1YYYYY1Y</GMF_NSRSBH><GMF_MC>上海示例科技有限公司</GMF_MC>"
                       "<GMF_DZDH>上海市浦东新区示例大道8号 021-87654321</GMF_DZDH><GMF_YHZH>工商银行上海分行 9876543210</GMF_YHZH>"
                       "<KPR>张开票</KPR><SKR>王收款</SKR><FHR>李复核</FHR><YFP_DM/><YFP_HM/><HSBZ>0</HSBZ>"
                       "<BZ/><SGBZ/>%2<SLSM_3>4</SLSM_3>"
                       "</COMMON_FPKJ_FPT>"
                       "<COMMON_FPKJ_XMXXS class=\"COMMON_FPKJ_XMXX\" size=\"1\">"
                       "<COMMON_FPKJ_XMXX><FPHXZ>0</FPHXZ><ZZSTSGL/><XMMC>鼠标</XMMC><GGXH/><DW/>"
                       "<XMSL>%3</XMSL><XMDJ>100</XMDJ><XMJE>%4</XMJE><SL>0.13</SL><SE>%5</SE>"
                       "<SPBM>1090511000000000000</SPBM><ZXBM/><KCE>0</KCE><LSLBS/><YHZCBS>0</YHZCBS></COMMON_FPKJ_XMXX>"
                       "</COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ></business>")
                .arg(QString::number(n), totals, qty, je, se);
        };
        QString diff = compareXmlFile(f.path(QStringLiteral("list_0001.xml")),
                                      document(1, QStringLiteral("<JSHJ>1129.99</JSHJ><HJJE>999.99</HJJE><HJSE>130.00</HJSE>"),
                                               QStringLiteral("9.9999"), QStringLiteral("999.99"), QStringLiteral("130.00")));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = compareXmlFile(f.path(QStringLiteral("list_0002.xml")),
                              document(2, QStringLiteral("<JSHJ>0.01</JSHJ><HJJE>0.01</HJJE><HJSE>0.00</HJSE>"),
                                       QStringLiteral("0.0001"), QStringLiteral("0.01"), QStringLiteral("0.00")));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Max_Line 8, 20 plain rows: three numbered files; the chosen one untouched.
    void lineMaximum()
    {
        ExportFixture f;
        f.setRows(plainRows(20));
        f.setup.Max_Line = 8;
        f.in.listIncludesTax = false;
        const QString file = f.path(QStringLiteral("list.xml"));
        {
            QFile chosen(file);
            QVERIFY(chosen.open(QIODevice::WriteOnly));
            chosen.write("chosen before");
            QFile stale(f.path(QStringLiteral("list_0002.xml")));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale");
        }
        const ExportResult r = f.run(ElectronicInvoice, file);
        QVERIFY(r.completed);
        QCOMPARE(r.invoices, 3);
        QCOMPARE(xmlFiles(f), (QStringList{"list.xml", "list_0001.xml", "list_0002.xml", "list_0003.xml"}));
        QFile chosen(file);
        QVERIFY(chosen.open(QIODevice::ReadOnly));
        QCOMPARE(chosen.readAll(), QByteArray("chosen before"));
        const QList<int> sizes = {8, 8, 4};
        for (int n = 1; n <= 3; ++n) {
            const EFile e = readEFile(f.path(QStringLiteral("list_%1.xml").arg(FormatSeq4(n))));
            QCOMPARE(e.linesAttributes, QStringLiteral("class=COMMON_FPKJ_XMXX;size=%1").arg(sizes[n - 1]));
            QCOMPARE(e.lines.size(), sizes[n - 1]);
            QCOMPARE(e.header.value("FPQQLSH"), QStringLiteral("0114153022%1").arg(n));
            QCOMPARE(e.header.value("HJJE"), QStringLiteral("%1.00").arg(sizes[n - 1] * 100));
            QCOMPARE(e.header.value("SLSM_3"), QStringLiteral("4"));
        }
        const QString summary = QStringLiteral("共生成了3个文件，每个文件包含一张发票：") + kCrLf + QStringLiteral("第1张发票保存在文件【")
            + f.path(QStringLiteral("list_0001.xml")) + QStringLiteral("】中，包含8行商品信息，金额为800元。") + kCrLf
            + QStringLiteral("第2张发票保存在文件【") + f.path(QStringLiteral("list_0002.xml"))
            + QStringLiteral("】中，包含8行商品信息，金额为800元。") + kCrLf + QStringLiteral("第3张发票保存在文件【")
            + f.path(QStringLiteral("list_0003.xml")) + QStringLiteral("】中，包含4行商品信息，金额为400元。") + kCrLf + kCrLf
            + QStringLiteral("请在开票软件中依次导入这些.xml文件并开具发票。");
        QCOMPARE(f.prompts.transcript(), QStringList{QStringLiteral("information: ") + summary});
        QCOMPARE(f.xmlFileName, file);
    }

    // A maximum below 1 (only a hand-edited settings file holds one) gives
    // one row per invoice and no empty invoice file.
    void maximumBelowOne()
    {
        ExportFixture f;
        f.setRows(plainRows(2));
        f.setup.Max_Line = 0;
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(f.run(ElectronicInvoice, file).completed);
        QCOMPARE(xmlFiles(f), (QStringList{"list_0001.xml", "list_0002.xml"}));
        QCOMPARE(readEFile(f.path(QStringLiteral("list_0001.xml"))).lines.size(), 1);
        QCOMPARE(readEFile(f.path(QStringLiteral("list_0002.xml"))).lines.size(), 1);
    }

    // A discount line stays with its goods line past the maximum.
    void discountLineStaysWithItsGoodsLine()
    {
        ExportFixture f;
        QList<ExportRow> rows = plainRows(9);
        rows[7].discount = QStringLiteral("10");
        f.setRows(rows);
        f.setup.Max_Line = 8;
        f.in.listIncludesTax = false;
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(f.run(ElectronicInvoice, file).completed);
        const EFile first = readEFile(f.path(QStringLiteral("list_0001.xml")));
        QCOMPARE(first.lines.size(), 9);
        QCOMPARE(first.linesAttributes, QStringLiteral("class=COMMON_FPKJ_XMXX;size=9"));
        QCOMPARE(first.lines[7], QStringLiteral("2|商品8|1|100|100.00|0.13|13.00|"));
        QCOMPARE(first.lines[8], QStringLiteral("1|商品8|||-10.00|0.13|-1.30|"));
        QCOMPARE(first.header.value("HJJE"), QStringLiteral("790.00"));
        QCOMPARE(first.header.value("HJSE"), QStringLiteral("102.70"));
        QCOMPARE(first.header.value("JSHJ"), QStringLiteral("892.70"));
        const EFile second = readEFile(f.path(QStringLiteral("list_0002.xml")));
        QCOMPARE(second.lines, QStringList{QStringLiteral("0|商品9|1|100|100.00|0.13|13.00|")});
    }

    void rateNote_data()
    {
        QTest::addColumn<int>("method");       // 0: closes only at the line maximum
        QTest::addColumn<QList<bool>>("noted"); // SLSM_3 present, per file
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("line maximum") << 0 << QList<bool>{true, true, true} << QStringList{"4", "3", "3"};
        QTest::newRow("method 1") << 1 << QList<bool>{false, false, true} << QStringList{"", "", "3"};
    }
    void rateNote()
    {
        QFETCH(int, method);
        QFETCH(QList<bool>, noted);
        QFETCH(QStringList, notes);
        ExportFixture f;
        // Six rows, two to an invoice; the third (first of the second
        // invoice) at 0.03. Closed by the line maximum, or by method 1 at
        // the limit 999.99 with rows of 500 and 400.
        QList<ExportRow> rows;
        for (int i = 1; i <= 6; ++i) {
            const int amount = method == 0 ? 600 : (i % 2 ? 500 : 400);
            rows << exportRow(QStringLiteral("商品%1").arg(i), QStringLiteral("1"), QString::number(amount), amount,
                        i == 3 ? QStringLiteral("0.03") : QStringLiteral("0.13"));
        }
        f.setRows(rows);
        f.in.listIncludesTax = false;
        if (method == 0) {
            f.setup.Max_Line = 2;
        } else {
            f.setup.method_ZDFP = method;
            f.in.limitIndex = 0;
            f.in.limitText = QStringLiteral(" 一千 ");
            f.in.totalExTaxText = QStringLiteral("2700.00");
        }
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(f.run(ElectronicInvoice, file, {Answer::Yes}).completed);
        for (int n = 1; n <= 3; ++n) {
            const EFile e = readEFile(f.path(QStringLiteral("list_%1.xml").arg(FormatSeq4(n))));
            QCOMPARE(e.lines.size(), 2);
            QCOMPARE(e.hasRateNote, noted[n - 1]);
            QCOMPARE(e.header.value("SLSM_3"), notes[n - 1]);
        }
    }

    // Amounts and quantity texts the electronic format writes its own way.
    void lines_data()
    {
        QTest::addColumn<QList<ExportRow>>("rows");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("wholeQuantities");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QList<QStringList>>("files"); // lines per file; one file: the chosen one

        QTest::newRow("price that does not divide")
            << QList<ExportRow>{exportRow("螺丝", "3", "0.33", 1.00)} << false << 1 << true << "1.00"
            << QList<QStringList>{{"0|螺丝|3|0.333333333333333333|1.00|0.13|0.13|"}};
        QTest::newRow("method 2 whole quantities")
            << QList<ExportRow>{exportRow("鼠标", "5", "300", 1500)} << false << 2 << true << "1500.00"
            << QList<QStringList>{{"0|鼠标|3|300|900.00|0.13|117.00|"}, {"0|鼠标|2|300|600.00|0.13|78.00|"}};
        QTest::newRow("method 2 fractional quantities")
            << QList<ExportRow>{exportRow("鼠标", "10", "113", 1130)} << true << 2 << false << "1000.00"
            << QList<QStringList>{{"0|鼠标|9.9999|100|999.99|0.13|130.00|"}, {"0|鼠标|0.0001|100|0.01|0.13|0.00|"}};
        QTest::newRow("method 2 row in three parts")
            << QList<ExportRow>{exportRow("鼠标", "7", "300", 2100, "0.13", "100")} << false << 2 << true << "2000.00"
            << QList<QStringList>{{"2|鼠标|3|300|900.00|0.13|117.00|", "1|鼠标|||-100.00|0.13|-13.00|"},
                                  {"0|鼠标|3|300|900.00|0.13|117.00|"},
                                  {"0|鼠标|1|300|300.00|0.13|39.00|"}};
        // Ten decimals for the first part, eight for the later ones.
        QTest::newRow("method 2 fractional, part decimals")
            << QList<ExportRow>{exportRow("螺母", "400", "7", 2800)} << false << 2 << false << "2800.00"
            << QList<QStringList>{{"0|螺母|142.8557142857|7|999.99|0.13|130.00|"},
                                  {"0|螺母|142.85571429|7|999.99|0.13|130.00|"},
                                  {"0|螺母|114.2885714243|7|800.02|0.13|104.00|"}};
        QTest::newRow("method 2 fractional, three parts")
            << QList<ExportRow>{exportRow("鼠标", "20", "113", 2260)} << true << 2 << false << "2000.00"
            << QList<QStringList>{{"0|鼠标|9.9999|100|999.99|0.13|130.00|"},
                                  {"0|鼠标|9.9999|100|999.99|0.13|130.00|"},
                                  {"0|鼠标|0.0002|100|0.02|0.13|0.00|"}};
    }
    void lines()
    {
        QFETCH(QList<ExportRow>, rows);
        QFETCH(bool, inclusive);
        QFETCH(int, method);
        QFETCH(bool, wholeQuantities);
        QFETCH(QString, total);
        QFETCH(QList<QStringList>, files);
        ExportFixture f;
        f.setRows(rows);
        f.in.listIncludesTax = inclusive;
        f.setup.method_ZDFP = method;
        f.setup.ZDFP_ZDCF_SLZS = wholeQuantities;
        f.in.limitIndex = 0;
        f.in.limitText = QStringLiteral(" 一千 ");
        f.in.totalExTaxText = total;
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(f.run(ElectronicInvoice, file, {Answer::Yes}).completed);
        if (files.size() == 1) {
            QCOMPARE(readEFile(file).lines, files.first());
            return;
        }
        QCOMPARE(xmlFiles(f).size(), files.size());
        for (int n = 1; n <= files.size(); ++n)
            QCOMPARE(readEFile(f.path(QStringLiteral("list_%1.xml").arg(FormatSeq4(n)))).lines, files[n - 1]);
        QCOMPARE(f.library().size(), 1);
    }

    // A missing code in the second invoice: the first file stays, nothing else.
    void missingCodeAfterAClose()
    {
        ExportFixture f;
        QList<ExportRow> rows = plainRows(16);
        rows[14].code.clear();
        f.setRows(rows);
        f.setup.Max_Line = 8;
        f.in.listIncludesTax = false;
        const QString file = f.path(QStringLiteral("list.xml"));
        const ExportResult r = f.run(ElectronicInvoice, file);
        QVERIFY(!r.completed);
        QCOMPARE(xmlFiles(f), QStringList{QStringLiteral("list_0001.xml")});
        QCOMPARE(readEFile(f.path(QStringLiteral("list_0001.xml"))).lines.size(), 8);
        QCOMPARE(f.prompts.transcript(),
                 QStringList{QStringLiteral("plain: 开票清单的第 15 行未填写【税收分类编码】,无法生成开票文件！")});
        QCOMPARE(f.libraryCount(), 14);
        QCOMPARE(f.buyerSaves, 0);
    }

    // A split refused in the second invoice keeps the first file only.
    void refusalAfterAClose()
    {
        ExportFixture f;
        f.setRows({exportRow("鼠标", "3", "300", 900), exportRow("键盘", "1", "200", 200), exportRow("屏", "2", "1500", 3000)});
        f.in.listIncludesTax = false;
        f.setup.method_ZDFP = 2;
        f.in.limitIndex = 0;
        f.in.limitText = QStringLiteral(" 一千 ");
        f.in.totalExTaxText = QStringLiteral("4100.00");
        const QString file = f.path(QStringLiteral("list.xml"));
        QVERIFY(!f.run(ElectronicInvoice, file, {Answer::Yes}).completed);
        QCOMPARE(xmlFiles(f), QStringList{QStringLiteral("list_0001.xml")});
        QCOMPARE(f.prompts.shown.last().kind, MsgKind::Plain);
    }

    void blankFirstRow()
    {
        ExportFixture f;
        QList<ExportRow> rows = plainRows(3);
        rows[0].name = QStringLiteral(" ");
        f.setRows(rows);
        const QString file = f.path(QStringLiteral("list.xml"));
        const ExportResult r = f.run(ElectronicInvoice, file);
        QVERIFY(r.completed);
        const EFile e = readEFile(file);
        QVERIFY(e.lines.isEmpty());
        QCOMPARE(e.linesAttributes, QStringLiteral("class=COMMON_FPKJ_XMXX;size=0"));
        QCOMPARE(e.header.value("JSHJ"), QStringLiteral("0.00"));
        QCOMPARE(e.header.value("HJJE"), QStringLiteral("0.00"));
        QCOMPARE(e.header.value("HJSE"), QStringLiteral("0.00"));
        QCOMPARE(e.header.value("SLSM_3"), QStringLiteral("4"));
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.buyerSaves, 1);
    }
};

QTEST_MAIN(TestExportElectronic)
#include "tst_export_electronic.moc"

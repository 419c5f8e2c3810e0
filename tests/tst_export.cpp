// The export frame, the line amounts and splitting, the paper file and the
// goods-library learning.

#include "exportfixture.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"
#include "invoicefiles/exportkpwj.h"
#include "invoicefiles/invoicewriters.h"
#include "invoicefiles/xmltree.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <limits>

using namespace qm;

Q_DECLARE_METATYPE(QList<qm::ExportRow>)

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The lines of a paper file, one text per Sph: "Fp/Xh|Spmc|Sl|Dj|Je|Slv|Se|Lslbz".
QStringList paperLines(const QString &file)
{
    QStringList out;
    int fp = 0;
    QMap<QString, QString> sph;
    const QStringList order = {QStringLiteral("Xh"), QStringLiteral("Spmc"), QStringLiteral("Sl"),
                               QStringLiteral("Dj"), QStringLiteral("Je"),   QStringLiteral("Slv"),
                               QStringLiteral("Se"), QStringLiteral("Lslbz")};
    auto flush = [&] {
        if (sph.isEmpty())
            return;
        QStringList parts;
        for (const QString &k : order)
            parts << sph.value(k);
        out << QString::number(fp) + QLatin1Char('/') + parts.join(QLatin1Char('|'));
        sph.clear();
    };
    for (const XmlElementText &e : readXmlElements(file)) {
        if (e.path == QLatin1String("Kp/Fpxx/Fpsj/Fp")) {
            flush();
            ++fp;
        } else if (e.path == QLatin1String("Kp/Fpxx/Fpsj/Fp/Spxx/Sph")) {
            flush();
        } else if (e.path.startsWith(QLatin1String("Kp/Fpxx/Fpsj/Fp/Spxx/Sph/"))) {
            sph.insert(e.path.section(QLatin1Char('/'), -1), e.text);
        }
    }
    flush();
    return out;
}


} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ checks

    void preconditions_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("kpr");
        QTest::addColumn<QString>("sellerName");
        QTest::addColumn<QString>("taxNo");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString table = QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！");
        const QString buyer = QStringLiteral("请填写完整购货单位的名称！") + kCrLf
            + QStringLiteral("如开具专用发票，请填写完整购货单位的名称和纳税人识别号！");
        const QString seller = QStringLiteral("请在【更多设置】中填写正确的销售方名称、税号、地址电话、开票人等信息！");
        // Every check fails at once: the table comes first, then the buyer.
        QTest::newRow("all missing") << false << " " << "" << "" << "" << "" << table;
        QTest::newRow("buyer and seller") << true << " \t" << "" << "" << "" << "" << buyer;
        QTest::newRow("no drawer") << true << "买方" << " " << "卖方" << "913" << "地址" << seller;
        QTest::newRow("placeholder name") << true << "买方" << "张" << " 销售方名称 " << "913" << "地址" << seller;
        QTest::newRow("no seller name") << true << "买方" << "张" << "" << "913" << "地址" << seller;
        QTest::newRow("no tax number") << true << "买方" << "张" << "卖方" << "  " << "地址" << seller;
        QTest::newRow("no address") << true << "买方" << "张" << "卖方" << "913" << "" << seller;
    }
    void preconditions()
    {
        QFETCH(bool, rows);
        QFETCH(QString, buyer);
        QFETCH(QString, kpr);
        QFETCH(QString, sellerName);
        QFETCH(QString, taxNo);
        QFETCH(QString, address);
        QFETCH(QString, message);
        ExportFixture f;
        if (rows)
            f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113)});
        f.in.buyerName = buyer;
        f.setup.KPR = kpr;
        f.setup.XSF_MC = sellerName;
        f.setup.XSF_NSRSBH = taxNo;
        f.setup.XSF_DZDH = address;
        const ExportResult r = f.run(PaperInvoice, f.path(QStringLiteral("out.xml")));
        QVERIFY(!r.completed);
        QCOMPARE(f.prompts.transcript(), QStringList{QStringLiteral("error: ") + message});
        QVERIFY(f.prompts.dialogs.isEmpty());
        QVERIFY(f.xmlFileName.isEmpty());
        QCOMPARE(f.buyerSaves, 0);
    }

    void saveDialog_data()
    {
        QTest::addColumn<QString>("readFile");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("workbook beside") << QStringLiteral("清单.xlsx") << true << QStringLiteral("清单.xml");
        QTest::newRow("folder gone") << QStringLiteral("gone/清单.xls") << false << QStringLiteral("清单.xml");
        QTest::newRow("no workbook") << QString() << false << QString();
    }
    void saveDialog()
    {
        QFETCH(QString, readFile);
        QFETCH(bool, folderExists);
        QFETCH(QString, proposed);
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113)});
        f.in.exportDir = QStringLiteral("/exports");
        f.in.readFileName = readFile.isEmpty() ? QString() : f.path(readFile);
        f.xmlFileName = QStringLiteral("previous.xml");
        const ExportResult r = f.run(PaperInvoice, QString()); // cancelled
        QVERIFY(!r.completed);
        QCOMPARE(f.prompts.dialogs.size(), 1);
        const FileDialog &d = f.prompts.dialogs.first().dialog;
        QCOMPARE(d.kind, FileDialog::Save);
        QCOMPARE(d.title, QStringLiteral("生成开票文件（xml格式）"));
        QCOMPARE(d.filter, QStringLiteral("XML发票文件(*.xml)|*.xml"));
        QVERIFY(d.overwritePrompt);
        QCOMPARE(d.initialDir, folderExists ? f.dir.path() : QStringLiteral("/exports"));
        QCOMPARE(d.fileName, proposed);
        // Cancel: nothing said, nothing changed.
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(f.xmlFileName, QStringLiteral("previous.xml"));
        QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*.xml")}).isEmpty());
    }

    void splitOffer_data()
    {
        QTest::addColumn<int>("limitIndex");
        QTest::addColumn<QString>("limitText");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("offered");
        QTest::newRow("equal to the limit") << 0 << " 一千 " << "999.99" << false;
        QTest::newRow("a cent above") << 0 << " 一千 " << "1000.00" << true;
        QTest::newRow("entry 2 equal") << 2 << " 十万" << "99999.99" << false;
        QTest::newRow("entry 2 above") << 2 << " 十万" << "100000.00" << true;
        QTest::newRow("entry 5 above") << 5 << " 一亿" << "100000000.00" << true;
        QTest::newRow("no entry, zero total") << -1 << "" << "0.00" << false;
        QTest::newRow("no entry, a cent") << -1 << "" << "0.01" << true;
    }
    void splitOffer()
    {
        QFETCH(int, limitIndex);
        QFETCH(QString, limitText);
        QFETCH(QString, total);
        QFETCH(bool, offered);
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QString(), QString(), 0.01)});
        f.in.limitIndex = limitIndex;
        f.in.limitText = limitText;
        f.in.totalExTaxText = total;
        f.run(PaperInvoice, f.path(QStringLiteral("out.xml")), {Answer::No});
        const QString question = QStringLiteral("该销货清单的不含税金额合计【") + total + QStringLiteral("】大于开票限额【")
            + limitText + QStringLiteral("】，请问是否自动分成多张发票？");
        QCOMPARE(!f.prompts.shown.isEmpty() && f.prompts.shown.first().text == question, offered);
        if (offered)
            QCOMPARE(f.prompts.shown.first().buttons, Buttons::YesNo);
    }

    void badTotalText()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QString(), QString(), 1)});
        f.in.totalExTaxText = QStringLiteral("abc");
        try {
            f.run(PaperInvoice, f.path(QStringLiteral("out.xml")));
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
        }
        QCOMPARE(f.xmlFileName, f.path(QStringLiteral("out.xml")));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("out.xml"))));
    }

    // A number cell without a finite value is refused before anything is
    // asked or written: every amount after it would be INF or NAN.
    void nonFiniteCell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("item");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("amount INF, paper") << int(PaperInvoice) << int(ItemAmount) << QVariant(inf)
                                           << "第2行的金额【INF】不是有效的数字，无法生成开票文件！";
        QTest::newRow("amount NAN, electronic") << int(ElectronicInvoice) << int(ItemAmount)
                                                << QVariant(std::numeric_limits<double>::quiet_NaN())
                                                << "第2行的金额【NAN】不是有效的数字，无法生成开票文件！";
        QTest::newRow("price -INF") << int(PaperInvoice) << int(ItemPrice) << QVariant(QStringLiteral("-INF"))
                                    << "第2行的单价【-INF】不是有效的数字，无法生成开票文件！";
        QTest::newRow("rate NAN") << int(ElectronicInvoice) << int(ItemRate) << QVariant(QStringLiteral("nan"))
                                  << "第2行的税率【nan】不是有效的数字，无法生成开票文件！";
        QTest::newRow("discount INF") << int(PaperInvoice) << int(ItemDiscount) << QVariant(inf)
                                      << "第2行的折扣金额【INF】不是有效的数字，无法生成开票文件！";
    }
    void nonFiniteCell()
    {
        QFETCH(int, kind);
        QFETCH(int, item);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113),
                   exportRow(QStringLiteral("键盘"), QStringLiteral("2"), QStringLiteral("10"), 20)});
        f.table.setValue(1, item, value);
        const ExportResult r = f.run(kind, f.path(QStringLiteral("out.xml")));
        QVERIFY(!r.completed);
        QCOMPARE(f.prompts.transcript(), QStringList{QStringLiteral("error: ") + message});
        QVERIFY(f.prompts.dialogs.isEmpty());
        QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*.xml")}).isEmpty());
        QVERIFY(f.library().isEmpty());
    }

    void remarks_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three lines") << "a\nb\nc" << "a\r\nb\r\nc";
        QTest::newRow("final line break") << "a\nb\n" << "a\r\nb";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("300 characters") << QString(150, QChar(0x5907)) + QLatin1Char('\n') + QString(148, QLatin1Char('x'))
                                        << (QString(150, QChar(0x5907)) + kCrLf + QString(148, QLatin1Char('x'))).left(240);
    }
    void remarks()
    {
        QFETCH(QString, memo);
        QFETCH(QString, expected);
        QCOMPARE(remarksText(memoLines(memo)), expected);
        QVERIFY(remarksText(memoLines(memo)).size() <= 240);
    }

    // ------------------------------------------------- amounts and splits

    void amounts_data()
    {
        QTest::addColumn<QList<ExportRow>>("rows");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("wholeQuantities");
        QTest::addColumn<int>("limitIndex");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("acceptSplit");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message"); // a stop message, else empty

        const QString r13 = QStringLiteral("0.13");
        QTest::newRow("inclusive 113.00")
            << QList<ExportRow>{exportRow("鼠标", "1", "113", 113)} << true << 1 << true << 2 << "100.00" << false
            << QStringList{"1/1|鼠标|1|100|100.00|0.13|13.00|"} << "";
        QTest::newRow("exclusive 100.00")
            << QList<ExportRow>{exportRow("鼠标", "1", "100", 100)} << false << 1 << true << 2 << "100.00" << false
            << QStringList{"1/1|鼠标|1|100|100.00|0.13|13.00|"} << "";
        QTest::newRow("inclusive discount 11.30")
            << QList<ExportRow>{exportRow("鼠标", "1", "113", 113, r13, "11.30")} << true << 1 << true << 2 << "90.00"
            << false << QStringList{"1/1|鼠标|1|100|100.00|0.13|13.00|", "1/2|鼠标|||-10.00|0.13|-1.30|"} << "";
        QTest::newRow("zero and negative discounts")
            << QList<ExportRow>{exportRow("鼠标", "1", "100", 100, r13, "0"), exportRow("键盘", "1", "50", 50, r13, "-5")}
            << false << 1 << true << 2 << "150.00" << false
            << QStringList{"1/1|鼠标|1|100|100.00|0.13|13.00|", "1/2|键盘|1|50|50.00|0.13|6.50|"} << "";
        QTest::newRow("method 1 closes before the row")
            << QList<ExportRow>{exportRow("鼠标", "9", "100", 900), exportRow("键盘", "1", "100", 100)} << false << 1 << true << 0
            << "1000.00" << true << QStringList{"1/1|鼠标|9|100|900.00|0.13|117.00|", "2/1|键盘|1|100|100.00|0.13|13.00|"}
            << "";
        QTest::newRow("method 1 row above the limit")
            << QList<ExportRow>{exportRow("鼠标", "9", "100", 900), exportRow("键盘", "1", "1000", 1000)} << false << 1 << true << 0
            << "1900.00" << true << QStringList{}
            << "有一行商品的不含税金额1000元大于等于开票限额【 一千 】，无法用顺序分票法分票，必须拆分该行商品！";
        QTest::newRow("exactly the limit stays")
            << QList<ExportRow>{exportRow("鼠标", "9", "100", 900), exportRow("键盘", "1", "99.99", 99.99), exportRow("线", "1", "50", 50)}
            << false << 1 << true << 0 << "1049.99" << true
            << QStringList{"1/1|鼠标|9|100|900.00|0.13|117.00|", "1/2|键盘|1|99.99|99.99|0.13|13.00|",
                           "2/1|线|1|50|50.00|0.13|6.50|"}
            << "";
        // The limits whose binary form lies below their decimal value hold
        // a row that reaches them exactly, too.
        QTest::newRow("exactly the limit stays, 9999.99")
            << QList<ExportRow>{exportRow("鼠标", "9", "1000", 9000), exportRow("键盘", "1", "999.99", 999.99), exportRow("线", "1", "50", 50)}
            << false << 1 << true << 1 << "10049.99" << true
            << QStringList{"1/1|鼠标|9|1000|9000.00|0.13|1170.00|", "1/2|键盘|1|999.99|999.99|0.13|130.00|",
                           "2/1|线|1|50|50.00|0.13|6.50|"}
            << "";
        QTest::newRow("a row of exactly the limit, 99999999.99")
            << QList<ExportRow>{exportRow("鼠标", "1", "99999999.99", 99999999.99), exportRow("线", "1", "50", 50)}
            << false << 1 << true << 5 << "100000049.99" << true
            << QStringList{"1/1|鼠标|1|99999999.99|99999999.99|0.13|13000000.00|", "2/1|线|1|50|50.00|0.13|6.50|"}
            << "";
        QTest::newRow("split declined")
            << QList<ExportRow>{exportRow("鼠标", "9", "100", 900), exportRow("键盘", "2", "100", 200)} << false << 1 << true << 0
            << "1100.00" << false
            << QStringList{"1/1|鼠标|9|100|900.00|0.13|117.00|", "1/2|键盘|2|100|200.00|0.13|26.00|"} << "";
        QTest::newRow("method 3 acts unsplit")
            << QList<ExportRow>{exportRow("鼠标", "9", "100", 900), exportRow("键盘", "2", "100", 200)} << false << 3 << true << 0
            << "1100.00" << true
            << QStringList{"1/1|鼠标|9|100|900.00|0.13|117.00|", "1/2|键盘|2|100|200.00|0.13|26.00|"} << "";
        QTest::newRow("method 2 whole quantities")
            << QList<ExportRow>{exportRow("鼠标", "5", "300", 1500)} << false << 2 << true << 0 << "1500.00" << true
            << QStringList{"1/1|鼠标|3|300|900.00|0.13|117.00|", "2/1|鼠标|2|300|600.00|0.13|78.00|"} << "";
        QTest::newRow("method 2 fractional quantities")
            << QList<ExportRow>{exportRow("鼠标", "10", "113", 1130)} << true << 2 << false << 0 << "1000.00" << true
            << QStringList{"1/1|鼠标|9.9999|100|999.99|0.13|130.00|", "2/1|鼠标|0.0001|100|0.01|0.13|0.00|"} << "";
        QTest::newRow("method 2 unit price above the limit")
            << QList<ExportRow>{exportRow("鼠标", "2", "1000", 2000)} << false << 2 << true << 0 << "2000.00" << true
            << QStringList{}
            << "有一行商品的不含税单价1000元大于等于开票限额【 一千 】，无法用【拆分后数量为整数】的自动拆分法实现自动分票！";
        QTest::newRow("method 2 price above the limit in a later invoice")
            << QList<ExportRow>{exportRow("鼠标", "3", "300", 900), exportRow("键盘", "1", "200", 200), exportRow("屏", "2", "1500", 3000)}
            << false << 2 << true << 0 << "4100.00" << true << QStringList{}
            << "有一行商品的不含税单价1500元大于等于开票限额【 一千 】，无法用【拆分后数量为整数】的自动拆分法实现自动分票！";
        // No room for one unit: the row moves whole to the next invoice.
        QTest::newRow("method 2 nothing fits")
            << QList<ExportRow>{exportRow("鼠标", "1", "999", 999), exportRow("键盘", "2", "300", 600)} << false << 2 << true << 0
            << "1599.00" << true
            << QStringList{"1/1|鼠标|1|999|999.00|0.13|129.87|", "2/1|键盘|2|300|600.00|0.13|78.00|"} << "";
        QTest::newRow("method 2 no limit entry")
            << QList<ExportRow>{exportRow("鼠标", "10", "113", 1130)} << true << 2 << false << -1 << "1000.00" << true
            << QStringList{} << "开票清单的第 1 行商品在新的发票中放不下任何部分（开票限额【】），无法自动分票！";
        QTest::newRow("method 2 amount-only row")
            << QList<ExportRow>{exportRow("服务费", "", "", 1500)} << false << 2 << true << 0 << "1500.00" << true
            << QStringList{"1/1|服务费|||999.99|0.13|130.00|", "2/1|服务费|||500.01|0.13|65.00|"} << "";
        QTest::newRow("method 2 discount row cut")
            << QList<ExportRow>{exportRow("鼠标", "4", "300", 1200, r13, "100")} << false << 2 << true << 0 << "1100.00" << true
            << QStringList{"1/1|鼠标|3|300|900.00|0.13|117.00|", "1/2|鼠标|||-100.00|0.13|-13.00|",
                           "2/1|鼠标|1|300|300.00|0.13|39.00|"}
            << "";
        QTest::newRow("method 2 fractional, exclusive")
            << QList<ExportRow>{exportRow("鼠标", "3", "500", 1500)} << false << 2 << false << 0 << "1500.00" << true
            << QStringList{"1/1|鼠标|1.99998|500|999.99|0.13|130.00|", "2/1|鼠标|1.00002|500|500.01|0.13|65.00|"} << "";
        // The remainder is cut again: the later part's quantity is taken to
        // ten decimals, the last part gets what is left.
        QTest::newRow("method 2 fractional, three parts")
            << QList<ExportRow>{exportRow("鼠标", "20", "113", 2260)} << true << 2 << false << 0 << "2000.00" << true
            << QStringList{"1/1|鼠标|9.9999|100|999.99|0.13|130.00|", "2/1|鼠标|9.9999|100|999.99|0.13|130.00|",
                           "3/1|鼠标|0.0002|100|0.02|0.13|0.00|"}
            << "";
        // A full invoice and a discounted row with fractional quantities: the
        // row moves on whole and its discount line follows it there.
        QTest::newRow("method 2 fractional, discounted row moves whole")
            << QList<ExportRow>{exportRow("鼠标", "1", "999.99", 999.99), exportRow("键盘", "2", "100", 200, r13, "20")}
            << false << 2 << false << 0 << "1179.99" << true
            << QStringList{"1/1|鼠标|1|999.99|999.99|0.13|130.00|", "2/1|键盘|2|100|200.00|0.13|26.00|",
                           "2/2|键盘|||-20.00|0.13|-2.60|"}
            << "";
        // Part quantities of a fractional split: eight decimals for the first
        // part, ten for the parts of the remainder, the rest for the last.
        QTest::newRow("method 2 fractional, part decimals")
            << QList<ExportRow>{exportRow("螺母", "400", "7", 2800)} << false << 2 << false << 0 << "2800.00" << true
            << QStringList{"1/1|螺母|142.85571429|7|999.99|0.13|130.00|", "2/1|螺母|142.8557142857|7|999.99|0.13|130.00|",
                           "3/1|螺母|114.2885714243|7|800.02|0.13|104.00|"}
            << "";
        // An invoice filled to the limit exactly by whole rows has no room
        // left: the next row goes whole into the next invoice, not as a line
        // of 0.00 in the full one.
        QTest::newRow("method 2 fractional, full invoice")
            << QList<ExportRow>{exportRow("鼠标", "1", "999.99", 999.99), exportRow("键盘", "2", "100", 200)}
            << false << 2 << false << 0 << "1199.99" << true
            << QStringList{"1/1|鼠标|1|999.99|999.99|0.13|130.00|", "2/1|键盘|2|100|200.00|0.13|26.00|"} << "";
        QTest::newRow("method 2 fractional, full invoice, inclusive")
            << QList<ExportRow>{exportRow("鼠标", "1", "1129.99", 1129.99), exportRow("键盘", "2", "113", 226)}
            << true << 2 << false << 0 << "1199.99" << true
            << QStringList{"1/1|鼠标|1|999.991150442477876106|999.99|0.13|130.00|", "2/1|键盘|2|100|200.00|0.13|26.00|"} << "";
        QTest::newRow("method 2 amount only, full invoice")
            << QList<ExportRow>{exportRow("鼠标", "1", "999.99", 999.99), exportRow("服务费", "", "", 200)}
            << false << 2 << true << 0 << "1199.99" << true
            << QStringList{"1/1|鼠标|1|999.99|999.99|0.13|130.00|", "2/1|服务费|||200.00|0.13|26.00|"} << "";
        // A price of 0 gives no part quantity: the first part is amount only,
        // the last carries the row's quantity with the price its amount gives.
        QTest::newRow("method 2 price 0")
            << QList<ExportRow>{exportRow("服务费", "5", "0", 1500)} << false << 2 << true << 0 << "1500.00" << true
            << QStringList{"1/1|服务费|||999.99|0.13|130.00|", "2/1|服务费|5|100.00199999999999818101|500.01|0.13|65.00|"} << "";
    }
    void amounts()
    {
        QFETCH(QList<ExportRow>, rows);
        QFETCH(bool, inclusive);
        QFETCH(int, method);
        QFETCH(bool, wholeQuantities);
        QFETCH(int, limitIndex);
        QFETCH(QString, total);
        QFETCH(bool, acceptSplit);
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        ExportFixture f;
        f.setRows(rows);
        f.in.listIncludesTax = inclusive;
        f.setup.method_ZDFP = method;
        f.setup.ZDFP_ZDCF_SLZS = wholeQuantities;
        f.in.limitIndex = limitIndex;
        f.in.limitText = QStringList{QStringLiteral(" 一千 "), QStringLiteral(" 一万"), QStringLiteral(" 十万"),
                                     QStringLiteral(" 百万"), QStringLiteral(" 千万"), QStringLiteral(" 一亿")}
                             .value(limitIndex);
        f.in.totalExTaxText = total;
        const QString file = f.path(QStringLiteral("out.xml"));
        const ExportResult r = f.run(PaperInvoice, file, {acceptSplit ? Answer::Yes : Answer::No});
        if (!message.isEmpty()) {
            QVERIFY(!r.completed);
            QCOMPARE(f.prompts.shown.last().kind, MsgKind::Plain);
            QCOMPARE(f.prompts.shown.last().text, message);
            QVERIFY(!QFile::exists(file));
            QCOMPARE(f.buyerSaves, 0);
            return;
        }
        QVERIFY(r.completed);
        QCOMPARE(paperLines(file), lines);
        QCOMPARE(f.buyerSaves, 1);
    }

    // A row that nothing of fits in the current invoice is written, not learned.
    void movedRowIsNotLearned()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("999"), 999),
                   exportRow(QStringLiteral("键盘"), QStringLiteral("2"), QStringLiteral("300"), 600),
                   exportRow(QStringLiteral("线"), QStringLiteral("1"), QStringLiteral("100"), 100)});
        f.in.listIncludesTax = false;
        f.setup.method_ZDFP = 2;
        f.in.limitIndex = 0;
        f.in.totalExTaxText = QStringLiteral("1699.00");
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml")), {Answer::Yes}).completed);
        QCOMPARE(f.library().keys(), (QStringList{QStringLiteral("线"), QStringLiteral("鼠标")}));
    }

    // A row cut into parts is learned once.
    void cutRowIsLearnedOnce()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("5"), QStringLiteral("300"), 1500)});
        f.in.listIncludesTax = false;
        f.setup.method_ZDFP = 2;
        f.in.limitIndex = 0;
        f.in.totalExTaxText = QStringLiteral("1500.00");
        QSqlQuery q(f.lib);
        q.exec(QStringLiteral("create temp table log(n)"));
        q.exec(QStringLiteral("create temp trigger t after insert on qyspbm begin insert into log values(1); end"));
        q.exec(QStringLiteral("create temp trigger u after update on qyspbm begin insert into log values(2); end"));
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml")), {Answer::Yes}).completed);
        q.exec(QStringLiteral("select count(*) from log"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // ------------------------------------------------------ paper file

    void paperFile_data()
    {
        QTest::addColumn<bool>("exemptMark");
        QTest::newRow("MsYorN on") << true;
        QTest::newRow("MsYorN off") << false;
    }
    void paperFile()
    {
        QFETCH(bool, exemptMark);
        ExportFixture f;
        ExportRow mouse = exportRow(QStringLiteral("鼠标"), QStringLiteral("2.50"), QStringLiteral("240"), 600);
        mouse.ggxh = QStringLiteral("M-100");
        mouse.unit = QStringLiteral("个");
        mouse.code = QStringLiteral("1090511");
        ExportRow keyboard = exportRow(QStringLiteral("键盘"), QStringLiteral("1"), QStringLiteral("500"), 500,
                                 QStringLiteral("0.13"), QStringLiteral("100"));
        keyboard.code = QStringLiteral("  10905110100000000000000 ");
        ExportRow book = exportRow(QStringLiteral("图书"), QStringLiteral("3"), QStringLiteral("200"), 600,
                             QStringLiteral("0"), QStringLiteral("10"));
        book.code = QStringLiteral("106010101");
        ExportRow service = exportRow(QStringLiteral("服务费"), QString(), QString(), 300, QStringLiteral("0.06"));
        service.code = QStringLiteral("304");
        f.setRows({mouse, keyboard, book, service});
        f.setup.MsYorN = exemptMark;
        f.in.listIncludesTax = false;
        f.in.limitIndex = 0;
        f.in.limitText = QStringLiteral(" 一千 ");
        f.in.totalExTaxText = QStringLiteral("1890.00");
        f.in.remarksLines = {QStringLiteral("合同号 HT-001"), QStringLiteral("雪人☃ & <交货>")};
        f.in.buyerName = QStringLiteral(" 上海示例科技有限公司 ");
        const QString file = f.path(QStringLiteral("清单.xml"));
        const ExportResult r = f.run(PaperInvoice, file, {Answer::Yes});
        QVERIFY(r.completed);
        QCOMPARE(r.invoices, 3);
        QCOMPARE(r.filesWritten, QStringList{file});

        const QString mark = exemptMark ? QStringLiteral("1") : QString();
        auto header = [&](const QString &seq) {
            return QStringLiteral("<Fp><Djh>0114153022%1</Djh><Gfmc> 上海示例科技有限公司 </Gfmc>"
                                  "<Gfsh>91310000MA1YYYYY1Y</Gfsh><Gfyhzh>工商银行上海分行 9876543210</Gfyhzh>"
                                  "<Gfdzdh>上海市浦东新区示例大道8号 021-87654321</Gfdzdh>"
                                  "<Bz>合同号 HT-001&#13;\n雪人☃ &amp; &lt;交货></Bz><Fhr>李复核</Fhr><Skr>王收款</Skr>"
                                  "<Spbmbbh>42.0</Spbmbbh><Hsbz>0</Hsbz><Spxx>")
                .arg(seq);
        };
        auto goods = [](int xh, const QString &name, const QString &ggxh, const QString &unit, const QString &sl,
                        const QString &dj, const QString &je, const QString &slv, const QString &se,
                        const QString &code, const QString &lslbz) {
            return QStringLiteral("<Sph><Xh>%1</Xh><Spmc>%2</Spmc><Ggxh>%3</Ggxh><Jldw>%4</Jldw><Sl>%5</Sl><Dj>%6</Dj>"
                                  "<Je>%7</Je><Slv>%8</Slv><Se>%9</Se><Spbm>%10</Spbm><Qyspbm/><Syyhzcbz>0</Syyhzcbz>"
                                  "<Kce>0</Kce><Lslbz>%11</Lslbz><Yhzcsm/></Sph>")
                .arg(QString::number(xh), name, ggxh, unit, sl, dj, je, slv, se)
                .arg(code, lslbz);
        };
        auto discount = [](int xh, const QString &name, const QString &je, const QString &slv, const QString &se,
                           const QString &code, const QString &lslbz) {
            return QStringLiteral("<Sph><Xh>%1</Xh><Spmc>%2</Spmc><Je>%3</Je><Slv>%4</Slv><Se>%5</Se><Jldw/><Ggxh/>"
                                  "<Sl/><Dj/><Spbm>%6</Spbm><Qyspbm/><Syyhzcbz>0</Syyhzcbz><Kce>0</Kce>"
                                  "<Lslbz>%7</Lslbz><Yhzcsm/></Sph>")
                .arg(QString::number(xh), name, je, slv, se, code, lslbz);
        };
        const QString expected =
            QStringLiteral("<?xml version=\"1.0\"?><Kp><Version>2.0</Version><Fpxx><Zsl>3</Zsl><Fpsj>") + header("0001")
            + goods(1, "鼠标", "M-100", "个", "2.50", "240", "600.00", "0.13", "78.00", "1090511000000000000", "")
            + QStringLiteral("</Spxx></Fp>") + header("0002")
            + goods(1, "键盘", "", "", "1", "500", "500.00", "0.13", "65.00", "1090511010000000000", "")
            + discount(2, "键盘", "-100.00", "0.13", "-13.00", "1090511010000000000", "")
            + goods(3, "图书", "", "", "3", "200", "600.00", "0", "0.00", "1060101010000000000", mark)
            + discount(4, "图书", "-10.00", "0", "0.00", "1060101010000000000", mark) + QStringLiteral("</Spxx></Fp>")
            + header("0003") + goods(1, "服务费", "", "", "", "", "300.00", "0.06", "18.00", "3040000000000000000", "")
            + QStringLiteral("</Spxx></Fp></Fpsj></Fpxx></Kp>");

        const QString diff = compareXmlFile(file, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The names are GBK bytes in the file.
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QStringEncoder gbk("GBK");
        const QByteArray mouseGbk = gbk.encode(QStringLiteral("鼠标"));
        QVERIFY(raw.readAll().contains(mouseGbk));

        const QString summary = QStringLiteral("共生成3张发票：") + kCrLf + QStringLiteral("第1张发票：包含1行商品信息，金额为600元。")
            + kCrLf + QStringLiteral("第2张发票：包含4行商品信息，金额为990元。") + kCrLf
            + QStringLiteral("第3张发票：包含1行商品信息，金额为300元。") + kCrLf + kCrLf + file + kCrLf
            + QStringLiteral("开票文件生成成功！") + kCrLf + kCrLf + QStringLiteral("请在开票软件中导入该.xml文件并开具发票。");
        QCOMPARE(f.prompts.transcript(),
                 (QStringList{QStringLiteral("question: 该销货清单的不含税金额合计【1890.00】大于开票限额【 一千 】，请问是否自动分成多张发票？"),
                              QStringLiteral("information: ") + summary}));
        QCOMPARE(f.buyerSaves, 1);
        QCOMPARE(f.xmlFileName, file);
    }

    // Remarks cut at 240 in the middle of a character that takes two code
    // units (the character is left out whole), and a name GBK lacks: the
    // file stays well-formed and reads back.
    void textsGbkLacks()
    {
        ExportFixture f;
        const QString emoji = QStringLiteral("\U0001F600");
        f.setRows({exportRow(QStringLiteral("笑脸") + emoji + QStringLiteral("€"), QStringLiteral("1"), QStringLiteral("100"), 100)});
        f.in.listIncludesTax = false;
        f.in.remarksLines = {QString(239, QLatin1Char('x')) + emoji};
        const QString file = f.path(QStringLiteral("out.xml"));
        QVERIFY(f.run(PaperInvoice, file).completed);
        QString error;
        const QList<XmlElementText> all = readXmlElements(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(all.contains(XmlElementText{QStringLiteral("Kp/Fpxx/Fpsj/Fp/Bz"), QString(),
                                            QString(239, QLatin1Char('x'))}));
        QVERIFY(all.contains(XmlElementText{QStringLiteral("Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Spmc"), QString(),
                                            QStringLiteral("笑脸") + emoji + QStringLiteral("€")}));
    }

    // Texts as the files hold them: escapes, GBK bytes, references for what
    // GBK lacks; what no XML file can hold (the export refuses it before)
    // is left out, never replaced by a question mark or a reference.
    void gbkTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attribute");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("A-1 x") << false << QByteArray("A-1 x");
        QTest::newRow("markup in a text") << QStringLiteral("a&b<c>\"d") << false << QByteArray("a&amp;b&lt;c&gt;\"d");
        QTest::newRow("markup in an attribute") << QStringLiteral("a&\"b") << true << QByteArray("a&amp;&quot;b");
        QTest::newRow("line breaks in a text") << QStringLiteral("a\r\nb\tc") << false << QByteArray("a&#13;\nb\tc");
        QTest::newRow("line breaks in an attribute") << QStringLiteral("a\r\nb\tc") << true
                                                     << QByteArray("a&#13;&#10;b&#9;c");
        QTest::newRow("control character") << QStringLiteral("a\x01" "b") << false << QByteArray("ab");
        QTest::newRow("U+FFFF") << QStringLiteral("标") + QChar(0xFFFF) << false << QByteArray("\xb1\xea");
        QTest::newRow("U+FFFE in an attribute") << QString(QChar(0xFFFE)) + QStringLiteral("a") << true << QByteArray("a");
        QTest::newRow("GBK") << QStringLiteral("鼠标&键盘") << false << QByteArray("\xca\xf3\xb1\xea&amp;\xbc\xfc\xc5\xcc");
        QTest::newRow("euro sign") << QStringLiteral("€") << false << QByteArray("\x80");
        QTest::newRow("not in GBK") << QStringLiteral("雪人☃<") << false << QByteArray("\xd1\xa9\xc8\xcb&#x2603;&lt;");
        QTest::newRow("pair not in GBK") << QStringLiteral("a\U0001F600") << false << QByteArray("a&#x1F600;");
        QTest::newRow("high half at the end") << QStringLiteral("标") + QChar(0xD83D) << false << QByteArray("\xb1\xea");
        QTest::newRow("low half alone") << QString(QChar(0xDE00)) + QStringLiteral("标") << false << QByteArray("\xb1\xea");
        QTest::newRow("half beside a reference") << QStringLiteral("☃") + QChar(0xD83D) << true << QByteArray("&#x2603;");
    }
    void gbkTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, attribute);
        QFETCH(QByteArray, bytes);
        QCOMPARE(gbkXmlText(text, attribute), bytes);
    }

    void blankNameEndsTheList_data()
    {
        QTest::addColumn<int>("blankRow");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("first row") << 0 << QStringList{};
        QTest::newRow("third row") << 2 << QStringList{"1/1|鼠标|1|100|100.00|0.13|13.00|", "1/2|键盘|1|100|100.00|0.13|13.00|"};
    }
    void blankNameEndsTheList()
    {
        QFETCH(int, blankRow);
        QFETCH(QStringList, lines);
        ExportFixture f;
        QList<ExportRow> rows = {exportRow("鼠标", "1", "100", 100), exportRow("键盘", "1", "100", 100), exportRow("线", "1", "100", 100),
                                 exportRow("屏", "1", "100", 100)};
        rows[blankRow].name = QStringLiteral("  ");
        f.setRows(rows);
        f.in.listIncludesTax = false;
        const QString file = f.path(QStringLiteral("out.xml"));
        const ExportResult r = f.run(PaperInvoice, file);
        QVERIFY(r.completed);
        QCOMPARE(paperLines(file), lines);
        const QList<XmlElementText> all = readXmlElements(file);
        QVERIFY(all.contains(XmlElementText{QStringLiteral("Kp/Fpxx/Zsl"), QString(), QStringLiteral("1")}));
        QVERIFY(all.contains(XmlElementText{QStringLiteral("Kp/Fpxx/Fpsj/Fp/Spxx"), QString(), QString()}));
        QCOMPARE(f.prompts.transcript(),
                 QStringList{QStringLiteral("information: ") + file + kCrLf + QStringLiteral("开票文件生成成功！") + kCrLf + kCrLf
                             + QStringLiteral("请在开票软件中导入该.xml文件并开具发票。")});
        QCOMPARE(f.buyerSaves, 1);
    }

    void missingCode()
    {
        ExportFixture f;
        QList<ExportRow> rows;
        for (int i = 1; i <= 6; ++i)
            rows << exportRow(QStringLiteral("商品%1").arg(i), QStringLiteral("1"), QStringLiteral("100"), 100);
        rows[4].code = QStringLiteral(" ");
        f.setRows(rows);
        const QString file = f.path(QStringLiteral("out.xml"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("previous export");
        }
        const ExportResult r = f.run(PaperInvoice, file);
        QVERIFY(!r.completed);
        QCOMPARE(f.prompts.transcript(),
                 QStringList{QStringLiteral("plain: 开票清单的第 5 行未填写【税收分类编码】,无法生成开票文件！")});
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("previous export"));
        QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.xml")}), QStringList{QStringLiteral("out.xml")});
        QCOMPARE(f.library().keys(), (QStringList{"商品1", "商品2", "商品3", "商品4"}));
        QCOMPARE(f.buyerSaves, 0);
    }

    void unwritableFileKeepsNothingHalfDone()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113)});
        const QString file = f.path(QStringLiteral("missing/out.xml"));
        QVERIFY_THROWS_EXCEPTION(Exception, f.run(PaperInvoice, file));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(f.buyerSaves, 0);
    }

    void badAmountCell()
    {
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("x"), 113)});
        const QString file = f.path(QStringLiteral("out.xml"));
        try {
            f.run(PaperInvoice, file);
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("'x' is not a valid floating point value"));
        }
        QVERIFY(!QFile::exists(file));
    }

    // ------------------------------------------------------ learning

    void learning_data()
    {
        QTest::addColumn<QString>("stored");  // "SL|SSFLBM|SSFLBMMC" before, or empty for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("entries");
        QTest::newRow("new name") << "" << "鼠标" << "0.13" << "1090511" << "计算机" << "0.13|1090511|计算机" << 1;
        QTest::newRow("same code and rate") << "0.13|1090511|旧名" << "鼠标" << "0.13" << "1090511" << "计算机"
                                           << "0.13|1090511|旧名" << 1;
        QTest::newRow("other rate") << "0.06|1090511|旧名" << "鼠标" << "0.13" << "1090511" << "计算机"
                                    << "0.13|1090511|计算机" << 2;
        QTest::newRow("no short name") << "" << "鼠标" << "0.13" << "1090511" << "" << "0.13|1090511|" << 1;
        QTest::newRow("quote in the name") << "" << "5' 显示器" << "0.13" << "1090511" << "计算机"
                                           << "0.13|1090511|计算机" << 1;
        QTest::newRow("padded code") << "" << "鼠标" << "0.13" << "1090511000000000000" << "计算机"
                                     << "0.13|1090511|计算机" << 1;
        QTest::newRow("zeros only") << "" << "鼠标" << "0.13" << "000" << "计算机" << "0.13||计算机" << 1;
        QTest::newRow("blanks trimmed") << "" << " 鼠标\t" << " 0.13 " << " 1090511 " << " 计算机 "
                                        << "0.13|1090511|计算机" << 1;
    }
    void learning()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QString, code);
        QFETCH(QString, shortName);
        QFETCH(QString, expected);
        QFETCH(int, entries);
        ExportFixture f;
        QSqlQuery q(f.lib);
        if (!stored.isEmpty()) {
            // Two entries of the name when the update case is tested: both change.
            const QStringList s = stored.split(QLatin1Char('|'));
            for (int i = 0; i < entries; ++i) {
                q.prepare(QStringLiteral("insert into qyspbm(MC,SL,SSFLBM,SSFLBMMC,BM) values(?,?,?,?,'keep')"));
                q.addBindValue(TrimText(name));
                q.addBindValue(s[0]);
                q.addBindValue(s[1]);
                q.addBindValue(s[2]);
                QVERIFY(q.exec());
            }
        }
        ExportRow r = exportRow(name, QStringLiteral("1"), QStringLiteral("100"), 100, rate);
        r.code = code;
        r.shortName = shortName;
        f.setRows({r});
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml"))).completed);
        QCOMPARE(f.libraryCount(), entries);
        q.prepare(QStringLiteral("select SL, SSFLBM, SSFLBMMC, BM from qyspbm where MC=?"));
        q.addBindValue(TrimText(name));
        QVERIFY(q.exec());
        while (q.next()) {
            QCOMPARE(q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString(), expected);
            // Columns the learning does not write stay as they were.
            QCOMPARE(q.value(3).isNull(), stored.isEmpty());
        }
        // An empty value is learned as empty text, never as NULL, which
        // other queries of the library would not match.
        q.prepare(QStringLiteral("select count(*) from qyspbm where MC=? and (SL is null or SSFLBM is null or "
                                 "SSFLBMMC is null)"));
        q.addBindValue(TrimText(name));
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The same name twice: the second row's values win, in the one entry.
    void sameNameTwice()
    {
        ExportFixture f;
        ExportRow second = exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("100"), 100,
                               QStringLiteral("0.06"));
        second.code = QStringLiteral("1090512");
        second.shortName.clear();
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("100"), 100), second});
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml"))).completed);
        QCOMPARE(f.libraryCount(), 1);
        QCOMPARE(f.library().value(QStringLiteral("鼠标")), QStringLiteral("0.06|1090512|"));
    }

    // A library file locked by another program: the export goes on and
    // does not wait for the lock row after row.
    void lockedLibrary()
    {
        ExportFixture f;
        f.lib.close();
        f.lib.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        QVERIFY(f.lib.open());
        f.in.libraryDb = f.lib;
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(f.path(QStringLiteral("custom.dll")));
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("begin immediate")));
        QList<ExportRow> rows;
        for (int i = 1; i <= 20; ++i)
            rows << exportRow(QStringLiteral("商品%1").arg(i), QStringLiteral("1"), QStringLiteral("100"), 100);
        f.setRows(rows);
        QElapsedTimer t;
        t.start();
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml"))).completed);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        lock.exec(QStringLiteral("rollback"));
        lock = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        QCOMPARE(f.libraryCount(), 0);
    }

    // The library is shared again once the export is over, however it ended.
    void libraryFreeAfterExport_data()
    {
        QTest::addColumn<bool>("withCode");
        QTest::newRow("completed") << true;
        QTest::newRow("ended at a missing code") << false;
    }
    void libraryFreeAfterExport()
    {
        QFETCH(bool, withCode);
        ExportFixture f;
        ExportRow second = exportRow(QStringLiteral("键盘"), QStringLiteral("1"), QStringLiteral("100"), 100);
        if (!withCode)
            second.code.clear();
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("100"), 100), second});
        QCOMPARE(f.run(PaperInvoice, f.path(QStringLiteral("out.xml"))).completed, withCode);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            other.setDatabaseName(f.path(QStringLiteral("custom.dll")));
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("select count(*) from qyspbm")) && q.next());
            QCOMPARE(q.value(0).toInt(), withCode ? 2 : 1);
            q.finish();
            QVERIFY2(q.exec(QStringLiteral("delete from qyspbm")), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(f.libraryCount(), 0);
    }

    // A library that cannot learn does not stop the export.
    void learningFailureIgnored()
    {
        ExportFixture f;
        QSqlQuery(f.lib).exec(QStringLiteral("drop table qyspbm"));
        f.setRows({exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113)});
        QVERIFY(f.run(PaperInvoice, f.path(QStringLiteral("out.xml"))).completed);
        QCOMPARE(f.prompts.shown.size(), 1);
    }

    void numberedFileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows path") << "D:\\out\\list.xml" << 1 << "D:\\out\\list_0001.xml";
        QTest::newRow("no extension") << "/out/list" << 2 << "/out/list_0002.xml";
        QTest::newRow("two dots") << "/out/a.b.xml" << 12 << "/out/a.b_0012.xml";
        QTest::newRow("invoice 10000") << "/out/list.xml" << 10000 << "/out/list_10000.xml";
    }
    void numberedFileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(numberedFileName(chosen, n), expected);
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"

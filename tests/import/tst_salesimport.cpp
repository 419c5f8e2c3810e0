// The sales-list import logic, driven through fake cell sources.

#include "app/busy.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "codetables.h"
#include "fakecellsource.h"
#include "importharness.h"
#include "import/salesimport.h"
#include "platform/errors.h"
#include "scriptedprompts.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace qm;
using namespace qmtest;

namespace {

const QString Header = QStringLiteral("名称|规格|单位|数量|单价|金额|税率|编码|折扣");
const QString Stop = QStringLiteral("plain: 销售清单有以下错误，已终止导入，请检查数据：\r\n");
const QString Problems = QStringLiteral("plain: 销售清单有以下问题，请检查数据：\r\n");

QString sheet(std::initializer_list<const char *> rows)
{
    QString s = Header;
    for (const char *r : rows)
        s += QLatin1Char('\n') + QString::fromUtf8(r);
    return s;
}

QString totalsShown(const char *a, const char *b, const char *c)
{
    return QStringLiteral("information: 本开票清单合计数\r\n\r\n　含税金额合计：") + QLatin1String(a)
        + QStringLiteral("\r\n不含税金额合计：") + QLatin1String(b) + QStringLiteral("\r\n　　　税额合计：")
        + QLatin1String(c);
}

QString cellText(const QVariant &v) { return v.isNull() ? QStringLiteral("null") : v.toString(); }

// The import over fake sheets, with two rows of an earlier import in the
// table and a goods matcher that finds nothing.
struct Harness : ImportHarness {
    Harness()
    {
        table.setRecordCount(2);
        table.setValue(0, ItemName, QStringLiteral("旧一"));
        table.setValue(1, ItemName, QStringLiteral("旧二"));
    }
    std::unique_ptr<SalesListImport> make(FakeSheet *component, FakeSheet *excel)
    {
        auto imp = ImportHarness::make(fakeSources(component, excel));
        imp->setGoodsMatcher([](const QString &) { return GoodsMatch(); });
        return imp;
    }
};

} // namespace

class TestSalesImport : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void componentFailureFallsBackToExcel_data();
    void componentFailureFallsBackToExcel();
    void partialReadGoneBeforeExcelOpens();
    void excelFailureReachesHandler_data();
    void excelFailureReachesHandler();
    void excelReleasedOnEveryEnd_data();
    void excelReleasedOnEveryEnd();
    void windowParts();
    void openDialog();
    void eventsEveryTenthRowWhileBusy();
    void codeMatching_data();
    void codeMatching();
    void rateMatching_data();
    void rateMatching();
    void codesFromLibraryAndTable_data();
    void codesFromLibraryAndTable();
    void noTaxCodeReadWhileAMessageWaits_data();
    void noTaxCodeReadWhileAMessageWaits();
};

void TestSalesImport::rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("excel");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QString>("defaultRate");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("totals");
    QTest::addColumn<QStringList>("cells"); // "record:item=value", null for a null cell

    const QStringList empty = {QString(), QString(), QString()};
    const QStringList zero = {QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00")};
    const QString r13 = QStringLiteral("0.13");

    QTest::newRow("header only") << Header << false << true << r13
                                 << QStringList{QStringLiteral("warning: 开票清单的Excel表不满两行，无数据!")} << 2 << empty
                                 << QStringList{QStringLiteral("0:1=旧一"), QStringLiteral("1:1=旧二")};
    QTest::newRow("5 columns, component")
        << QStringLiteral("A|B|C|D|E\n苹果|||1|1") << false << true << r13
        << QStringList{QStringLiteral("warning: 开票清单的Excel表数据有问题，列数不满6列!")} << 2 << empty
        << QStringList{QStringLiteral("0:1=旧一")};
    QTest::newRow("5 columns, Excel")
        << QStringLiteral("A|B|C|D|E\n苹果|||1|1") << true << true << r13
        << QStringList{QStringLiteral("warning: 开票清单的Excel表有问题，列数不满6列!")} << 2 << empty
        << QStringList{QStringLiteral("1:1=旧二")};
    QTest::newRow("exactly 6 columns")
        << QStringLiteral("A|B|C|D|E|F\n 苹果 |红富士|箱|2|50|100") << false << true << r13
        << QStringList{totalsShown("100.00", "100.00", "0.00")} << 1
        << QStringList{QStringLiteral("100.00"), QStringLiteral("100.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("0:0=1"), QStringLiteral("0:1=苹果"), QStringLiteral("0:2=红富士"),
                       QStringLiteral("0:4=2"), QStringLiteral("0:5=50"), QStringLiteral("0:6=100"),
                       QStringLiteral("0:7=null"), QStringLiteral("0:8=null"), QStringLiteral("0:11=null")};
    QTest::newRow("blank goods name ends the list")
        << sheet({"a|||||10|0||", "b|||||10|0||", "c|||||10|0||", "d|||||10|0||", "e|||||10|0||",
                  " |||||10|0||", "g|||||10|0||"})
        << false << false << r13 << QStringList{totalsShown("50.00", "50.00", "0.00")} << 5
        << QStringList{QStringLiteral("50.00"), QStringLiteral("50.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("4:1=e"), QStringLiteral("4:0=5"), QStringLiteral("0:4=")};
    QTest::newRow("quantity 0 in data row 3")
        << sheet({"a|||1|113|113|0.13||", "b|||1|113|113|0.13||", "c|||0|113|113|0.13||", "d|||1|1|1|0.13||"})
        << false << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第3行，第4列数量栏数据有问题，要么填大于0的数字、要么空着不填！【数量不该为0】"),
                       Problems + QStringLiteral("\r\n第3行：数量或单价有错误!"), totalsShown("226.00", "200.00", "26.00")}
        << 3 << QStringList{QStringLiteral("226.00"), QStringLiteral("200.00"), QStringLiteral("26.00")}
        << QStringList{QStringLiteral("2:4=0"), QStringLiteral("2:1=c"), QStringLiteral("2:6=113")};
    QTest::newRow("quantity 0, Excel wording")
        << sheet({"a|||1|113|113|0.13||", "b|||0|113|113|0.13||"}) << true << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第2行，第4列是商品的数量，要么填数字、要么空着不填！【数量不该为0】"),
                       Problems + QStringLiteral("\r\n第2行：数量或单价有错误!"), totalsShown("113.00", "100.00", "13.00")}
        << 2 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")}
        << QStringList{};
    QTest::newRow("unit price 0 and amount abc, Excel wording")
        << sheet({"a|||1|0|abc|0.13||"}) << true << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第5列是商品的单价，要么填数字、要么空着不填！【单价不该为0】"
                                             "\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【'abc' is not a valid floating point value】"),
                       Problems + QStringLiteral("\r\n第1行：数量或单价有错误!"), totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:5=0"), QStringLiteral("0:6=null")};
    QTest::newRow("amount abc")
        << sheet({"a|||||abc|0.13||"}) << false << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【'abc' is not a valid floating point value】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:6=null"), QStringLiteral("0:7=0.13")};
    QTest::newRow("amount 0 and bad quantity")
        << sheet({"a|||x||0|0.13||"}) << false << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第4列数量栏数据有问题，要么填大于0的数字、要么空着不填！【'x' is not a valid floating point value】"
                                             "\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【金额不该为0】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:4=null"), QStringLiteral("0:6=0")};
    QTest::newRow("blank rate takes the default box")
        << sheet({"a|||||100|||"}) << false << false << r13 << QStringList{totalsShown("113.00", "100.00", "13.00")}
        << 1 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")}
        << QStringList{QStringLiteral("0:7=0.13"), QStringLiteral("0:8="), QStringLiteral("0:11=null")};
    QTest::newRow("rate 0.17 passes")
        << sheet({"a|||||100|0.17||"}) << false << false << r13 << QStringList{totalsShown("117.00", "100.00", "17.00")}
        << 1 << QStringList{QStringLiteral("117.00"), QStringLiteral("100.00"), QStringLiteral("17.00")}
        << QStringList{QStringLiteral("0:7=0.17")};
    QTest::newRow("rate 0.18 stops")
        << sheet({"a|||||100|0.18||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行：税率[0.18]大于增值税最大税率17%"), totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{};
    QTest::newRow("rate 13 stops")
        << sheet({"a|||||100|0.13||", "b|||||100|13||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第2行：税率[13]大于增值税最大税率17%"), totalsShown("113.00", "100.00", "13.00")}
        << 2 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")}
        << QStringList{QStringLiteral("1:7=13")};
    QTest::newRow("rate x alone")
        << sheet({"a|||||100|x||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("第1行，第7列是税率，应该为数字！【'x' is not a valid floating point value】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:7=null")};
    QTest::newRow("blank rate, default box not a number")
        << sheet({"a|||||100|||"}) << false << false << QStringLiteral(" ")
        << QStringList{Stop + QStringLiteral("第1行，第7列是税率，应该为数字！【'' is not a valid floating point value】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{};
    QTest::newRow("rate error after other errors")
        << sheet({"a|||||abc|x||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【'abc' is not a valid floating point value】"
                                             "\r\n第1行，第7列是税率，应该为数字！【'x' is not a valid floating point value】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{};
    QTest::newRow("quantity without price warns")
        << sheet({"a|||2||100|0||", "b|||||100|0||"}) << false << false << r13
        << QStringList{Problems + QStringLiteral("\r\n第1行：数量或单价有错误!"), totalsShown("200.00", "200.00", "0.00")}
        << 2 << QStringList{QStringLiteral("200.00"), QStringLiteral("200.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("0:5="), QStringLiteral("1:4=")};
    QTest::newRow("product differs")
        << sheet({"a|||3|0.33|1.00|0||", "b|||3|0.333|1.00|0||", "c|||-3|0.5|1|0||"}) << false << false << r13
        << QStringList{Problems + QStringLiteral("\r\n第1行：数量[3]×单价[0.33]不等于金额[1]"), totalsShown("3.00", "3.00", "0.00")}
        << 3 << QStringList{QStringLiteral("3.00"), QStringLiteral("3.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("0:4=3"), QStringLiteral("0:5=0.33"), QStringLiteral("1:5=0.333")};
    QTest::newRow("discount above amount")
        << sheet({"a|||||100|0.13||150"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第9列折扣金额数据有误！【折扣金额不能大于本行的商品金额100】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:11=150")};
    QTest::newRow("discount below 0")
        << sheet({"a|||||100|0.13||-5"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第9列折扣金额数据有误！【折扣金额不能小于0】"), totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:11=-5")};
    QTest::newRow("discount not a number counts as 0")
        << sheet({"a|||||100|0.13||abc", "b|||||100|0.13||0"}) << false << false << r13
        << QStringList{totalsShown("226.00", "200.00", "26.00")} << 2
        << QStringList{QStringLiteral("226.00"), QStringLiteral("200.00"), QStringLiteral("26.00")}
        << QStringList{QStringLiteral("0:11=null"), QStringLiteral("1:11=null")};
    QTest::newRow("discount taken off the line")
        << sheet({"a|||||100|0.13||10.004"}) << false << false << r13
        << QStringList{totalsShown("101.70", "90.00", "11.70")} << 1
        << QStringList{QStringLiteral("101.70"), QStringLiteral("90.00"), QStringLiteral("11.70")}
        << QStringList{QStringLiteral("0:11=10"), QStringLiteral("0:6=100")};
    QTest::newRow("tax inclusive 113")
        << sheet({"a|||||113|0.13||"}) << false << true << r13 << QStringList{totalsShown("113.00", "100.00", "13.00")}
        << 1 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")} << QStringList{};
    QTest::newRow("tax exclusive 100")
        << sheet({"a|||||100|0.13||"}) << false << false << r13 << QStringList{totalsShown("113.00", "100.00", "13.00")}
        << 1 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")} << QStringList{};
    QTest::newRow("amount rounded, tax per line")
        << sheet({"a|||||10.005|0.13||", "b|||||10.005|0.13||"}) << false << true << r13
        << QStringList{totalsShown("20.02", "17.72", "2.30")} << 2
        << QStringList{QStringLiteral("20.02"), QStringLiteral("17.72"), QStringLiteral("2.30")}
        << QStringList{QStringLiteral("0:6=10.01")};
    QTest::newRow("limit not exceeded at 99999.98")
        << sheet({"a|||||99999.98|0||"}) << false << false << r13 << QStringList{totalsShown("99999.98", "99999.98", "0.00")}
        << 1 << QStringList{QStringLiteral("99999.98"), QStringLiteral("99999.98"), QStringLiteral("0.00")} << QStringList{};
    QTest::newRow("limit exceeded at 100000.00")
        << sheet({"a|||||99999.98|0||", "b|||||0.02|0||"}) << false << false << r13
        << QStringList{totalsShown("100000.00", "100000.00", "0.00"),
                       QStringLiteral("warning: 请注意，该份销货清单的不含税金额合计数超过了开票限额【十万】!")}
        << 2 << QStringList{QStringLiteral("100000.00"), QStringLiteral("100000.00"), QStringLiteral("0.00")}
        << QStringList{};
    QTest::newRow("scientific-notation codes")
        << sheet({"a|||||1|0|1.0101E18|", "b|||||1|0|1.010101E18|", "c|||||1|0|E12|", "d|||||1|0|000|"}) << false
        << false << r13 << QStringList{totalsShown("4.00", "4.00", "0.00")} << 4
        << QStringList{QStringLiteral("4.00"), QStringLiteral("4.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("0:8=101010000000000"), QStringLiteral("1:8=101010100000000"),
                       QStringLiteral("2:8=E12"), QStringLiteral("3:8=000"), QStringLiteral("3:9=null")};
    QTest::newRow("rate -1 on a tax-inclusive line")
        << sheet({"a|||||100|-1||"}) << false << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行：税率[-1]有误，无法从含税金额算出税额"), totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{};
    QTest::newRow("rate -1 on a tax-exclusive line")
        << sheet({"a|||||100|-1||"}) << false << false << r13 << QStringList{totalsShown("0.00", "100.00", "-100.00")} << 1
        << QStringList{QStringLiteral("0.00"), QStringLiteral("100.00"), QStringLiteral("-100.00")} << QStringList{};
    // The amount item holds a 4-decimal currency value: anything beyond it
    // stops the import instead of giving INF totals or an endless split.
    const QString range = QStringLiteral("超出范围，绝对值最大为922337203685477.5807");
    QTest::newRow("amount beyond the amount item")
        << sheet({"a|||||113|0.13||", "b|||||1.7976931348623157e308|0.13||", "c|||||1|0.13||"}) << false << true << r13
        << QStringList{Stop + QStringLiteral("\r\n第2行，第6列金额栏数据有问题，应该为大于0的数字！【金额") + range + QStringLiteral("】"),
                       totalsShown("113.00", "100.00", "13.00")}
        << 2 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")}
        << QStringList{QStringLiteral("1:6=null"), QStringLiteral("1:1=b")};
    QTest::newRow("amount 1e20, tax-exclusive")
        << sheet({"a|||||1e20|0.13||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【金额") + range + QStringLiteral("】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:6=null")};
    QTest::newRow("negative amount beyond the item")
        << sheet({"a|||||-922337203685478|0||"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第6列金额栏数据有问题，应该为大于0的数字！【金额") + range + QStringLiteral("】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{};
    QTest::newRow("largest whole amount passes")
        << sheet({"a|||||922337203685477|0||"}) << false << false << r13
        << QStringList{totalsShown("922337203685477.00", "922337203685477.00", "0.00"),
                       QStringLiteral("warning: 请注意，该份销货清单的不含税金额合计数超过了开票限额【十万】!")} << 1
        << QStringList{QStringLiteral("922337203685477.00"), QStringLiteral("922337203685477.00"), QStringLiteral("0.00")}
        << QStringList{};
    // Quantity x price and the discount are no currency cells: far beyond
    // the amount they draw the product warning and the discount message.
    QTest::newRow("quantity x price far beyond the amount")
        << sheet({"a|||1e10|1e10|100|0.13||"}) << false << false << r13
        << QStringList{Problems + QStringLiteral("\r\n第1行：数量[10000000000]×单价[10000000000]不等于金额[100]"),
                       totalsShown("113.00", "100.00", "13.00")}
        << 1 << QStringList{QStringLiteral("113.00"), QStringLiteral("100.00"), QStringLiteral("13.00")}
        << QStringList{QStringLiteral("0:4=1e10"), QStringLiteral("0:5=1e10")};
    QTest::newRow("discount far beyond the amount")
        << sheet({"a|||||100|0.13||1e300"}) << false << false << r13
        << QStringList{Stop + QStringLiteral("\r\n第1行，第9列折扣金额数据有误！【折扣金额不能大于本行的商品金额100】"),
                       totalsShown("0.00", "0.00", "0.00")}
        << 1 << zero << QStringList{QStringLiteral("0:11=1E300")};
    // Equal to the limit passes, compared in cents.
    QTest::newRow("limit reached exactly by a sum")
        << sheet({"a|||||12345.67|0||", "b|||||87654.32|0||"}) << false << false << r13
        << QStringList{totalsShown("99999.99", "99999.99", "0.00")} << 2
        << QStringList{QStringLiteral("99999.99"), QStringLiteral("99999.99"), QStringLiteral("0.00")} << QStringList{};
    QTest::newRow("columns beyond 9 ignored")
        << QStringLiteral("A|B|C|D|E|F|G|H|I|J|K|L|M|N\na|||||100|0||5|x|y|z|w|v") << false << false << r13
        << QStringList{totalsShown("95.00", "95.00", "0.00")} << 1
        << QStringList{QStringLiteral("95.00"), QStringLiteral("95.00"), QStringLiteral("0.00")}
        << QStringList{QStringLiteral("0:11=5")};
}

void TestSalesImport::rows()
{
    QFETCH(QString, text);
    QFETCH(bool, excel);
    QFETCH(bool, inclusive);
    QFETCH(QString, defaultRate);
    QFETCH(QStringList, shown);
    QFETCH(int, records);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, cells);

    Harness h;
    h.setup.is_hanshuijia = inclusive;
    h.setup.is_Ksfs = !excel;
    h.options.defaultRateText = defaultRate;
    FakeSheet s = FakeSheet::fromText(text);
    auto imp = excel ? h.make(nullptr, &s) : h.make(&s, nullptr);
    imp->readWorkbook(QStringLiteral("list.xlsx"));

    QCOMPARE(h.prompts.transcript(), shown);
    QCOMPARE(h.table.recordCount(), records);
    QCOMPARE(h.view.totals, totals);
    QVERIFY(!h.table.isUpdating());
    if (excel)
        QCOMPARE(s.released, 1);
    for (const QString &c : cells) {
        const int colon = c.indexOf(QLatin1Char(':'));
        const int eq = c.indexOf(QLatin1Char('='));
        const int rec = c.left(colon).toInt();
        const int item = c.mid(colon + 1, eq - colon - 1).toInt();
        QCOMPARE(cellText(h.table.value(rec, item)), c.mid(eq + 1));
    }
}

void TestSalesImport::componentFailureFallsBackToExcel_data()
{
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<int>("failAtRow");
    QTest::newRow("cannot load") << true << 0;
    QTest::newRow("fails after reading rows") << false << 4;
}

void TestSalesImport::componentFailureFallsBackToExcel()
{
    QFETCH(bool, failOpen);
    QFETCH(int, failAtRow);
    Harness h;
    h.setup.is_hanshuijia = false;
    const QString text = sheet({"a|||2||100|0.13||", "b|||||100|0.13||", "c|||||100|0.13||", "d|||||100|0.13||"});
    FakeSheet component = FakeSheet::fromText(text);
    component.failOpen = failOpen;
    component.failAtRow = failAtRow;
    FakeSheet excel = FakeSheet::fromText(text);
    h.make(&component, &excel)->readWorkbook(QStringLiteral("list.xlsx"));

    // Nothing said about the switch; the warnings and totals are those of
    // one reading only.
    QCOMPARE(h.prompts.transcript(), (QStringList{Problems + QStringLiteral("\r\n第1行：数量或单价有错误!"),
                                                  totalsShown("452.00", "400.00", "52.00")}));
    QCOMPARE(component.opened, 1);
    QCOMPARE(excel.opened, 1);
    QCOMPARE(excel.released, 1);
    QCOMPARE(h.table.recordCount(), 4);
    QVERIFY(!h.table.isUpdating());
    QCOMPARE(h.view.totals, (QStringList{QStringLiteral("452.00"), QStringLiteral("400.00"), QStringLiteral("52.00")}));
}

// The component fails after two rows: by the time Excel opens the file the
// table is out of its update and holds none of those rows, and when Excel
// then ends early nothing of the half-read list is left behind.
void TestSalesImport::partialReadGoneBeforeExcelOpens()
{
    Harness h;
    h.setup.is_hanshuijia = false;
    FakeSheet component = FakeSheet::fromText(sheet({"a|||2||100|0.13||", "b|||||100|0.13||", "c|||||100|0.13||"}));
    component.failAtRow = 4;
    FakeSheet excel = FakeSheet::fromText(Header);
    int recordsAtOpen = -1;
    bool updatingAtOpen = true;
    auto sources = fakeSources(&component, &excel);
    auto imp = h.ImportHarness::make([&](CellSource::Kind kind) {
        if (kind == CellSource::Excel) {
            recordsAtOpen = h.table.recordCount();
            updatingAtOpen = h.table.isUpdating();
        }
        return sources(kind);
    });
    imp->readWorkbook(QStringLiteral("list.xlsx"));

    QCOMPARE(component.opened, 1);
    QCOMPARE(excel.opened, 1);
    QVERIFY(!updatingAtOpen);
    QCOMPARE(recordsAtOpen, 0);
    // Only Excel's early end is shown: no warning or totals of the rows the
    // component had read.
    QCOMPARE(h.prompts.transcript(), QStringList{QStringLiteral("warning: 开票清单的Excel表不满两行，无数据!")});
    QCOMPARE(h.table.recordCount(), 0);
    QVERIFY(!h.table.isUpdating());
    QCOMPARE(h.view.totals, (QStringList{QString(), QString(), QString()}));
}

void TestSalesImport::excelFailureReachesHandler_data()
{
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<int>("failAtRow");
    QTest::addColumn<int>("records");
    QTest::newRow("Excel cannot open") << true << 0 << 2;
    QTest::newRow("Excel fails inside the rows") << false << 3 << 0;
}

void TestSalesImport::excelFailureReachesHandler()
{
    QFETCH(bool, failOpen);
    QFETCH(int, failAtRow);
    QFETCH(int, records);
    Harness h;
    h.setup.is_Ksfs = false;
    FakeSheet excel = FakeSheet::fromText(sheet({"a|||||100|0.13||", "b|||||100|0.13||", "c|||||100|0.13||"}));
    excel.failOpen = failOpen;
    excel.failAtRow = failAtRow;
    auto imp = h.make(nullptr, &excel);
    const bool ok = guarded([&] { imp->readWorkbook(QStringLiteral("list.xlsx")); });
    QVERIFY(!ok);
    QCOMPARE(h.prompts.transcript().size(), 1);
    QVERIFY(h.prompts.transcript().at(0).startsWith(QStringLiteral("error: fake")));
    QCOMPARE(excel.released, 1);
    QVERIFY(!h.table.isUpdating());
    QCOMPARE(h.table.recordCount(), records);
    QCOMPARE(h.view.totals, (QStringList{QString(), QString(), QString()}));
}

void TestSalesImport::excelReleasedOnEveryEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("header only") << Header << QStringList{QStringLiteral("warning before release")};
    QTest::newRow("5 columns") << QStringLiteral("A|B|C|D|E\na|b|c|d|e")
                               << QStringList{QStringLiteral("warning before release")};
    QTest::newRow("stop") << sheet({"a|||||0|0.13||"})
                          << QStringList{QStringLiteral("plain before release"), QStringLiteral("information after release")};
    QTest::newRow("all rows") << sheet({"a|||||1|0.13||"}) << QStringList{QStringLiteral("information after release")};
}

// Records, with each message, whether Excel had been let go of by then.
class ReleaseWatch : public ScriptedPrompts {
public:
    explicit ReleaseWatch(const FakeSheet &sheet) : m_sheet(sheet) {}
    QStringList seen;
    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
    {
        seen << msgKindName(kind) + (m_sheet.released ? QStringLiteral(" after release") : QStringLiteral(" before release"));
        return ScriptedPrompts::message(kind, text, buttons, caption);
    }

private:
    const FakeSheet &m_sheet;
};

void TestSalesImport::excelReleasedOnEveryEnd()
{
    QFETCH(QString, text);
    QFETCH(QStringList, seen);
    Harness h;
    h.setup.is_Ksfs = false;
    FakeSheet excel = FakeSheet::fromText(text);
    FakeSheet component = FakeSheet::fromText(text);
    ReleaseWatch watch(excel);
    ScopedPrompts scoped(&watch);
    h.make(&component, &excel)->readWorkbook(QStringLiteral("list.xlsx"));
    QCOMPARE(component.opened, 0);
    QCOMPARE(excel.opened, 1);
    QCOMPARE(excel.released, 1);
    QVERIFY(!h.table.isUpdating());
    // A stop's own box comes while the sheet is open; the totals only after
    // Excel was told to close and quit.
    QCOMPARE(watch.seen, seen);
}

void TestSalesImport::windowParts()
{
    for (bool inclusive : {false, true}) {
        Harness h;
        h.inclusive = !inclusive;
        h.setup.is_hanshuijia = inclusive;
        FakeSheet s = FakeSheet::fromText(sheet({"a|||||1|0||"}));
        h.make(&s, nullptr)->importFile(QStringLiteral("/x/list.xlsx"));
        QCOMPARE(h.inclusive, inclusive);
        QCOMPARE(h.view.inclusiveCaptions, inclusive);
        QCOMPARE(h.view.xmlName, QString());
        QCOMPARE(h.view.readName, QStringLiteral("/x/list.xlsx"));
        QCOMPARE(h.view.optionDialogs, 1);
        QCOMPARE(h.view.fits, 1);
        QCOMPARE(h.view.tabActivations, 1);
    }
}

void TestSalesImport::openDialog()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("last.xlsx"));
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    Harness h;
    h.options.impDir = QStringLiteral("/imp");
    FakeSheet s = FakeSheet::fromText(sheet({"a|||||1|0||"}));
    // Cancelled: nothing changes.
    h.view.readName = dir.filePath(QStringLiteral("gone.xlsx"));
    h.make(&s, nullptr)->run();
    QCOMPARE(h.prompts.dialogs.size(), 1);
    const FileDialog &d = h.prompts.dialogs.at(0).dialog;
    QCOMPARE(d.title, QStringLiteral("导入开票销货清单（Excel表格）"));
    QCOMPARE(d.filter, QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*"));
    QCOMPARE(d.initialDir, QStringLiteral("/imp"));
    QCOMPARE(h.view.optionDialogs, 0);
    QCOMPARE(h.view.totals.at(0), QStringLiteral("1.00"));
    QCOMPARE(h.table.recordCount(), 2);

    // The last workbook still exists: the dialog starts there.
    h.view.readName = existing;
    h.prompts.files.enqueue(QStringLiteral("/other/new.xlsx"));
    h.make(&s, nullptr)->run();
    const FileDialog &d2 = h.prompts.dialogs.at(1).dialog;
    QCOMPARE(d2.fileName, existing);
    QCOMPARE(d2.initialDir, QFileInfo(existing).absolutePath());
    QCOMPARE(h.view.readName, QStringLiteral("/other/new.xlsx"));
    QCOMPARE(h.view.optionDialogs, 1);
    QCOMPARE(h.table.recordCount(), 1);
}

void TestSalesImport::eventsEveryTenthRowWhileBusy()
{
    Harness h;
    h.setup.is_hanshuijia = false;
    QString text = Header;
    for (int i = 0; i < 25; ++i)
        text += QStringLiteral("\ng%1|||||1|0||").arg(i);
    FakeSheet s = FakeSheet::fromText(text);
    auto imp = h.make(&s, nullptr);
    int readsWhenFired = -1;
    bool busyWhenFired = false;
    int dialogsWhileBusy = -1;
    QTimer::singleShot(0, [&] {
        readsWhenFired = s.cellReads;
        busyWhenFired = isBusy();
        // A second import started from a window event does nothing.
        imp->run();
        dialogsWhileBusy = int(h.prompts.dialogs.size());
    });
    QVERIFY(!isBusy());
    imp->readWorkbook(QStringLiteral("list.xlsx"));
    QVERIFY(!isBusy());
    // Sheet rows 2 to 9 read (9 cells each), then column A of row 10.
    QCOMPARE(readsWhenFired, 8 * 9 + 1);
    QVERIFY(busyWhenFired);
    QCOMPARE(dialogsWhileBusy, 0);
    QCOMPARE(h.table.recordCount(), 25);
}

void TestSalesImport::codeMatching_data()
{
    QTest::addColumn<bool>("drZdfm");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("items"); // items 8, 9, 10
    QTest::newRow("on, no code, match") << true << QString() << QStringList{QStringLiteral("苹果礼盒")}
                                        << QStringList{QStringLiteral("1010101"), QStringLiteral("水果"), QStringLiteral("苹果")};
    QTest::newRow("on, code given") << true << QStringLiteral("123") << QStringList{}
                                    << QStringList{QStringLiteral("123"), QStringLiteral("null"), QStringLiteral("null")};
    QTest::newRow("off, no code") << false << QString() << QStringList{}
                                  << QStringList{QString(), QStringLiteral("null"), QStringLiteral("null")};
}

void TestSalesImport::codeMatching()
{
    QFETCH(bool, drZdfm);
    QFETCH(QString, code);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, items);
    Harness h;
    h.setup.DrZdfm = drZdfm;
    FakeSheet s = FakeSheet::fromText(Header + QStringLiteral("\n 苹果礼盒 |||||1|0|") + code + QStringLiteral("|"));
    auto imp = h.make(&s, nullptr);
    QStringList seen;
    imp->setGoodsMatcher([&](const QString &name) {
        seen << name;
        return GoodsMatch{true, QStringLiteral("1010101"), QStringLiteral("水果"), QStringLiteral("苹果")};
    });
    imp->readWorkbook(QStringLiteral("list.xlsx"));
    QCOMPARE(seen, calls);
    QCOMPARE((QStringList{cellText(h.table.value(0, 8)), cellText(h.table.value(0, 9)), cellText(h.table.value(0, 10))}),
             items);
}

void TestSalesImport::rateMatching_data()
{
    QTest::addColumn<bool>("zdppSlv");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("tax");
    QTest::newRow("off: default box") << false << QStringLiteral("苹果|||||100|||") << QStringLiteral("0.13")
                                      << QStringLiteral("13.00");
    QTest::newRow("on: library rate") << true << QStringLiteral("苹果|||||100|||") << QStringLiteral("0.06")
                                      << QStringLiteral("6.00");
    QTest::newRow("on: rate cell wins") << true << QStringLiteral("苹果|||||100|0.09||") << QStringLiteral("0.09")
                                        << QStringLiteral("9.00");
    QTest::newRow("on: library rate escapes the maximum") << true << QStringLiteral("梨|||||100|||")
                                                          << QStringLiteral("0.2") << QStringLiteral("20.00");
    QTest::newRow("on: library rate not a number") << true << QStringLiteral("桃|||||100|||")
                                                   << QStringLiteral("0.13") << QStringLiteral("13.00");
    QTest::newRow("on: no entry") << true << QStringLiteral("李|||||100|||") << QStringLiteral("0.13")
                                  << QStringLiteral("13.00");
    QTest::newRow("on: entry without a known code") << true << QStringLiteral("杏|||||100|||")
                                                    << QStringLiteral("0.13") << QStringLiteral("13.00");
    QTest::newRow("on: quote in the name") << true << QStringLiteral("O'Neil|||||100|||") << QStringLiteral("0.03")
                                           << QStringLiteral("3.00");
    QTest::newRow("on: 6 columns") << true << QStringLiteral("苹果|||||100") << QStringLiteral("0.06")
                                   << QStringLiteral("6.00");
}

// A goods library and tax-code table for the matching tests.
static void fillLibrary(qmtest::CodeTables &db)
{
    db.addTaxCode(QStringLiteral("1010101"), QStringLiteral("苹果"), QStringLiteral("水果"), QStringLiteral("0.09"));
    db.addTaxCode(QStringLiteral("10101"), QStringLiteral("谷物"), QStringLiteral("农产品"), QStringLiteral("0.09"));
    db.addGoods(QStringLiteral(" 苹果 "), QStringLiteral("0.06"), QStringLiteral("1010101"));
    db.addGoods(QStringLiteral("红富士苹果"), QStringLiteral("0.06"), QStringLiteral("10101"));
    db.addGoods(QStringLiteral("梨"), QStringLiteral("0.2"), QStringLiteral("1010101"));
    db.addGoods(QStringLiteral("桃"), QStringLiteral("abc"), QStringLiteral("1010101"));
    db.addGoods(QStringLiteral("杏"), QStringLiteral("0.05"), QStringLiteral("999"));
    db.addGoods(QStringLiteral("O'Neil"), QStringLiteral("0.03"), QStringLiteral("1010101"));
}

void TestSalesImport::rateMatching()
{
    QFETCH(bool, zdppSlv);
    QFETCH(QString, row);
    QFETCH(QString, rate);
    QFETCH(QString, tax);

    qmtest::CodeTables db;
    fillLibrary(db);
    Harness h;
    h.setup.is_hanshuijia = false;
    h.setup.ZdppSlv = zdppSlv;
    h.options.libraryDb = db.libraryDb();
    const bool six = !row.contains(QStringLiteral("|||"));
    FakeSheet s = FakeSheet::fromText((six ? QStringLiteral("A|B|C|D|E|F") : Header) + QLatin1Char('\n') + row);
    h.make(&s, nullptr)->readWorkbook(QStringLiteral("list.xlsx"));
    QCOMPARE(cellText(h.table.value(0, ItemRate)), six && !zdppSlv ? QStringLiteral("null") : rate);
    QCOMPARE(h.view.totals.at(2), tax);
}

void TestSalesImport::codesFromLibraryAndTable_data()
{
    QTest::addColumn<bool>("drZdfm");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("items"); // items 8, 9, 10

    QTest::newRow("exact library name") << true << QStringLiteral("苹果") << QString()
                                        << QStringList{QStringLiteral("1010101"), QStringLiteral("水果"), QStringLiteral("苹果")};
    QTest::newRow("longest contained name") << true << QStringLiteral("红富士苹果礼盒") << QString()
                                            << QStringList{QStringLiteral("10101"), QStringLiteral("农产品"), QStringLiteral("谷物")};
    QTest::newRow("no library name fits") << true << QStringLiteral("香蕉") << QString()
                                          << QStringList{QString(), QStringLiteral("null"), QStringLiteral("null")};
    QTest::newRow("quote in the name") << true << QStringLiteral("O'Neil") << QString()
                                       << QStringList{QStringLiteral("1010101"), QStringLiteral("水果"), QStringLiteral("苹果")};
    QTest::newRow("coding off") << false << QStringLiteral("苹果") << QString()
                                << QStringList{QString(), QStringLiteral("null"), QStringLiteral("null")};
    QTest::newRow("code given, trailing zeros") << true << QStringLiteral("香蕉") << QStringLiteral("1010101000")
                                                << QStringList{QStringLiteral("1010101000"), QStringLiteral("水果"), QStringLiteral("苹果")};
    QTest::newRow("code given, coding off") << false << QStringLiteral("苹果") << QStringLiteral("10101")
                                            << QStringList{QStringLiteral("10101"), QStringLiteral("农产品"), QStringLiteral("谷物")};
    QTest::newRow("scientific code looked up as 10101") << true << QStringLiteral("香蕉") << QStringLiteral("1.0101E18")
                                                        << QStringList{QStringLiteral("101010000000000"), QStringLiteral("农产品"), QStringLiteral("谷物")};
    QTest::newRow("code of zeros") << true << QStringLiteral("香蕉") << QStringLiteral("000")
                                   << QStringList{QStringLiteral("000"), QStringLiteral("null"), QStringLiteral("null")};
    QTest::newRow("unknown code") << true << QStringLiteral("苹果") << QStringLiteral("42")
                                  << QStringList{QStringLiteral("42"), QStringLiteral("null"), QStringLiteral("null")};
}

void TestSalesImport::codesFromLibraryAndTable()
{
    QFETCH(bool, drZdfm);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QStringList, items);

    qmtest::CodeTables db;
    fillLibrary(db);
    Harness h;
    h.setup.DrZdfm = drZdfm;
    h.options.libraryDb = db.libraryDb();
    h.options.taxCodeDb = db.taxDb();
    // The same code twice: the second row gets the same names.
    const QString row = name + QStringLiteral("|||||1|0|") + code + QStringLiteral("|");
    FakeSheet s = FakeSheet::fromText(Header + QLatin1Char('\n') + row + QLatin1Char('\n') + row);
    h.ImportHarness::make(fakeSources(&s, nullptr))->readWorkbook(QStringLiteral("list.xlsx"));
    QCOMPARE(h.table.recordCount(), 2);
    for (int r = 0; r < 2; ++r)
        QCOMPARE((QStringList{cellText(h.table.value(r, 8)), cellText(h.table.value(r, 9)), cellText(h.table.value(r, 10))}),
                 items);
    // The look-ups' read of the tax-code database ends with the reading.
    QVERIFY(db.taxDb().transaction());
    QVERIFY(db.taxDb().rollback());
}

void TestSalesImport::noTaxCodeReadWhileAMessageWaits_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("shown");
    QTest::newRow("totals") << QStringLiteral("苹果|||||1|0.13|10101|") << QStringLiteral("information");
    QTest::newRow("stop") << QStringLiteral("苹果|||||1|0.13|10101|\n苹果|||0||1|0.13|10101|")
                          << QStringLiteral("plain");
}

// A message box may wait long: no other program's write to the tax-code
// database is held up meanwhile.
void TestSalesImport::noTaxCodeReadWhileAMessageWaits()
{
    QFETCH(QString, rows);
    QFETCH(QString, shown);
    struct Probe : ScriptedPrompts {
        QSqlDatabase tax;
        QStringList seen;
        Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
        {
            const bool free = tax.transaction();
            if (free)
                tax.rollback();
            seen << (free ? QStringLiteral("free") : QStringLiteral("held"));
            return ScriptedPrompts::message(kind, text, buttons, caption);
        }
    };
    qmtest::CodeTables db;
    fillLibrary(db);
    Harness h;
    h.options.libraryDb = db.libraryDb();
    h.options.taxCodeDb = db.taxDb();
    Probe probe;
    probe.tax = db.taxDb();
    ScopedPrompts scoped(&probe);
    FakeSheet s = FakeSheet::fromText(Header + QLatin1Char('\n') + rows);
    h.ImportHarness::make(fakeSources(&s, nullptr))->readWorkbook(QStringLiteral("list.xlsx"));
    QVERIFY(!probe.shown.isEmpty());
    QVERIFY(probe.transcript().first().startsWith(shown));
    QCOMPARE(cellText(h.table.value(0, ItemCodeName)), QStringLiteral("谷物"));
    QCOMPARE(probe.seen, QStringList(probe.seen.size(), QStringLiteral("free")));
}

QTEST_MAIN(TestSalesImport)
#include "tst_salesimport.moc"

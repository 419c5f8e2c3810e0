// The sales-list import over real workbook files: which sheet each reader
// takes, the switch to the Excel stand-in, and damaged input.

#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "importharness.h"
#include "import/cellsource.h"
#include "import/salesimport.h"
#include "platform/errors.h"
#include "scriptedprompts.h"
#include "workbookmaker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

void writeHeader(XlsxSheet &s)
{
    const QStringList head = salesListHeader();
    for (int c = 0; c < head.size(); ++c)
        s.setString(0, c, head[c]);
}

// One data row: name, amount, rate.
void writeLine(XlsxSheet &s, int row, const QString &name, double amount, double rate)
{
    s.setString(row, 0, name);
    s.setNumber(row, 5, amount);
    s.setNumber(row, 6, rate);
}

struct Run : qmtest::ImportHarness {
    bool ok = true;

    void import(const QString &path, bool fast)
    {
        setup.is_Ksfs = fast;
        setup.is_hanshuijia = false;
        auto imp = make();
        imp->setGoodsMatcher([](const QString &) { return GoodsMatch(); });
        ok = guarded([&] { imp->readWorkbook(path); });
    }
};

} // namespace

class TestImportWorkbooks : public QObject {
    Q_OBJECT
private slots:
    void sheetOfEachReader_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("name");
        QTest::newRow("fast: first sheet") << true << QStringLiteral("第一页");
        QTest::newRow("常规: active sheet") << false << QStringLiteral("第二页");
    }
    void sheetOfEachReader()
    {
        QFETCH(bool, fast);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.xlsx"));
        XlsxMaker maker;
        XlsxSheet &first = maker.addSheet(QStringLiteral("Sheet1"));
        writeHeader(first);
        writeLine(first, 1, QStringLiteral("第一页"), 100, 0.13);
        XlsxSheet &second = maker.addSheet(QStringLiteral("Sheet2"));
        writeHeader(second);
        writeLine(second, 1, QStringLiteral("第二页"), 200, 0.13);
        maker.setActiveSheet(1);
        QVERIFY(maker.save(path));

        Run run;
        run.import(path, fast);
        QVERIFY(run.ok);
        QCOMPARE(run.table.recordCount(), 1);
        QCOMPARE(run.table.value(0, ItemName).toString(), name);
    }

    void codeStoredAsNumber_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("component") << true;
        QTest::newRow("Excel") << false;
    }
    void codeStoredAsNumber()
    {
        QFETCH(bool, fast);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.xlsx"));
        XlsxMaker maker;
        XlsxSheet &s = maker.addSheet(QStringLiteral("Sheet1"));
        writeHeader(s);
        writeLine(s, 1, QStringLiteral("苹果"), 100, 0.13);
        s.setNumber(1, 7, 1010101000000000000.0);
        QVERIFY(maker.save(path));
        Run run;
        run.import(path, fast);
        QCOMPARE(run.table.value(0, ItemCode).toString(), QStringLiteral("101010100000000"));
    }

    void commaSeparatedTextThroughExcel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QVERIFY(writeCsv(path,
                         {QStringList{QStringLiteral("商品名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                                      QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                      QStringLiteral("税率")},
                          QStringList{QStringLiteral("苹果"), QString(), QString(), QStringLiteral("2"),
                                      QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("0.13")}},
                         CsvEncoding::Utf8));
        Run run;
        run.import(path, true);
        QVERIFY(run.ok);
        // No word about the switch: only the totals.
        QCOMPARE(run.prompts.transcript(),
                 QStringList{QStringLiteral("information: 本开票清单合计数\r\n\r\n　含税金额合计：113.00\r\n"
                                            "不含税金额合计：100.00\r\n　　　税额合计：13.00")});
        QCOMPARE(run.table.recordCount(), 1);
    }

    void damagedInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown"); // start of the one message shown
        const QString cannotRead = QStringLiteral("error: 无法读取工作簿");
        QTest::newRow("truncated .xlsx") << QStringLiteral("truncated") << cannotRead;
        QTest::newRow("zip without the workbook part") << QStringLiteral("noworkbook") << cannotRead;
        // Excel opens a text file named .xls as text: one column.
        QTest::newRow(".xls that is text") << QStringLiteral("textxls")
                                           << QStringLiteral("warning: 开票清单的Excel表有问题，列数不满6列!");
        QTest::newRow("sheet XML cut") << QStringLiteral("cutsheet") << cannotRead;
        QTest::newRow("empty file") << QStringLiteral("empty")
                                    << QStringLiteral("warning: 开票清单的Excel表不满两行，无数据!");
    }
    void damagedInput()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("list.xlsx"));
        if (kind == QLatin1String("truncated") || kind == QLatin1String("cutsheet")) {
            XlsxMaker maker;
            XlsxSheet &s = maker.addSheet(QStringLiteral("Sheet1"));
            writeHeader(s);
            for (int r = 1; r < 200; ++r)
                writeLine(s, r, QStringLiteral("商品%1").arg(r), r, 0.13);
            QVERIFY(maker.save(path));
            if (kind == QLatin1String("truncated")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.resize(f.size() / 2));
            } else {
                QByteArray rows;
                for (int r = 2; r < 50; ++r)
                    rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>商品</t></is></c>"
                                           "<c r=\"F%1\"><v>10</v></c></row>").arg(r).toUtf8();
                ZipParts parts = xlsxParts(rows);
                for (auto &p : parts)
                    if (p.first.contains(QLatin1String("worksheets/sheet")))
                        p.second.chop(p.second.size() / 3);
                QVERIFY(writeZip(path, parts));
            }
        } else if (kind == QLatin1String("noworkbook")) {
            ZipParts parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
            parts.erase(std::remove_if(parts.begin(), parts.end(),
                                       [](const auto &p) { return p.first == QLatin1String("xl/workbook.xml"); }),
                        parts.end());
            QVERIFY(writeZip(path, parts));
        } else if (kind == QLatin1String("textxls")) {
            path = dir.filePath(QStringLiteral("list.xls"));
            QVERIFY(writeText(path, QStringLiteral("这不是一个工作簿\r\n只是文字\r\n"), CsvEncoding::Gbk));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        Run run;
        run.table.setRecordCount(3);
        run.import(path, true);
        // The component's failure passes to the Excel stand-in without a
        // word; its failure or early end is the one message. The earlier
        // rows stay, nothing is left locked, no totals are shown.
        QVERIFY(!run.table.isUpdating());
        QCOMPARE(run.prompts.transcript().size(), 1);
        QVERIFY2(run.prompts.transcript().at(0).startsWith(shown), qPrintable(run.prompts.transcript().at(0)));
        QCOMPARE(run.table.recordCount(), 3);
        QCOMPARE(run.view.totals, (QStringList{QString(), QString(), QString()}));
    }

    // A sheet whose dimension and string count lie, holding two goods lines:
    // both lines are imported by either reader.
    void lyingSizesImportTheirRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.xlsx"));
        QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"F1\" t=\"s\"><v>0</v></c></row>";
        for (int r = 2; r <= 3; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"s\"><v>"
                + QByteArray::number(r - 1) + "</v></c><c r=\"F" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r * 100)
                + "</v></c></row>";
        ZipParts parts = xlsxParts(rows, {QStringLiteral("名称"), QStringLiteral("笔"), QStringLiteral("纸")});
        for (auto &p : parts) {
            if (p.first.contains(QLatin1String("worksheets/sheet")))
                p.second.replace("<sheetData>", "<dimension ref=\"A1:Q1048576\"/><sheetData>");
            else if (p.first.contains(QLatin1String("sharedStrings")))
                p.second.replace("<sst ", "<sst uniqueCount=\"5000000\" ");
        }
        QVERIFY(writeZip(path, parts));
        for (bool fast : {true, false}) {
            Run run;
            run.import(path, fast);
            QVERIFY(run.ok);
            QCOMPARE(run.table.recordCount(), 2);
            QCOMPARE(run.table.value(1, ItemName).toString(), QStringLiteral("纸"));
            QCOMPARE(run.view.totals, (QStringList{"500.00", "500.00", "0.00"}));
        }
    }

    // A workbook the component refuses as too large is not read again by
    // Excel, which would refuse it too: one message, Excel never started.
    void tooLargeNotHandedToExcel_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QByteArray>("beforeSheetData");
        QTest::addColumn<QByteArray>("sstAttributes");
        QTest::newRow("row beyond the sheet")
            << QByteArray("<row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row>") << QByteArray() << QByteArray();
    }
    void tooLargeNotHandedToExcel()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QByteArray, beforeSheetData);
        QFETCH(QByteArray, sstAttributes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.xlsx"));
        ZipParts parts = xlsxParts(sheetData, {QStringLiteral("a")});
        for (auto &p : parts) {
            if (p.first.contains(QLatin1String("worksheets/sheet")))
                p.second.replace("<sheetData>", beforeSheetData + "<sheetData>");
            else if (p.first.contains(QLatin1String("sharedStrings")))
                p.second.replace("<sst ", "<sst " + sstAttributes);
        }
        QVERIFY(writeZip(path, parts));

        Run run;
        run.table.setRecordCount(3);
        int excelOpened = 0;
        struct CountingExcel : ExcelCellSource {
            int &opened;
            explicit CountingExcel(int &n) : opened(n) {}
            void open(const QString &p) override
            {
                ++opened;
                ExcelCellSource::open(p);
            }
        };
        run.setup.is_Ksfs = true;
        auto imp = run.make([&](CellSource::Kind kind) -> std::unique_ptr<CellSource> {
            if (kind == CellSource::Excel)
                return std::make_unique<CountingExcel>(excelOpened);
            return std::make_unique<ComponentCellSource>();
        });
        imp->setGoodsMatcher([](const QString &) { return GoodsMatch(); });
        QVERIFY(!guarded([&] { imp->readWorkbook(path); }));
        QCOMPARE(excelOpened, 0);
        QCOMPARE(run.prompts.transcript().size(), 1);
        QVERIFY2(run.prompts.transcript().at(0).startsWith(QStringLiteral("error: 工作簿“")), qPrintable(run.prompts.transcript().at(0)));
        QVERIFY2(run.prompts.transcript().at(0).contains(QStringLiteral("太大，无法读取")), qPrintable(run.prompts.transcript().at(0)));
        QCOMPARE(run.table.recordCount(), 3);
        QVERIFY(!run.table.isUpdating());
    }
};

QTEST_MAIN(TestImportWorkbooks)
#include "tst_importworkbooks.moc"

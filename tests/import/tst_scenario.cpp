// End to end: the scenario runner drives the main window's import.

#include "scenariorun.h"
#include "workbookmaker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm::test;

namespace {

// A sheet from "|"-separated rows below the header; numbers stay numbers.
void fillSheet(XlsxSheet &s, const QStringList &rows)
{
    const QStringList head = salesListHeader();
    for (int c = 0; c < head.size(); ++c)
        s.setString(0, c, head[c]);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c) {
            bool isNumber = false;
            const double v = cells[c].toDouble(&isNumber);
            if (cells[c].isEmpty())
                continue;
            if (isNumber)
                s.setNumber(r + 1, c, v);
            else
                s.setString(r + 1, c, cells[c]);
        }
    }
}

} // namespace

class TestScenario : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Runs a scenario in a fresh program folder; returns stdout lines.
    QStringList run(const QString &scenario) { return runScenario(m_dir.path(), scenario); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(scenarioProgram()), qPrintable(scenarioProgram()));

        XlsxMaker two;
        fillSheet(two.addSheet(QStringLiteral("Sheet1")), {QStringLiteral("第一页|||||100|0.13||")});
        fillSheet(two.addSheet(QStringLiteral("Sheet2")), {QStringLiteral("第二页|型号|个|2|50|100|0.13|1.010101E18|")});
        two.setActiveSheet(1);
        QVERIFY(two.save(m_dir.filePath(QStringLiteral("two.xlsx"))));

        XlsxMaker header;
        fillSheet(header.addSheet(QStringLiteral("Sheet1")), {});
        QVERIFY(header.save(m_dir.filePath(QStringLiteral("header.xlsx"))));

        QVERIFY(writeCsv(m_dir.filePath(QStringLiteral("list.csv")),
                         {QStringList{QStringLiteral("商品名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                                      QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                      QStringLiteral("税率")},
                          QStringList{QStringLiteral("苹果"), QString(), QString(), QString(), QString(),
                                      QStringLiteral("113"), QStringLiteral("0.13")}},
                         CsvEncoding::Utf8));
    }

    void scenarios_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("常规 reads the active sheet; answers kept for the next import")
            << QStringLiteral("dialog no normal\nimport two.xlsx\nprint captions\nimport two.xlsx\n")
            << QStringList{
                   QStringLiteral("== import"),
                   QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                   QStringLiteral("shown preimport: yes fast"),
                   QStringLiteral("shown information: 本开票清单合计数\\r\\n\\r\\n　含税金额合计：113.00\\r\\n"
                                  "不含税金额合计：100.00\\r\\n　　　税额合计：13.00"),
                   QStringLiteral("captions \"单价(不含税)\" \"金额(不含税)\""),
                   QStringLiteral("== import"),
                   QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                   QStringLiteral("shown preimport: no normal"),
                   QStringLiteral("shown information: 本开票清单合计数\\r\\n\\r\\n　含税金额合计：113.00\\r\\n"
                                  "不含税金额合计：100.00\\r\\n　　　税额合计：13.00"),
                   QStringLiteral("== end"),
                   QStringLiteral("table 1"),
                   QStringLiteral("record 0: 1 | \"第二页\" | \"型号\" | \"个\" | \"2\" | \"50\" | 100 | \"0.13\" | "
                                  "\"101010100000000\" | \"谷物\" | \"谷物\" | null"),
                   QStringLiteral("totals \"113.00\" \"100.00\" \"13.00\"")};

        QTest::newRow("fast reads the first sheet")
            << QStringLiteral("dialog yes fast\nimport two.xlsx\n")
            << QStringList{QStringLiteral("== import"), QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                           QStringLiteral("shown preimport: yes fast"),
                           QStringLiteral("shown information: 本开票清单合计数\\r\\n\\r\\n　含税金额合计：100.00\\r\\n"
                                          "不含税金额合计：88.50\\r\\n　　　税额合计：11.50"),
                           QStringLiteral("== end"), QStringLiteral("table 1"),
                           QStringLiteral("record 0: 1 | \"第一页\" | \"\" | \"\" | \"\" | \"\" | 100 | \"0.13\" | \"\" | "
                                          "null | null | null"),
                           QStringLiteral("totals \"100.00\" \"88.50\" \"11.50\"")};

        QTest::newRow("comma-separated text through all files, no word about the switch")
            << QStringLiteral("filter 2\nimport list.csv\n")
            << QStringList{QStringLiteral("== import"), QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                           QStringLiteral("shown preimport: yes fast"),
                           QStringLiteral("shown information: 本开票清单合计数\\r\\n\\r\\n　含税金额合计：113.00\\r\\n"
                                          "不含税金额合计：100.00\\r\\n　　　税额合计：13.00"),
                           QStringLiteral("== end"), QStringLiteral("table 1"),
                           QStringLiteral("record 0: 1 | \"苹果\" | \"\" | \"\" | \"\" | \"\" | 113 | \"0.13\" | null | "
                                          "null | null | null"),
                           QStringLiteral("totals \"113.00\" \"100.00\" \"13.00\"")};

        QTest::newRow("header only keeps the table; close box keeps the settings")
            << QStringLiteral("import list.csv\ndialog no normal close\nimport header.xlsx\nprint captions\n")
            << QStringList{QStringLiteral("== import"), QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                           QStringLiteral("shown preimport: yes fast"),
                           QStringLiteral("shown information: 本开票清单合计数\\r\\n\\r\\n　含税金额合计：113.00\\r\\n"
                                          "不含税金额合计：100.00\\r\\n　　　税额合计：13.00"),
                           QStringLiteral("== import"), QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                           QStringLiteral("shown preimport: yes fast"),
                           QStringLiteral("shown warning: 开票清单的Excel表不满两行，无数据!"),
                           QStringLiteral("captions \"单价(含税)\" \"金额(含税)\""), QStringLiteral("== end"),
                           QStringLiteral("table 1"),
                           QStringLiteral("record 0: 1 | \"苹果\" | \"\" | \"\" | \"\" | \"\" | 113 | \"0.13\" | null | "
                                          "null | null | null"),
                           QStringLiteral("totals \"\" \"\" \"\"")};

        QTest::newRow("cancelled open dialog changes nothing")
            << QStringLiteral("cancel\nimport\n")
            << QStringList{QStringLiteral("== import"), QStringLiteral("dialog open: 导入开票销货清单（Excel表格）"),
                           QStringLiteral("== end"), QStringLiteral("table 0"), QStringLiteral("totals \"\" \"\" \"\"")};

        QTest::newRow("bad scenario line") << QStringLiteral("frobnicate\n")
                                           << QStringList{QStringLiteral("exit 2: scenario line 1: unknown command frobnicate")};
    }

    void scenarios()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        QCOMPARE(run(scenario), expected);
    }
};

QTEST_GUILESS_MAIN(TestScenario)
#include "tst_scenario.moc"

// End to end: a sales list imported and exported through the main window
// by the scenario runner, and the written files read back.

#include "scenariorun.h"
#include "workbookmaker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm::test;

class TestScenarioExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QStringList run(const QString &scenario) { return runScenario(m_dir.path(), scenario); }

    // The lines from "== export" up to the next "== " line.
    static QStringList exportPart(const QStringList &lines)
    {
        QStringList out;
        bool in = false;
        for (const QString &l : lines) {
            if (l.startsWith(QLatin1String("== ")))
                in = l.startsWith(QLatin1String("== export"));
            if (in)
                out << l;
        }
        return out;
    }

    const QString common = QStringLiteral("filter 2\nimport list.csv\n"
                                          "set buyer 上海示例科技有限公司\nset KPR 张开票\nset XSF_MC 南京示例商贸有限公司\n"
                                          "set remarks 第一行\\n第二行\n");

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(scenarioProgram()), qPrintable(scenarioProgram()));
        QVERIFY(writeCsv(m_dir.filePath(QStringLiteral("list.csv")),
                         {QStringList{"商品名称", "规格", "单位", "数量", "单价", "金额", "税率", "税收分类编码", "折扣金额"},
                          QStringList{"大米", "5kg", "袋", "2", "56.5", "113", "0.13", "1010101", "11.3"},
                          QStringList{"面粉", "", "", "", "", "109", "0.09", "1010101", ""}},
                         CsvEncoding::Utf8));
    }

    void paperExport()
    {
        const QString out = m_dir.filePath(QStringLiteral("out.xml"));
        const QStringList lines = run(common + QStringLiteral("file out.xml\nexport paper\nprint xml out.xml\n"));
        const QStringList part = exportPart(lines);
        QVERIFY2(part.size() > 4, qPrintable(lines.join('\n')));
        QCOMPARE(part.mid(0, 4),
                 (QStringList{QStringLiteral("== export paper"), QStringLiteral("dialog save: 生成开票文件（xml格式）"),
                              QStringLiteral("shown information: ") + out
                                  + QStringLiteral("\\r\\n开票文件生成成功！\\r\\n\\r\\n请在开票软件中导入该.xml文件并开具发票。"),
                              QStringLiteral("written \"") + out + QLatin1Char('"')}));
        for (const QString &want :
             {QStringLiteral("  Kp/Fpxx/Zsl = \"1\""), QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Gfmc = \"上海示例科技有限公司\""),
              QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Bz = \"第一行\\r\\n第二行\""),
              QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Dj = \"50\""), QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Je = \"-10.00\""),
              QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Je = \"100.00\""), QStringLiteral("  Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Se = \"9.00\"")})
            QVERIFY2(part.contains(want), qPrintable(want + QStringLiteral("\n--\n") + part.join('\n')));
        QVERIFY(!lines.contains(QStringLiteral("unanswered questions 1")));
    }

    void electronicExportByLineMaximum()
    {
        const QStringList lines =
            run(common + QStringLiteral("set Max_Line 1\nfile e.xml\nexport electronic\nprint xml e_0002.xml\n"));
        const QStringList part = exportPart(lines);
        QVERIFY2(part.contains(QStringLiteral("written \"") + m_dir.filePath(QStringLiteral("e_0001.xml")) + QLatin1Char('"')),
                 qPrintable(part.join('\n')));
        QVERIFY(part.contains(QStringLiteral("written \"") + m_dir.filePath(QStringLiteral("e_0002.xml")) + QLatin1Char('"')));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("e.xml"))));
        QVERIFY(part.contains(
            QStringLiteral("  business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_XMXXS class=\"COMMON_FPKJ_XMXX\" size=\"1\" = \"\"")));
        QVERIFY(part.contains(QStringLiteral("  business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_XMXXS/COMMON_FPKJ_XMXX/XMMC = \"面粉\"")));
        QVERIFY(part.contains(QStringLiteral("  business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_FPT/HJJE = \"100.00\"")));
    }
};

QTEST_GUILESS_MAIN(TestScenarioExport)
#include "tst_scenario_export.moc"

// End to end: the scenario runner drives the code-file imports and the
// result monitor.

#include "codelibsfixture.h"
#include "scenariorun.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm::test;

namespace {

QString goodsFile(const QString &records, const QString &encoding = QStringLiteral("GBK"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<Data TYPE=\"SPBIANMA\"><SPXX>%2</SPXX></Data>\n")
        .arg(encoding, records);
}

// The lines of one kind ("entry", "row", ...) that follow a heading line.
QStringList section(const QStringList &lines, const QString &heading)
{
    QStringList out;
    int i = int(lines.indexOf(heading));
    if (i < 0)
        return {QStringLiteral("missing ") + heading};
    for (++i; i < lines.size() && !lines[i].startsWith(QLatin1String("==")) &&
              (lines[i].startsWith(QLatin1String("entry ")) || lines[i].startsWith(QLatin1String("row ")) ||
               lines[i].startsWith(QLatin1String("file ")) || lines[i].startsWith(QLatin1String("log: ")) ||
               lines[i].startsWith(QLatin1String("errors: ")));
         ++i)
        out << lines[i];
    return out;
}

} // namespace

class TestScenarioCodeLibs : public QObject {
    Q_OBJECT
private slots:
    void cancelledImportNeverReachesTheLibrary()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeTextFile(dir.filePath("old.xml"), goodsFile("<R MC=\"笔\" SPFLBM=\"999\"/>"));
        // Declared gb2312, holding 喆 (GBK only).
        writeTextFile(dir.filePath("new.xml"), goodsFile("<R MC=\"笔\" SPFLBM=\"1\"/><R MC=\"喆牌纸\" SPFLBM=\"2\"/>",
                                                         QStringLiteral("gb2312")));
        writeTextFile(dir.filePath("kh.xml"), "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                              "<Data TYPE=\"KEHUBIANMA\"><KHXX><R MC=\"甲公司\"/></KHXX></Data>\n");
        const QStringList lines = runScenario(dir.path(), "answer yes\n"
                                                          "codes goods save old.xml\n"
                                                          "codes goods cancel new.xml\n"
                                                          "answer ok\n"
                                                          "answer yes\n"
                                                          "codes goods save kh.xml\n"
                                                          "print library\n");
        QCOMPARE(lines.filter("exit "), QStringList());
        QCOMPARE(lines.filter("shown "),
                 QStringList({"shown question: 将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？",
                              "shown warning: 文件格式不正确！请检查是否是从【税控开票软件】导出的自定义商品文件！",
                              "shown question: 将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？"}));
        QCOMPARE(lines.filter("preview "), QStringList({"preview 1", "preview 2", "preview 0"}));
        QVERIFY(lines.contains(QStringLiteral("row 2: \"\" | \"喆牌纸\" | \"\" | \"\" | \"\" | \"\" | \"\" | \"\" | \"\" | "
                                              "\"\" | \"\" | \"2\" | \"\" | \"\" | \"\" | \"\" | \"\"")));
        const QStringList library = section(lines, "qyspbm 1");
        QCOMPARE(library.size(), 1);
        QVERIFY2(library[0].startsWith("entry 1: 1 | \"\" | \"笔\" |") && library[0].contains("| \"999\" |"),
                 qPrintable(library[0]));
        QCOMPARE(section(lines, "khxx 0"), QStringList());
        QVERIFY(!lines.contains("unanswered questions 1"));
    }

    void monitorScansHostileFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("results"));
        QStringEncoder gbk("GBK");
        QFile ok(dir.filePath("results/a.xml"));
        QVERIFY(ok.open(QIODevice::WriteOnly));
        ok.write(gbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><business><RESPONSE_COMMON_FPKJ>"
                                    "<RETURNCODE>0000</RETURNCODE><RETURNMSG>喆</RETURNMSG></RESPONSE_COMMON_FPKJ>"
                                    "</business>")));
        ok.close();
        QFile deep(dir.filePath("results/b.xml"));
        QVERIFY(deep.open(QIODevice::WriteOnly));
        deep.write(QByteArray("<a>").repeated(150000) + QByteArray("</a>").repeated(150000));
        deep.close();
        const QStringList lines = runScenario(dir.path(), "monitor results - 2099-12-31\n");
        QCOMPARE(lines.filter("exit "), QStringList());
        QCOMPARE(section(lines, "monitor files 2"), QStringList({"file 1: \"a.xml\"", "file 2: \"b.xml\""}));
        const QStringList log = section(lines, "log 12");
        QVERIFY(log.contains("log: \"返回信息：喆\""));
        QVERIFY(log.contains("log: \"文件格式错误，请检查该文件是否为开票结果文件！\""));
        QCOMPARE(section(lines, "errors 1").size(), 1);
    }
};

QTEST_MAIN(TestScenarioCodeLibs)
#include "tst_scenario_codelibs.moc"

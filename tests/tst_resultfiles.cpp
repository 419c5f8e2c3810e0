#include "invoicefiles/resultfiles.h"
#include "platform/errors.h"
#include "resultfilefixture.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

using namespace qm;
using namespace qmtest;

namespace {

const QString kSeparator(40, QChar(0x2014));

QStringList valueLines(const QString &code, const QString &msg,
                       const QString &dm = QStringLiteral("050001900111"))
{
    return {QStringLiteral("发票请求流水号：QM20261210000001"), QStringLiteral("发票代码：") + dm,
            QStringLiteral("发票号码：12345678"), QStringLiteral("开票日期：20261210101112"),
            QStringLiteral("返回代码：") + code, QStringLiteral("返回信息：") + msg};
}

QByteArray utf8(const QString &text) { return text.toUtf8(); }

QDateTime local(const QDate &day, const QTime &time) { return QDateTime(day, time); }

} // namespace

class TestResultFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_scanDir;
    const QDate D{2026, 3, 10};

    QString fixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        if (!writeKpjgFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A folder of files last written around one day, and a sub-folder
        // whose own file would be in every range.
        m_scanDir = m_dir.filePath(QStringLiteral("scan"));
        QVERIFY(QDir().mkpath(m_scanDir + QStringLiteral("/sub")));
        const QByteArray ok = utf8(kpjgXml(kpjgValues(QStringLiteral("0000"), QStringLiteral("成功"))));
        const struct {
            const char *name;
            QDateTime modified;
        } files[] = {
            {"d0_2359.xml", local(D.addDays(-1), QTime(23, 59, 59))},
            {"d1_0000.xml", local(D, QTime(0, 0))},
            {"D1_2359.txt", local(D, QTime(23, 59))},
            {".hidden.xml", local(D, QTime(12, 0))},
            {"d2_0000.xml", local(D.addDays(1), QTime(0, 0))},
            {"sub/inner.xml", local(D, QTime(12, 0))},
        };
        for (const auto &f : files)
            QVERIFY(writeKpjgFile(m_scanDir + QLatin1Char('/') + QLatin1String(f.name), ok, f.modified));
    }

    void analyze_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("log");    // without the separator
        QTest::addColumn<QStringList>("errors"); // %1 stands for the path

        const QString ok = QStringLiteral("0000");
        const QStringList failed = {QStringLiteral("开票失败：%1")};
        QTest::newRow("issued") << utf8(kpjgXml(kpjgValues(ok, QStringLiteral("开具成功"))))
                                << valueLines(ok, QStringLiteral("开具成功")) + QStringList{"开票成功！"}
                                << QStringList();
        QTest::newRow("blank before 0000")
            << utf8(kpjgXml(kpjgValues(QStringLiteral(" 0000"), QStringLiteral("税号不符"))))
            << valueLines(QStringLiteral(" 0000"), QStringLiteral("税号不符")) + QStringList{"开票失败！"}
            << failed + QStringList{"出错信息：税号不符"};
        QTest::newRow("empty code")
            << utf8(kpjgXml(kpjgValues(QString(), QStringLiteral("无返回代码"))))
            << valueLines(QString(), QStringLiteral("无返回代码")) + QStringList{"开票失败！"}
            << failed + QStringList{"出错信息：无返回代码"};
        QTest::newRow("code with children")
            << utf8(kpjgXml(kpjgValues(QStringLiteral("<A>0000</A>"), QStringLiteral("x"))))
            << QStringList{"未找到RETURNCODE节点"} << QStringList();
        QTest::newRow("code missing")
            << utf8(kpjgXml(kpjgElement(QStringLiteral("FP_DM"), QStringLiteral("1"))))
            << QStringList{"未找到RETURNCODE节点"} << QStringList();
        QString noDm = kpjgValues(ok, QStringLiteral("成功"));
        noDm.remove(QRegularExpression(QStringLiteral(" *<FP_DM>[^<]*</FP_DM>\n")));
        QTest::newRow("no FP_DM") << utf8(kpjgXml(noDm))
                                  << valueLines(ok, QStringLiteral("成功"), QStringLiteral("null"))
                                         + QStringList{"开票成功！"}
                                  << QStringList();
        QTest::newRow("longer name first")
            << utf8(kpjgXml(kpjgElement(QStringLiteral("OLD_RETURNCODE_1"), ok)
                            + kpjgValues(QStringLiteral("4001"), QStringLiteral("成功"))))
            << valueLines(ok, QStringLiteral("成功")) + QStringList{"开票成功！"} << QStringList();
        QTest::newRow("document element Business")
            << utf8(kpjgXml(kpjgValues(ok, QStringLiteral("x")), QStringLiteral("Business")))
            << QStringList{"未找到RETURNCODE节点"} << QStringList();
        QTest::newRow("message in CDATA, comment around")
            << utf8(kpjgXml(QStringLiteral("<!-- reply -->\n")
                            + kpjgValues(QStringLiteral("9"), QStringLiteral("<![CDATA[a<b]]>"))))
            << valueLines(QStringLiteral("9"), QStringLiteral("a<b")) + QStringList{"开票失败！"}
            << failed + QStringList{"出错信息：a<b"};
        QTest::newRow("message with a child reads error")
            << utf8(kpjgXml(kpjgValues(QStringLiteral("1"), QStringLiteral("x<B/>"))))
            << valueLines(QStringLiteral("1"), QStringLiteral("error")) + QStringList{"开票失败！"}
            << failed + QStringList{"出错信息：error"};

        QStringEncoder gbk("GBK");
        QVERIFY(gbk.isValid());
        const QByteArray gbkFile =
            gbk(kpjgXml(kpjgValues(QStringLiteral("7001"), QStringLiteral("购方税号错误，请核对")),
                        QStringLiteral("business"), QStringLiteral("GBK")));
        QVERIFY(!gbk.hasError());
        QTest::newRow("GBK declared")
            << gbkFile << valueLines(QStringLiteral("7001"), QStringLiteral("购方税号错误，请核对")) + QStringList{"开票失败！"}
            << failed + QStringList{"出错信息：购方税号错误，请核对"};

        // Declared GB2312 but holding characters only GBK has, as the
        // invoicing software writes company names.
        for (const char *alias : {"gb2312", "GB_2312-80"}) {
            const QByteArray gb2312File = gbk(kpjgXml(kpjgValues(QStringLiteral("7002"), QStringLiteral("喆堃镕昇公司")),
                                                      QStringLiteral("business"), QLatin1String(alias)));
            QTest::newRow(qPrintable(QStringLiteral("%1 declared").arg(QLatin1String(alias))))
                << gb2312File << valueLines(QStringLiteral("7002"), QStringLiteral("喆堃镕昇公司")) + QStringList{"开票失败！"}
                << failed + QStringList{"出错信息：喆堃镕昇公司"};
        }

        const QStringList formatLog = {QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！")};
        const QStringList formatErr = {QStringLiteral("格式错误：%1")};
        const QByteArray whole = utf8(kpjgXml(kpjgValues(ok, QStringLiteral("成功"))));
        QTest::newRow("half written") << whole.left(whole.size() / 2) << formatLog << formatErr;
        QTest::newRow("empty file") << QByteArray() << formatLog << formatErr;
        QTest::newRow("stray text file") << QByteArray("note: reissue tomorrow\n") << formatLog << formatErr;
        // Nesting this deep crashed the document loader.
        const int levels = 150000;
        QTest::newRow("nested 150000 deep")
            << QByteArray("<business>") + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) +
                   QByteArray("</business>")
            << formatLog << formatErr;
    }

    void analyze()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, log);
        QFETCH(QStringList, errors);
        const QString path = fixture(QStringLiteral("analyze.xml"), content);

        MonitorLines out;
        out.log << QStringLiteral("before");
        Analyze_Kpjg(path, out);
        QCOMPARE(out.log, QStringList{"before"} + log + QStringList{kSeparator});
        errors.replaceInStrings(QStringLiteral("%1"), path);
        QCOMPARE(out.errors, errors);
    }

    void separatorIsFortyEmDashes()
    {
        QCOMPARE(kSeparator.size(), 40);
        QCOMPARE(kSeparator.toUtf8(), QByteArray("\xE2\x80\x94").repeated(40));
    }

    void missingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("gone.xml"));
        QVERIFY_THROWS_EXCEPTION(EReadError, ReadKpjgValue(path, QStringLiteral("business")));
        MonitorLines out;
        Analyze_Kpjg(path, out);
        QCOMPARE(out.log.first(), QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！"));
        QCOMPARE(out.errors, QStringList{QStringLiteral("格式错误：") + path});
    }

    void readValuePaths_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString p = QStringLiteral("business|RESPONSE_COMMON_FPKJ|");
        QTest::newRow("value") << "business" << p + "FP_HM" << "12345678";
        QTest::newRow("containment") << "business" << "business|COMMON|HM" << "12345678";
        QTest::newRow("missing value") << "business" << p + "NOPE" << "null";
        QTest::newRow("response node is not text") << "business" << "business|RESPONSE_COMMON_FPKJ"
                                                    << "error";
        for (const char *name : {"FPQQLSH", "FP_DM", "FP_HM", "KPRQ", "RETURNCODE", "RETURNMSG"})
            QTest::addRow("Business %s", name) << "Business" << p + name << "null";
        QTest::newRow("root only, case") << "BUSINESS" << "business" << "null";
    }

    void readValuePaths()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString file = fixture(QStringLiteral("read.xml"),
                                     utf8(kpjgXml(kpjgValues("0000", "ok"), root)));
        QCOMPARE(ReadKpjgValue(file, path), expected);
    }

    void findChildNodeContaining()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QByteArray("<r>t<Ab/><xAbc/><abc/></r>")));
        const QDomNodeList children = doc.documentElement().childNodes();
        QCOMPARE(FindChildNodeContaining(children, "Ab").nodeName(), QStringLiteral("Ab"));
        QCOMPARE(FindChildNodeContaining(children, "bc").nodeName(), QStringLiteral("xAbc"));
        QCOMPARE(FindChildNodeContaining(children, "ab").nodeName(), QStringLiteral("abc"));
        QVERIFY(FindChildNodeContaining(children, "AB").isNull());
    }

    // A file's day is taken with the offset in force at the file's own time,
    // not today's: the process runs in Central European time.
    void localDayOfFileTime_data()
    {
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("summer") << QDateTime(QDate(2026, 7, 9), QTime(22, 30), Qt::UTC)
                                << local(QDate(2026, 7, 10), QTime(0, 30));
        QTest::newRow("winter") << QDateTime(QDate(2026, 1, 9), QTime(23, 30), Qt::UTC)
                                << local(QDate(2026, 1, 10), QTime(0, 30));
        QTest::newRow("summer evening") << QDateTime(QDate(2026, 7, 10), QTime(21, 59), Qt::UTC)
                                        << local(QDate(2026, 7, 10), QTime(23, 59));
    }

    // A pipe or socket in the folder is no result file: opening a pipe would
    // wait for a writer for ever.
    void specialFilesPassedOver()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(writeKpjgFile(dir.filePath("a.xml"), "x", now));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.xml")).constData(), 0600), 0);
        const QDate today = FileTimeToLocalDateTime(now).date();
        QCOMPARE(ScanResultFolder(dir.path(), today, today).files, QStringList{"a.xml"});
    }

    void localDayOfFileTime()
    {
        QFETCH(QDateTime, utc);
        QFETCH(QDateTime, expected);
        const QDateTime got = FileTimeToLocalDateTime(utc);
        QCOMPARE(got.date(), expected.date());
        QCOMPARE(got.time(), expected.time());

        QTemporaryDir dir;
        QVERIFY(writeKpjgFile(dir.filePath("s.xml"), "x", utc));
        const QDate day = expected.date();
        QCOMPARE(ScanResultFolder(dir.path(), day, day).files, QStringList{"s.xml"});
        QCOMPARE(ScanResultFolder(dir.path(), day.addDays(-1), day.addDays(-1)).files, QStringList());
    }

    void scanRange_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("files");
        const QDate none;
        QTest::newRow("one day, both ends") << D << D
                                            << QStringList{".hidden.xml", "d1_0000.xml", "D1_2359.txt"};
        QTest::newRow("next day") << D.addDays(1) << D.addDays(1) << QStringList{"d2_0000.xml"};
        QTest::newRow("first after last") << D.addDays(1) << D << QStringList();
        QTest::newRow("no first day") << none << D.addDays(-1) << QStringList{"d0_2359.xml"};
        QTest::newRow("no last day") << D.addDays(-5) << none << QStringList();
        QTest::newRow("no days") << none << none << QStringList();
        QTest::newRow("everything, no sub-folder")
            << none << QDate(2100, 1, 1)
            << QStringList{".hidden.xml", "d0_2359.xml", "d1_0000.xml", "D1_2359.txt", "d2_0000.xml"};
    }

    void scanRange()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, files);
        const MonitorScan scan = ScanResultFolder(m_scanDir, first, last);
        QCOMPARE(scan.files, files);
        QCOMPARE(scan.log.count(kSeparator), files.size());
    }

    void scanLog_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("as typed") << QString();
        QTest::newRow("trailing separator kept") << QStringLiteral("/");
    }

    void scanLog()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QVERIFY(writeKpjgFile(dir.filePath("a.xml"), utf8(kpjgXml(kpjgValues("0000", "ok")))));
        QVERIFY(writeKpjgFile(dir.filePath("b.xml"), utf8(kpjgXml(kpjgValues("1", "bad")))));
        const QString folder = dir.path() + suffix;
        const QDate today = QDate::currentDate();
        const MonitorScan scan = ScanResultFolder(folder, today, today);

        const QStringList log = QStringList{"1、" + folder + "/a.xml"} + valueLines("0000", "ok")
                          + QStringList{"开票成功！", kSeparator, "2、" + folder + "/b.xml"}
                          + valueLines("1", "bad") + QStringList{"开票失败！", kSeparator};
        QCOMPARE(scan.log, log);
        QCOMPARE(scan.errors, (QStringList{"开票失败：" + folder + "/b.xml", "出错信息：bad"}));
        QCOMPARE(scan.files, (QStringList{"a.xml", "b.xml"}));
    }

    // A result file named in GBK bytes is listed under its readable name and
    // judged like any other.
    void gbkFileName()
    {
        QTemporaryDir dir;
        QVERIFY(writeKpjgFile(dir.filePath("a.xml"), utf8(kpjgXml(kpjgValues("0000", "ok")))));
        QStringEncoder gbk("GBK");
        const QByteArray bytes = QFile::encodeName(dir.path()) + '/' + gbk.encode(QStringLiteral("结果.xml"));
        QFile f(dir.filePath("made.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(utf8(kpjgXml(kpjgValues("1", "bad"))));
        f.close();
        QCOMPARE(::rename(QFile::encodeName(f.fileName()).constData(), bytes.constData()), 0);

        const QDate today = QDate::currentDate();
        const MonitorScan scan = ScanResultFolder(dir.path(), today, today);
        QCOMPARE(scan.files, (QStringList{"a.xml", "结果.xml"}));
        QCOMPARE(scan.errors, (QStringList{"开票失败：" + dir.path() + "/结果.xml", "出错信息：bad"}));
        QVERIFY(scan.log.contains("2、" + dir.path() + "/结果.xml"));
    }
};

int main(int argc, char **argv)
{
    // Central European time with its summer rule, so files of summer and
    // winter days are both tested whatever the machine's zone.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    QCoreApplication app(argc, argv);
    TestResultFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultfiles.moc"

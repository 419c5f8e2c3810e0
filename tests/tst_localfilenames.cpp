// File names in GBK bytes (copied from a Windows share) in the result
// monitor and the code-file windows, opened as the sales-list import opens
// them.

#include "gui/unit_shangpin.h"
#include "codelibsfixture.h"
#include "invoicefiles/resultfiles.h"
#include "platform/localfiles.h"
#include "scriptedprompts.h"
#include "resultfilefixture.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qmtest;

namespace {

QByteArray gbkBytes(const QString &text)
{
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

// Renames a file to the given bytes of a name in the same folder; returns
// the full bytes.
QByteArray renameToBytes(const QString &path, const QByteArray &name)
{
    const QByteArray target = QFile::encodeName(QFileInfo(path).absolutePath()) + '/' + name;
    if (std::rename(QFile::encodeName(path).constData(), target.constData()) != 0)
        return {};
    return target;
}

} // namespace

class TestLocalFileNames : public QObject {
    Q_OBJECT

private slots:
    // Two result files whose names read alike, one named in UTF-8 bytes and
    // one in GBK bytes: each is reported with its own content and the
    // failure of either is shown.
    void resultFilesThatReadAlike_data()
    {
        QTest::addColumn<bool>("gbkFails");
        QTest::newRow("GBK-named file refused") << true;
        QTest::newRow("UTF-8-named file refused") << false;
    }
    void resultFilesThatReadAlike()
    {
        QFETCH(bool, gbkFails);
        QTemporaryDir dir;
        const QByteArray good = kpjgXml(kpjgValues(QStringLiteral("0000"), QStringLiteral("ok"))).toUtf8();
        const QByteArray bad = kpjgXml(kpjgValues(QStringLiteral("7001"), QStringLiteral("购方税号错误"))).toUtf8();
        QVERIFY(writeKpjgFile(dir.filePath(QStringLiteral("结果.xml")), gbkFails ? good : bad));
        QVERIFY(writeKpjgFile(dir.filePath(QStringLiteral("made.xml")), gbkFails ? bad : good));
        QVERIFY(!renameToBytes(dir.filePath(QStringLiteral("made.xml")), gbkBytes(QStringLiteral("结果.xml"))).isEmpty());

        const QDate today = QDate::currentDate();
        const MonitorScan scan = ScanResultFolder(dir.path(), today, today);
        const QString path = dir.path() + QStringLiteral("/结果.xml");
        QCOMPARE(scan.files, (QStringList{QStringLiteral("结果.xml"), QStringLiteral("结果.xml")}));
        QCOMPARE(scan.log.count(QStringLiteral("开票成功！")), 1);
        QCOMPARE(scan.log.count(QStringLiteral("开票失败！")), 1);
        QCOMPARE(scan.log.count(QStringLiteral("返回代码：0000")), 1);
        QCOMPARE(scan.log.count(QStringLiteral("返回代码：7001")), 1);
        QCOMPARE(scan.errors, (QStringList{QStringLiteral("开票失败：") + path, QStringLiteral("出错信息：购方税号错误")}));
    }

    // A listed entry that cannot be opened is reported as unreadable, never
    // with the content of the other file whose name reads the same.
    void unreadableEntryIsNotItsNamesake()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QTemporaryDir dir;
        QVERIFY(writeKpjgFile(dir.filePath(QStringLiteral("结果.xml")),
                              kpjgXml(kpjgValues(QStringLiteral("0000"), QStringLiteral("ok"))).toUtf8()));
        QVERIFY(writeKpjgFile(dir.filePath(QStringLiteral("made.xml")),
                              kpjgXml(kpjgValues(QStringLiteral("7001"), QStringLiteral("bad"))).toUtf8()));
        const QByteArray gbkPath = renameToBytes(dir.filePath(QStringLiteral("made.xml")), gbkBytes(QStringLiteral("结果.xml")));
        QVERIFY(::chmod(gbkPath.constData(), 0) == 0);
        const QDate today = QDate::currentDate();
        const MonitorScan scan = ScanResultFolder(dir.path(), today, today);
        QCOMPARE(scan.log.count(QStringLiteral("开票成功！")), 1);
        QCOMPARE(scan.errors, (QStringList{QStringLiteral("格式错误：") + dir.path() + QStringLiteral("/结果.xml")}));
    }

    // A goods-code file named in GBK bytes opens, whether the name comes as
    // it reads or as Qt's file dialog decodes it (lossily).
    void codeFileNamedInGbk_data()
    {
        QTest::addColumn<bool>("lossy");
        QTest::newRow("readable name") << false;
        QTest::newRow("name as Qt decodes it") << true;
    }
    void codeFileNamedInGbk()
    {
        QFETCH(bool, lossy);
        test::CodeLibsFixture fx;
        const QString made = fx.writeFile(QStringLiteral("made.xml"),
                                          QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                                         "<Data TYPE=\"SPBIANMA\"><SPXX>"
                                                         "<R BM=\"1\" MC=\"钢板\" SPFLBM=\"1090101\" SL=\"0.13\"/>"
                                                         "<R BM=\"2\" MC=\"大米\" SPFLBM=\"1010101\" SL=\"0.09\"/>"
                                                         "</SPXX></Data>\n"));
        const QByteArray name = gbkBytes(QStringLiteral("商品编码喆.xml"));
        const QByteArray bytes = renameToBytes(made, name);
        QVERIFY(!bytes.isEmpty());
        const QString given = lossy ? QFile::decodeName(bytes) : fx.dir() + QStringLiteral("/商品编码喆.xml");
        QVERIFY(!QFileInfo::exists(given));

        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_shangpin w(nullptr, given, fx.taxDb());
        w.Timer1Timer();
        QVERIFY2(p.shown.isEmpty(), qPrintable(p.transcript().join(u'\n')));
        QCOMPARE(fx.rows(QStringLiteral("select MC,SSFLBM from ls_qyspbm order by rowid")),
                 (QStringList{QStringLiteral("钢板|1090101"), QStringLiteral("大米|1010101")}));
        QVERIFY(w.windowTitle().endsWith(QStringLiteral("/商品编码喆.xml")));
    }
};

QTEST_MAIN(TestLocalFileNames)
#include "tst_localfilenames.moc"

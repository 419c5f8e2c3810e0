#include "app/productinfo.h"
#include "app/versionservice.h"
#include "localhttpserver.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "platform/programfile.h"
#include "platform/scriptedprompts.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using qm::test::LocalHttpServer;

namespace {
const QString kVersionPath = QStringLiteral("/GetSSFLBMVer.php");
const QString kInfoPath = QStringLiteral("/vorn_sw_upgrade.inf");
const QByteArray kJson = "application/json";

// JSON written with single quotes, for readable tables.
QByteArray json(const char *text) { return QByteArray(text).replace('\'', '"'); }

QString programVersion()
{
    return QStringLiteral("%1.%2").arg(QM_VERSION_MAJOR).arg(QM_VERSION_MINOR);
}
} // namespace

class TestVersionService : public QObject {
    Q_OBJECT

    LocalHttpServer *m_server = nullptr;
    ScriptedPrompts m_prompts;
    ScopedPrompts *m_scope = nullptr;

    void useServer(const QString &base) { qputenv("QUILLMARCH_SERVER", base.toUtf8()); }

private slots:
    void init()
    {
        m_server = new LocalHttpServer;
        QVERIFY(m_server->start());
        useServer(m_server->baseUrl());
        m_prompts.clear();
        m_scope = new ScopedPrompts(&m_prompts);
    }
    void cleanup()
    {
        delete m_scope;
        m_scope = nullptr;
        delete m_server;
        m_server = nullptr;
        qunsetenv("QUILLMARCH_SERVER");
        setCodeTableVersionTimeout(30000);
    }

    void addresses()
    {
        QCOMPARE(codeTableVersionUrl(), m_server->baseUrl() + "GetSSFLBMVer.php");
        useServer(QStringLiteral("http://mirror.example/qm"));
        QCOMPARE(upgradeInfoUrl(), QStringLiteral("http://mirror.example/qm/vorn_sw_upgrade.inf"));
        QCOMPARE(setupProgramUrl(), QStringLiteral("http://mirror.example/qm/vorn_sw_setup.exe"));

        qunsetenv("QUILLMARCH_SERVER");
        const QString builtIn = serverBase();
        QVERIFY(builtIn.startsWith("http://") && builtIn.endsWith('/'));
        QVERIFY(productWebSite().startsWith("https://"));
        for (const char *bad : {"not an address", "file:///tmp/", "ftp://mirror.example/"}) {
            useServer(QString::fromLatin1(bad));
            QCOMPARE(serverBase(), builtIn);
        }
        QCOMPARE(codeTableVersionTimeout(), 30000);
    }

    void fetch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // null: the call raises

        QTest::newRow("string 42.0") << 200 << kJson << json("{'SSFLBMVer':'42.0'}") << "42.0";
        QTest::newRow("string 43.0") << 200 << kJson << json("{'code':0, 'SSFLBMVer' : '43.0'}") << "43.0";
        QTest::newRow("number 43") << 200 << kJson << json("{'SSFLBMVer':43}") << "43";
        QTest::newRow("number 43.0 as written") << 200 << kJson << json("{'SSFLBMVer': 43.0 }") << "43.0";
        QTest::newRow("number after nested member")
            << 200 << kJson << json("{'a':{'SSFLBMVer':1,'b':[2,'}']},'SSFLBMVer':45.50}") << "45.50";
        QTest::newRow("escaped member name") << 200 << kJson << json("{'SSFL\\u0042MVer':44}") << "44";
        QTest::newRow("plain text") << 200 << QByteArray("text/plain") << QByteArray("version 43.0") << "42.0";
        QTest::newRow("empty") << 200 << QByteArray("text/plain") << QByteArray() << "42.0";
        QTest::newRow("html with 200") << 200 << QByteArray("text/html")
                                       << QByteArray("<html><body><h1>Server busy</h1></body></html>") << "42.0";
        QTest::newRow("404") << 404 << QByteArray("text/html") << QByteArray("<h1>Not Found</h1>") << QString();
        QTest::newRow("500") << 500 << kJson << json("{'SSFLBMVer':'43.0'}") << QString();
        QTest::newRow("json array") << 200 << kJson << json("['43.0']") << QString();
        QTest::newRow("bare json string") << 200 << kJson << json("'43.0'") << QString();
        QTest::newRow("bare json number") << 200 << kJson << QByteArray("43") << QString();
        QTest::newRow("object without the member") << 200 << kJson << json("{'ver':'43.0'}") << QString();
        // A version with a line break would write a line of its own into the
        // settings file.
        QTest::newRow("CR LF forging a setting")
            << 200 << kJson << QByteArray(R"({"SSFLBMVer":"99\r\nXSF_MC=黑公司"})") << "42.0";
        QTest::newRow("LF") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43.0\n"})") << "42.0";
        QTest::newRow("CR") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\r.0"})") << "42.0";
        QTest::newRow("tab") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43.0\t"})") << "42.0";
        QTest::newRow("NUL") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\u0000"})") << "42.0";
        QTest::newRow("DEL") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\u007f"})") << "42.0";
        QTest::newRow("C1 next line") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\u0085x=1"})") << "42.0";
        QTest::newRow("line separator") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\u2028x=1"})") << "42.0";
        QTest::newRow("ideographic space kept") << 200 << kJson << QByteArray(R"({"SSFLBMVer":"43\u3000"})")
                                                << QStringLiteral("43\u3000");
    }
    void fetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_server->setReply(kVersionPath, status, body, contentType);
        QString got;
        bool raised = false;
        try {
            got = FetchCodeTableVersion();
        } catch (const Exception &) {
            raised = true;
        }
        if (expected.isNull())
            QVERIFY2(raised, qPrintable("returned " + got));
        else
            QCOMPARE(got, expected);
        QCOMPARE(m_server->requestCount(kVersionPath), 1);
        const LocalHttpServer::Request &r = m_server->requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void serverDownRaises()
    {
        useServer(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()));
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(EHttpError, FetchCodeTableVersion());
        QVERIFY(t.elapsed() < 5000);
    }

    void silentServerTimesOut()
    {
        m_server->setNeverAnswer(true);
        setCodeTableVersionTimeout(300);
        QElapsedTimer t;
        t.start();
        try {
            FetchCodeTableVersion();
            QFAIL("no exception");
        } catch (const EHttpError &e) {
            QCOMPARE(e.message(), QStringLiteral("Request timed out."));
        }
        QVERIFY2(t.elapsed() >= 250 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_server->requestCount(kVersionPath), 1);
    }

    void readTimeOutWaitsForSilenceNotForTheWholeReply()
    {
        // 18 bytes at 50 ms each take longer than the 500 ms read time-out,
        // but data never stops for that long.
        m_server->setDripReply(kVersionPath, "{\"SSFLBMVer\":\"46\"}", 50);
        HttpRequest request;
        request.url = m_server->baseUrl() + "GetSSFLBMVer.php";
        request.readTimeoutMs = 500;
        QElapsedTimer t;
        t.start();
        const HttpResult r = httpRun(request);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray("{\"SSFLBMVer\":\"46\"}"));
        QVERIFY2(t.elapsed() > 500, qPrintable(QString::number(t.elapsed())));
    }

    void versionRequestEndsAtItsTimeOutHoweverDataTrickles()
    {
        // A byte every 100 ms never lets a read time-out run out; the start
        // must not wait the 3 s the whole reply takes.
        m_server->setDripReply(kVersionPath, "{\"SSFLBMVer\":\"46\",\"pad\":\"0123456\"}", 100);
        setCodeTableVersionTimeout(500);
        QElapsedTimer t;
        t.start();
        try {
            const QString got = FetchCodeTableVersion();
            QFAIL(qPrintable("returned " + got));
        } catch (const EHttpError &e) {
            QCOMPARE(e.message(), QStringLiteral("Request timed out."));
        }
        QVERIFY2(t.elapsed() >= 450 && t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    }

    void onlyWebAddressesAreFetched()
    {
        for (const char *address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "no address", ""}) {
            try {
                HttpGet(QString::fromLatin1(address), 1000);
                QFAIL(address);
            } catch (const EHttpError &e) {
                QVERIFY(e.message().startsWith(QLatin1String("Invalid address")));
            }
        }
    }

    void replyCharsetIsHonoured()
    {
        HttpResult r;
        r.ok = true;
        r.contentType = QStringLiteral("text/plain; charset=GBK");
        r.body = QByteArray("\xb2\xcd\xd2\xfb"); // 餐饮 in GBK
        QCOMPARE(httpBodyText(r), QStringLiteral("餐饮"));
        r.contentType = QStringLiteral("text/plain");
        r.body = QStringLiteral("餐饮").toUtf8();
        QCOMPARE(httpBodyText(r), QStringLiteral("餐饮"));
    }

    void fileVersion()
    {
        QTemporaryDir dir;
        const QString program = dir.path() + "/quillmarch";
        setProgramFilePath(program);
        QCOMPARE(GetFileVersionText(program), programVersion());
        QCOMPARE(GetFileVersionText(program), QStringLiteral("2.7"));
        QCOMPARE(GetFileVersionText(dir.path() + "/./quillmarch"), programVersion());
        QCOMPARE(GetFileVersionText(dir.path() + "/data.dll"), QString());
        QCOMPARE(GetFileVersionText(QString()), QString());
        setProgramFilePath(QString());
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("newer minor") << "2.8" << "2.7" << 1 << true;
        QTest::newRow("numbers, not text") << "2.10" << "2.9" << 1 << true;
        QTest::newRow("missing parts are 0") << "2.7" << "2.7.0.0" << 0 << true;
        QTest::newRow("older") << "2.6.9" << "2.7" << -1 << true;
        QTest::newRow("major wins") << "3" << "2.99" << 1 << true;
        QTest::newRow("text") << "abc" << "2.7" << 0 << false;
        QTest::newRow("empty") << "" << "2.7" << 0 << false;
        QTest::newRow("half a number") << "2.x" << "2.7" << 0 << false;
        QTest::newRow("negative") << "-1" << "2.7" << 0 << false;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QFETCH(bool, valid);
        bool ok = !valid;
        const int c = compareVersions(a, b, &ok);
        QCOMPARE(ok, valid);
        QCOMPARE(c < 0 ? -1 : c > 0 ? 1 : 0, expected);
    }

    void upgradeInfoFormat()
    {
        const UpgradeInfo info = parseUpgradeInfo(
            QStringLiteral("; Quillmarch\r\n[Upgrade]\r\nversion = 2.8\r\n# mirror\r\nURL=http://x.example/s.exe\r\n"));
        QCOMPARE(info.version, QStringLiteral("2.8"));
        QCOMPARE(info.url, QStringLiteral("http://x.example/s.exe"));
    }

    void updateCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("expectedUrl"); // empty: no message
        QTest::newRow("newer, own address")
            << 200 << QByteArray("[Upgrade]\nVersion=2.8\nUrl=http://dl.example/qm-2.8.exe\n")
            << "http://dl.example/qm-2.8.exe";
        QTest::newRow("newer, no address") << 200 << QByteArray("Version=2.10\n") << "setup";
        QTest::newRow("newer, address not on the web")
            << 200 << QByteArray("Version=3.0\nUrl=file:///c:/setup.exe\n") << "setup";
        QTest::newRow("same") << 200 << QByteArray("Version=2.7.0.0\nUrl=http://dl.example/x.exe\n") << QString();
        QTest::newRow("older") << 200 << QByteArray("Version=2.6\n") << QString();
        QTest::newRow("garbage") << 200 << QByteArray("<html>busy</html>") << QString();
        QTest::newRow("not found") << 404 << QByteArray("Version=9.0\n") << QString();
    }
    void updateCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, info);
        QFETCH(QString, expectedUrl);
        m_server->setReply(kInfoPath, status, info);
        QElapsedTimer t;
        t.start();
        StartUpdateCheck(programVersion());
        QVERIFY(t.elapsed() < 1000);
        QVERIFY(m_prompts.shown.isEmpty()); // nothing before the event loop runs
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(kInfoPath), 1, 5000);
        if (expectedUrl.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(m_prompts.shown.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.shown.size(), 1, 5000);
        const ScriptedPrompts::Shown &box = m_prompts.shown.constFirst();
        QCOMPARE(box.kind, MsgKind::Information);
        const QString url = expectedUrl == "setup" ? setupProgramUrl() : expectedUrl;
        QVERIFY2(box.text.contains(url), qPrintable(box.text));
        QVERIFY2(box.text.contains("V" + programVersion()), qPrintable(box.text));
        QCOMPARE(m_server->requestCount(), 1); // nothing else is fetched
    }

    void updateCheckFailuresAreSilent()
    {
        useServer(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()));
        StartUpdateCheck(programVersion());
        QTest::qWait(300);
        QVERIFY(m_prompts.shown.isEmpty());

        // Without a version of its own the program asks nothing.
        useServer(m_server->baseUrl());
        m_server->setReply(kInfoPath, 200, "Version=9.9\n");
        StartUpdateCheck(QString());
        StartUpdateCheck(QStringLiteral("-1"));
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_prompts.shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVersionService)
#include "tst_versionservice.moc"

/*
 * Exercises, against a local HTTP server, the code-table version fetch, the HTTP helper's limits
 * (time-outs, size cap, stall floor, sink), version comparison, parsing of the upgrade information
 * file, and the update check from question to download. init() starts a fresh server, points the
 * server environment variable at it, and installs scripted prompts that record every message box
 * and answer questions from a queue. cleanup() undoes all three and puts the version time-out back
 * to 30000 ms. The download tests replace the system opener with a recorder and judge each run by
 * server request counts, files left in a temporary folder, prompts shown and progress windows
 * still open.
 */
#include "app/productinfo.h"
#include "app/versionservice.h"
#include "localhttpserver.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "platform/programfile.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using qm::test::LocalHttpServer;

namespace {
const QString kVersionPath = QStringLiteral("/GetSSFLBMVer.php");
const QString kInfoPath = QStringLiteral("/vorn_sw_upgrade.inf");
const QString kSetupPath = QStringLiteral("/vorn_sw_setup.exe");
// A stand-in setup program: a few hundred bytes of binary.
const QByteArray kSetup = QByteArray("MZ\x90\0\3\0\0\0", 8).repeated(32);
// The lowercase hex digest of the setup bytes, which the information files announce as the
// expected checksum.
const QByteArray kSetupSha = QCryptographicHash::hash(kSetup, QCryptographicHash::Sha256).toHex();
const QByteArray kJson = "application/json";

// JSON written with single quotes, for readable tables.
QByteArray json(const char *text) { return QByteArray(text).replace('\'', '"'); }

// Built from the build's major and minor version; fileVersion() shows it reads "2.7" here.
QString programVersion()
{
    return QStringLiteral("%1.%2").arg(QM_VERSION_MAJOR).arg(QM_VERSION_MINOR);
}

// The folder's files, temporary ones included.
QStringList filesIn(const QString &folder)
{
    // Hidden and system files are listed too, so a leftover partial download would be caught.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Returns an empty array when the file cannot be opened.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The open progress dialogs. Download tests expect none to remain once a check has finished.
QList<QProgressDialog *> progressWindows()
{
    QList<QProgressDialog *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<QProgressDialog *>(w))
            out << p;
    return out;
}

// A recorder in place of the system's handler for the downloaded file.
UpdateCheck::Options options(const QString &folder, QStringList *opened, bool works)
{
    UpdateCheck::Options o;
    o.downloadFolder = folder;
    o.opener = [opened, works](const QString &path) {
        *opened << path;
        return works;
    };
    return o;
}
} // namespace

// Lets Answer be used as a QTest data column in download_data.
Q_DECLARE_METATYPE(qm::Answer)

class TestVersionService : public QObject {
    Q_OBJECT

    LocalHttpServer *m_server = nullptr;
    ScriptedPrompts m_prompts;
    // While it exists, message boxes go to m_prompts. cleanup() deletes it before the server.
    ScopedPrompts *m_scope = nullptr;

    // The service functions read this variable on each call, as addresses() shows by switching it
    // mid-test.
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
        // silentServerTimesOut and versionRequestEndsAtItsTimeOutHoweverDataTrickles lower this
        // time-out, and addresses() expects the default 30000 back.
        setCodeTableVersionTimeout(30000);
    }

    void addresses()
    {
        // baseUrl() ends with a slash, so the file name is appended directly.
        QCOMPARE(codeTableVersionUrl(), m_server->baseUrl() + "GetSSFLBMVer.php");
        useServer(QStringLiteral("http://mirror.example/qm"));
        QCOMPARE(upgradeInfoUrl(), QStringLiteral("http://mirror.example/qm/vorn_sw_upgrade.inf"));
        QCOMPARE(setupProgramUrl(), QStringLiteral("http://mirror.example/qm/vorn_sw_setup.exe"));

        qunsetenv("QUILLMARCH_SERVER");
        const QString builtIn = serverBase();
        QVERIFY(builtIn.startsWith("http://") && builtIn.endsWith('/'));
        // The update comes over HTTPS from the same server.
        QCOMPARE(updateServerBase(), "https://" + builtIn.mid(7));
        QCOMPARE(setupProgramUrl(), updateServerBase() + "vorn_sw_setup.exe");
        QVERIFY(productWebSite().startsWith("https://"));
        // Each unusable value falls back to the built-in base instead of being used.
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

        // A 200 reply that is not JSON, or whose version holds a line-break or control character,
        // yields the same "42.0" as this row instead of an exception. Error statuses and JSON
        // without an object member raise.
        QTest::newRow("string 42.0") << 200 << kJson << json("{'SSFLBMVer':'42.0'}") << "42.0";
        QTest::newRow("string 43.0") << 200 << kJson << json("{'code':0, 'SSFLBMVer' : '43.0'}") << "43.0";
        QTest::newRow("number 43") << 200 << kJson << json("{'SSFLBMVer':43}") << "43";
        QTest::newRow("number 43.0 as written") << 200 << kJson << json("{'SSFLBMVer': 43.0 }") << "43.0";
        // Only the top-level member counts, even after a nested one of the same name and a brace
        // inside a string. A number keeps its digits as written, so 45.50 stays "45.50".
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
        // An ideographic space is neither a control nor a line-break character, so the version
        // keeps it.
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
        // Exactly one request per fetch: a POST with an empty body. The fetch never shows a
        // message box.
        QCOMPARE(m_server->requestCount(kVersionPath), 1);
        const LocalHttpServer::Request &r = m_server->requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void serverDownRaises()
    {
        // Connecting to a closed port is refused at once, so the error must come well within 5 s.
        useServer(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()));
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(EHttpError, FetchCodeTableVersion());
        QVERIFY(t.elapsed() < 5000);
    }

    void silentServerTimesOut()
    {
        m_server->setNeverAnswer(true);
        // 300 ms against a server that never answers. The timing window below leaves room for
        // scheduling slack but rules out waiting for the default.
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
        // The reply took longer than the read time-out in total, yet succeeded, because no single
        // gap reached 500 ms.
        QVERIFY2(t.elapsed() > 500, qPrintable(QString::number(t.elapsed())));
    }

    void sinkTakesTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<bool>("sinkTakes");
        QTest::addColumn<QString>("error"); // empty: ok
        QTest::newRow("in one piece") << 200 << 0 << true << QString();
        QTest::newRow("in many pieces") << 200 << 5 << true << QString();
        // A sink that returns false stops the transfer, and the call fails with this message.
        QTest::newRow("sink refuses") << 200 << 5 << false << "The received data could not be stored.";
        // An error status is reported by its status line, and its body is never handed to the
        // sink.
        QTest::newRow("error page stays out") << 404 << 0 << true << "HTTP/1.1 404 Not Found";
    }
    void sinkTakesTheBody()
    {
        QFETCH(int, status);
        QFETCH(int, dripMs);
        QFETCH(bool, sinkTakes);
        QFETCH(QString, error);
        // 60 bytes, so the final progress value must be 60.
        const QByteArray body = QByteArray("0123456789").repeated(6);
        if (dripMs > 0)
            m_server->setDripReply(kSetupPath, body, dripMs);
        else
            m_server->setReply(kSetupPath, status, body);
        QByteArray got;
        qint64 lastProgress = -1;
        HttpRequest request;
        request.url = m_server->baseUrl() + "vorn_sw_setup.exe";
        request.sink = [&](const QByteArray &data) {
            got += data;
            return sinkTakes;
        };
        request.progress = [&](qint64 received, qint64) { lastProgress = received; };
        const HttpResult r = httpRun(request);
        QCOMPARE(r.error, error);
        QCOMPARE(r.ok, error.isEmpty());
        // With a sink the body goes only to the sink, never into r.body.
        QVERIFY(r.body.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(got, body);
            QCOMPARE(lastProgress, qint64(body.size()));
            // No redirect happens, so the final address equals the requested one.
            QCOMPARE(r.finalUrl, request.url);
        } else if (status == 404) {
            QVERIFY(got.isEmpty());
        } else {
            QVERIFY(!got.isEmpty() && got.size() < body.size()); // stopped at the first piece
        }
    }

    void replySizeLimit_data()
    {
        QTest::addColumn<qint64>("bodyBytes");      // < 0: endless
        QTest::addColumn<qint64>("declaredLength"); // < 0: chunked
        QTest::addColumn<bool>("toSink");
        QTest::addColumn<QString>("error");        // empty: ok
        // 2 << 20 is 2,097,152 bytes (2 MiB). The "at the cap" rows show that a reply of exactly
        // this size still passes.
        const qint64 cap = 2 << 20;
        // 2 << 30 bytes, announced in Content-Length but never sent.
        const qint64 twoGiB = qint64(2) << 30;
        const QString tooLarge = QStringLiteral("Reply too large.");
        QTest::newRow("endless chunked, sink") << qint64(-1) << qint64(-1) << true << tooLarge;
        QTest::newRow("endless chunked, in memory") << qint64(-1) << qint64(-1) << false << tooLarge;
        QTest::newRow("2 GiB announced, sink") << qint64(-1) << twoGiB << true << tooLarge;
        QTest::newRow("2 GiB announced, in memory") << qint64(-1) << twoGiB << false << tooLarge;
        QTest::newRow("announced 1 byte over") << cap + 1 << cap + 1 << true << tooLarge;
        QTest::newRow("chunked 1 byte over") << cap + 1 << qint64(-1) << true << tooLarge;
        QTest::newRow("chunked at the cap") << cap << qint64(-1) << true << QString();
        QTest::newRow("announced at the cap, in memory") << cap << cap << false << QString();
    }
    void replySizeLimit()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, declaredLength);
        QFETCH(bool, toSink);
        QFETCH(QString, error);
        const qint64 cap = 2 << 20;
        // A negative body size streams without end; a negative declared length means chunked
        // transfer.
        m_server->setStreamReply(kSetupPath, bodyBytes, declaredLength);
        HttpRequest request;
        request.url = m_server->baseUrl() + "vorn_sw_setup.exe";
        request.maxBytes = cap;
        QByteArray sunk;
        qint64 pieces = 0, largestPiece = 0;
        if (toSink)
            request.sink = [&](const QByteArray &data) {
                sunk += data;
                ++pieces;
                largestPiece = qMax<qint64>(largestPiece, data.size());
                return true;
            };
        QElapsedTimer t;
        t.start();
        const HttpResult r = httpRun(request);
        QCOMPARE(r.error, error);
        // Endless replies must be cut off by the cap, not run until the 10 s bound.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        if (!error.isEmpty()) {
            QVERIFY(r.body.isEmpty());
            // The sink never receives more than the cap, even when the reply is refused.
            QVERIFY(sunk.size() <= cap);
            if (declaredLength > cap)
                QCOMPARE(sunk.size(), 0); // refused before the body was read
            return;
        }
        const QByteArray &got = toSink ? sunk : r.body;
        QCOMPARE(got.size(), bodyBytes);
        // The server fills its body with filler(0, n), so the bytes received must match it
        // exactly.
        QVERIFY(got == LocalHttpServer::filler(0, bodyBytes));
        if (toSink) {
            // Read as it came, through a bounded buffer.
            QVERIFY2(pieces > 1 && largestPiece <= 256 * 1024, qPrintable(QString::number(largestPiece)));
        }
    }

    void dripFeedStalls()
    {
        // One byte every 20 ms never lets a read time-out run out; the rate
        // floor (1 KiB in 300 ms) ends it.
        m_server->setDripReply(kSetupPath, QByteArray(4000, 'x'), 20);
        HttpRequest request;
        request.url = m_server->baseUrl() + "vorn_sw_setup.exe";
        // The read time-out is set to 30 s so that only the stall check can end this transfer. One
        // byte per 20 ms gives about 15 bytes per 300 ms, far short of 1024.
        request.readTimeoutMs = 30000;
        request.stallMs = 300;
        request.stallBytes = 1024;
        QElapsedTimer t;
        t.start();
        const HttpResult r = httpRun(request);
        QCOMPARE(r.error, QStringLiteral("Transfer stalled."));
        QVERIFY2(t.elapsed() >= 250 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    }

    void versionRequestEndsAtItsTimeOutHoweverDataTrickles()
    {
        // A byte every 100 ms never lets a read time-out run out; the start
        // must not wait the 3 s the whole reply takes.
        m_server->setDripReply(kVersionPath, "{\"SSFLBMVer\":\"46\",\"pad\":\"0123456\"}", 100);
        // 500 ms is a deadline for the whole request, unlike the read time-out, which restarts
        // with each byte.
        setCodeTableVersionTimeout(500);
        QElapsedTimer t;
        t.start();
        try {
            const QString got = FetchCodeTableVersion();
            QFAIL(qPrintable("returned " + got));
        } catch (const EHttpError &e) {
            QCOMPARE(e.message(), QStringLiteral("Request timed out."));
        }
        QVERIFY2(t.elapsed() >= 450 && t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    }

    void onlyWebAddressesAreFetched()
    {
        // A file address, an FTP address, a non-address and an empty string are each refused
        // before any connection, with a message starting "Invalid address".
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
        // Without a charset parameter the body is read as UTF-8.
        r.contentType = QStringLiteral("text/plain");
        r.body = QStringLiteral("餐饮").toUtf8();
        QCOMPARE(httpBodyText(r), QStringLiteral("餐饮"));
    }

    void fileVersion()
    {
        QTemporaryDir dir;
        const QString program = dir.path() + "/quillmarch";
        // Registers the path as the program's own file; only that path reports the build's
        // version.
        setProgramFilePath(program);
        QCOMPARE(GetFileVersionText(program), programVersion());
        QCOMPARE(GetFileVersionText(program), QStringLiteral("2.7"));
        // A path with "/./" in it still counts as the program file.
        QCOMPARE(GetFileVersionText(dir.path() + "/./quillmarch"), programVersion());
        // Any other file, and an empty path, give an empty version text.
        QCOMPARE(GetFileVersionText(dir.path() + "/data.dll"), QString());
        QCOMPARE(GetFileVersionText(QString()), QString());
        // Clears the registration so later tests see no program file.
        setProgramFilePath(QString());
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("newer minor") << "2.8" << "2.7" << 1 << true;
        // Parts compare as numbers: 10 is greater than 9, although "2.10" sorts below "2.9" as
        // text.
        QTest::newRow("numbers, not text") << "2.10" << "2.9" << 1 << true;
        QTest::newRow("missing parts are 0") << "2.7" << "2.7.0.0" << 0 << true;
        QTest::newRow("older") << "2.6.9" << "2.7" << -1 << true;
        QTest::newRow("major wins") << "3" << "2.99" << 1 << true;
        // Invalid input sets ok to false and returns 0.
        QTest::newRow("text") << "abc" << "2.7" << 0 << false;
        QTest::newRow("empty") << "" << "2.7" << 0 << false;
        QTest::newRow("half a number") << "2.x" << "2.7" << 0 << false;
        QTest::newRow("negative") << "-1" << "2.7" << 0 << false;
        QTest::newRow("plus sign") << "+3" << "2.7" << 0 << false;
        QTest::newRow("NUL inside") << QStringLiteral("9.9").append(QChar(0)).append(QLatin1Char('9')) << "2.7" << 0
                                    << false;
        QTest::newRow("NUL at the end") << QStringLiteral("9.9").append(QChar(0)) << "2.7" << 0 << false;
        QTest::newRow("control character") << QStringLiteral("9.9\u0001") << "2.7" << 0 << false;
        QTest::newRow("DEL") << QStringLiteral("9\u007f.9") << "2.7" << 0 << false;
        QTest::newRow("full-width digits") << QStringLiteral("\uff19.\uff19") << "2.7" << 0 << false;
        QTest::newRow("too large a number") << "99999999999999999999999" << "2.7" << 0 << false;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QFETCH(bool, valid);
        // ok starts as the opposite of the expected value, so the compare below proves
        // compareVersions sets it in both directions.
        bool ok = !valid;
        const int c = compareVersions(a, b, &ok);
        QCOMPARE(ok, valid);
        // Only the sign of the result is checked.
        QCOMPARE(c < 0 ? -1 : c > 0 ? 1 : 0, expected);
    }

    void upgradeInfoFormat()
    {
        const QString digest = QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
        // Lines starting with ';' or '#' are skipped. Key names match whatever their case, spaces
        // around '=' are trimmed, CR LF line ends are accepted, and the digest is stored in lower
        // case.
        const UpgradeInfo info = parseUpgradeInfo(QStringLiteral(
            "; Quillmarch\r\n[Upgrade]\r\nversion = 2.8\r\n# mirror\r\nURL=http://x.example/s.exe\r\nSHA256 = %1\r\n")
                                                      .arg(digest));
        QCOMPARE(info.version, QStringLiteral("2.8"));
        QCOMPARE(info.url, QStringLiteral("http://x.example/s.exe"));
        QCOMPARE(info.sha256, digest.toLower());
        // An empty value, a short value, one with non-hex characters, and one of 66 characters
        // each give an empty digest. Only 64 hex characters are kept.
        for (const char *bad : {"Sha256=", "Sha256=9f86d0", "Sha256=zz86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
                                "Sha256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a0800"})
            QCOMPARE(parseUpgradeInfo(QString::fromLatin1(bad)).sha256, QString());
    }

    void trustedUpdateAddress_data()
    {
        QTest::addColumn<QString>("server"); // QUILLMARCH_SERVER, empty: unset
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trusted");
        const QString local = QStringLiteral("http://127.0.0.1:8080/");
        // Per these rows, isTrustedUpdateAddress accepts any https address. Plain http is accepted
        // only when scheme, host and port match a loopback server named in the variable. Host
        // names are compared regardless of case, and the [::1] form counts as loopback.
        QTest::newRow("https") << QString() << "https://update.quillmarch.cn/vorn_sw_setup.exe" << true;
        QTest::newRow("https elsewhere, test server set") << local << "https://dl.example/s.exe" << true;
        QTest::newRow("plain http") << QString() << "http://update.quillmarch.cn/vorn_sw_setup.exe" << false;
        QTest::newRow("loopback not set as server") << QString() << "http://127.0.0.1:8080/s.exe" << false;
        QTest::newRow("loopback test server") << local << "http://127.0.0.1:8080/vorn_sw_setup.exe" << true;
        QTest::newRow("other port") << local << "http://127.0.0.1:8081/s.exe" << false;
        QTest::newRow("other host") << local << "http://dl.example:8080/s.exe" << false;
        QTest::newRow("plain http server not loopback")
            << "http://mirror.example/" << "http://mirror.example/vorn_sw_setup.exe" << false;
        QTest::newRow("localhost") << "http://localhost:9000" << "http://LOCALHOST:9000/s.exe" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:9000/" << "http://[::1]:9000/s.exe" << true;
        QTest::newRow("not a web address") << local << "file:///tmp/s.exe" << false;
        QTest::newRow("empty") << local << "" << false;
    }
    void trustedUpdateAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        if (server.isEmpty())
            qunsetenv("QUILLMARCH_SERVER");
        else
            useServer(server);
        QCOMPARE(isTrustedUpdateAddress(address), trusted);
    }

    void question_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("offered"); // empty: no question
        QTest::newRow("newer") << 200 << QByteArray("[Upgrade]\nVersion=2.8\nSha256=" + kSetupSha + "\n") << "2.8";
        QTest::newRow("newer by number") << 200 << QByteArray("Version=2.10\n") << "2.10";
        QTest::newRow("same") << 200 << QByteArray("Version=2.7.0.0\n") << QString();
        QTest::newRow("older") << 200 << QByteArray("Version=2.6\n") << QString();
        QTest::newRow("garbage") << 200 << QByteArray("<html>busy</html>") << QString();
        QTest::newRow("not found") << 404 << QByteArray("Version=9.0\n") << QString();
        QTest::newRow("NUL in the version") << 200 << QByteArray("Version=9.9").append('\0').append("9\n") << QString();
        QTest::newRow("control character in the version")
            << 200 << QByteArray("Version=9.9\x01\nSha256=" + kSetupSha + "\n") << QString();
    }
    void question()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, info);
        QFETCH(QString, offered);
        m_server->setReply(kInfoPath, status, info);
        // A setup reply is in place, but the No answer means it is never fetched (checked at the
        // end).
        m_server->setReply(kSetupPath, 200, kSetup, "application/octet-stream");
        m_prompts.answers.enqueue(Answer::No);
        QElapsedTimer t;
        t.start();
        StartUpdateCheck(programVersion());
        // The second call must not add a second request or a second question.
        StartUpdateCheck(programVersion()); // asks once all the same
        // Both calls return at once; the check runs only once the event loop does, so no prompt
        // exists yet.
        QVERIFY(t.elapsed() < 1000);
        QVERIFY(m_prompts.shown.isEmpty()); // nothing before the event loop runs
        // Waits up to 5 s for the information file to be requested, then 200 ms more for a
        // question to appear.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(kInfoPath), 1, 5000);
        QTest::qWait(200);
        if (offered.isEmpty()) {
            QVERIFY2(m_prompts.shown.isEmpty(), qPrintable(m_prompts.transcript().join('\n')));
        } else {
            QCOMPARE(m_prompts.shown.size(), 1);
            const ScriptedPrompts::Shown &box = m_prompts.shown.constFirst();
            QCOMPARE(box.kind, MsgKind::Question);
            QCOMPARE(box.buttons, Buttons::YesNo);
            // The question names both the offered version and the running one, each prefixed with
            // "V".
            QVERIFY2(box.text.contains("V" + offered) && box.text.contains("V" + programVersion()),
                     qPrintable(box.text));
        }
        QCOMPARE(m_server->requestCount(), 1); // with No nothing else is fetched
    }

    void download_data()
    {
        // In the information file "%sha" stands for the setup program's
        // digest and "%base" for the test server.
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("setupStatus");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<int>("fetched");    // requests for the setup program
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message"); // start of the error box, empty: none
        QTest::addColumn<bool>("kept");      // vorn_sw_setup.exe stays in the folder

        const QByteArray good = "Version=2.8\nSha256=%sha\n";
        const QString unverified = QStringLiteral("无法验证新版本的安装程序");
        const QString failed = QStringLiteral("下载新版本失败");
        QTest::newRow("No: nothing fetched") << good << 200 << Answer::No << true << 0 << false << QString() << false;
        QTest::newRow("good digest: opened") << good << 200 << Answer::Yes << true << 1 << true << QString() << true;
        QTest::newRow("digest in capitals") << QByteArray("Version=2.8\nSha256=%SHA\n") << 200 << Answer::Yes << true
                                            << 1 << true << QString() << true;
        QTest::newRow("own address on the server")
            << QByteArray("Version=2.8\nUrl=%basereleases/2.8/setup.exe\nSha256=%sha\n") << 200 << Answer::Yes << true
            << 1 << true << QString() << true;
        // A wrong digest is fetched but rejected. The file is not opened and not kept.
        QTest::newRow("wrong digest")
            << QByteArray("Version=2.8\nSha256=" + QByteArray(64, 'a') + "\n") << 200 << Answer::Yes << true << 1
            << false << unverified << false;
        // A missing or malformed digest, or a refused address, stops the update before any
        // download. This is why fetched is 0 in those rows.
        QTest::newRow("no digest") << QByteArray("Version=2.8\n") << 200 << Answer::Yes << true << 0 << false
                                   << unverified << false;
        QTest::newRow("malformed digest") << QByteArray("Version=2.8\nSha256=%sha0\n") << 200 << Answer::Yes << true
                                          << 0 << false << unverified << false;
        QTest::newRow("plain http elsewhere")
            << QByteArray("Version=2.8\nUrl=http://dl.example/vorn_sw_setup.exe\nSha256=%sha\n") << 200
            << Answer::Yes << true << 0 << false << unverified << false;
        QTest::newRow("file address refused, not replaced")
            << QByteArray("Version=2.8\nUrl=file:///tmp/vorn_sw_setup.exe\nSha256=%sha\n") << 200 << Answer::Yes << true
            << 0 << false << unverified << false;
        QTest::newRow("address that is no address refused")
            << QByteArray("Version=2.8\nUrl=vorn_sw_setup.exe\nSha256=%sha\n") << 200 << Answer::Yes << true << 0
            << false << unverified << false;
        QTest::newRow("setup program missing") << good << 404 << Answer::Yes << true << 1 << false << failed << false;
        // When the handler refuses, the verified file stays in the folder, but an error box
        // follows.
        QTest::newRow("handler refuses") << good << 200 << Answer::Yes << false << 1 << true
                                         << QStringLiteral("无法启动安装程序") << true;
        // "%gone": the download folder does not exist.
        QTest::newRow("folder gone") << QByteArray(good + "%gone") << 200 << Answer::Yes << true << 0 << false
                                     << QStringLiteral("无法在文件夹") << false;
    }
    void download()
    {
        QFETCH(QByteArray, info);
        QFETCH(int, setupStatus);
        QFETCH(Answer, answer);
        QFETCH(bool, openerWorks);
        QFETCH(int, fetched);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        QFETCH(bool, kept);

        const QByteArray sha = QCryptographicHash::hash(kSetup, QCryptographicHash::Sha256).toHex();
        // "%sha0" becomes the digest plus one character (65 in all), which makes the malformed
        // row. "%gone" is not replaced and stays as the info's last bytes; the test checks for it
        // below.
        info.replace("%sha", sha).replace("%SHA", sha.toUpper()).replace("%base", m_server->baseUrl().toUtf8());
        m_server->setReply(kInfoPath, 200, info);
        m_server->setReply(kSetupPath, setupStatus, kSetup, "application/octet-stream");
        // Serves the "own address on the server" row, whose information file points under the test
        // server.
        m_server->setReply(QStringLiteral("/releases/2.8/setup.exe"), setupStatus, kSetup, "application/octet-stream");
        m_prompts.answers.enqueue(answer);

        QTemporaryDir folder;
        const bool gone = info.endsWith("%gone");
        QStringList openedFiles;
        UpdateCheck check(programVersion(),
                          options(gone ? folder.filePath("gone") : folder.path(), &openedFiles, openerWorks));
        check.start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);

        // Every request other than the information file counts as a fetch of the setup program.
        QCOMPARE(m_server->requestCount() - m_server->requestCount(kInfoPath), fetched);
        const QString setup = folder.filePath(QStringLiteral("vorn_sw_setup.exe"));
        QCOMPARE(openedFiles, opened ? QStringList{setup} : QStringList());
        // The question always comes first; a failing row adds exactly one error box after it.
        QCOMPARE(m_prompts.shown.size(), message.isEmpty() ? 1 : 2);
        QCOMPARE(m_prompts.shown.constFirst().kind, MsgKind::Question);
        if (!message.isEmpty()) {
            QCOMPARE(m_prompts.shown.last().kind, MsgKind::Error);
            QVERIFY2(m_prompts.shown.last().text.startsWith(message), qPrintable(m_prompts.shown.last().text));
        }
        // Apart from a kept setup file, nothing may remain in the folder, temporary files
        // included.
        QCOMPARE(filesIn(folder.path()), kept ? QStringList{QStringLiteral("vorn_sw_setup.exe")} : QStringList());
        if (kept)
            QCOMPARE(contentOf(setup), kSetup);
        QVERIFY(progressWindows().isEmpty());
    }

    void hostileSetupProgram_data()
    {
        QTest::addColumn<int>("kind"); // 0 endless chunked, 1 2 GiB announced, 2 drip-fed
        QTest::addColumn<int>("periodMs"); // the read time-out and rate period
        QTest::addColumn<QString>("reason");
        QTest::newRow("endless chunked body") << 0 << 30000 << "Reply too large.";
        QTest::newRow("2 GiB announced") << 1 << 30000 << "Reply too large.";
        // A byte every 20 ms: never 1 s without one, far below the floor.
        QTest::newRow("drip-fed") << 2 << 1000 << "Transfer stalled.";
    }
    void hostileSetupProgram()
    {
        QFETCH(int, kind);
        QFETCH(int, periodMs);
        QFETCH(QString, reason);
        m_server->setReply(kInfoPath, 200, "Version=2.8\nSha256=" + kSetupSha + "\n");
        if (kind == 0)
            m_server->setStreamReply(kSetupPath, -1);
        else if (kind == 1)
            m_server->setStreamReply(kSetupPath, -1, qint64(2) << 30);
        else
            m_server->setDripReply(kSetupPath, kSetup.repeated(100), 20);
        m_prompts.answers.enqueue(Answer::Yes);

        QTemporaryDir folder;
        QStringList openedFiles;
        UpdateCheck::Options o = options(folder.path(), &openedFiles, true);
        // Per the data column, this value is both the read time-out and the period of the rate
        // floor.
        o.readTimeoutMs = periodMs;
        if (kind == 0)
            o.maxSetupBytes = 4 << 20; // the real cap is tried by bench_update
        // The default options carry the class's own size cap.
        QCOMPARE(UpdateCheck::Options().maxSetupBytes, UpdateCheck::kMaxSetupBytes);
        UpdateCheck check(programVersion(), o);
        QElapsedTimer t;
        t.start();
        check.start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_prompts.shown.size(), 2);
        QCOMPARE(m_prompts.shown.last().kind, MsgKind::Error);
        // The error box repeats the HTTP layer's reason after the download-failure text.
        QCOMPARE(m_prompts.shown.last().text, QStringLiteral("下载新版本失败：") + reason);
        QVERIFY(openedFiles.isEmpty());
        // A download that was cut off leaves no partial file behind.
        QCOMPARE(filesIn(folder.path()), QStringList());
        QVERIFY(progressWindows().isEmpty());
    }

    void dripFedInformationFileEndsTheCheck()
    {
        // Endless to the eye: 4,000 bytes at 20 ms each would take 80 s.
        m_server->setDripReply(kInfoPath, "Version=2.8\n" + QByteArray(4000, '#'), 20);
        QTemporaryDir folder;
        QStringList openedFiles;
        UpdateCheck::Options o = options(folder.path(), &openedFiles, true);
        // Data never pauses for 300 ms, yet the check must end within 3 s. It ends with no prompt
        // and without ever requesting the setup program.
        o.readTimeoutMs = 300;
        UpdateCheck check(programVersion(), o);
        QElapsedTimer t;
        t.start();
        check.start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(m_prompts.shown.isEmpty(), qPrintable(m_prompts.transcript().join('\n'))); // silent before the question
        QCOMPARE(m_server->requestCount(kSetupPath), 0);
    }

    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<bool>("closeWindow"); // else the Cancel button
        QTest::newRow("cancel button") << false;
        QTest::newRow("window closed") << true;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(bool, closeWindow);
        const QByteArray sha = QCryptographicHash::hash(kSetup, QCryptographicHash::Sha256).toHex();
        m_server->setReply(kInfoPath, 200, "Version=2.8\nSha256=" + sha + "\n");
        m_server->setDripReply(kSetupPath, kSetup, 20); // about 5 s in all
        m_prompts.answers.enqueue(Answer::Yes);

        QTemporaryDir folder;
        QStringList openedFiles;
        UpdateCheck check(programVersion(), options(folder.path(), &openedFiles, true));
        check.start();
        QTRY_COMPARE_WITH_TIMEOUT(progressWindows().size(), 1, 5000);
        QProgressDialog *progress = progressWindows().constFirst();
        QVERIFY(progress->isVisible());
        QVERIFY(!progress->isModal()); // the main window stays usable
        // The download runs and some bytes came in.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(kSetupPath), 1, 5000);
        QTest::qWait(300);
        // After 300 ms of download the check must still be running, so the cancel lands
        // mid-transfer.
        QVERIFY2(!check.isFinished(), qPrintable(m_prompts.transcript().join(QLatin1Char(10))));
        if (closeWindow)
            progress->close();
        else
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 2000);
        QTest::qWait(100);
        // Cancelling removes the partial file, opens nothing, and adds no error box.
        QCOMPARE(filesIn(folder.path()), QStringList());
        QVERIFY(openedFiles.isEmpty());
        QCOMPARE(m_prompts.shown.size(), 1); // the question only
        QVERIFY(progressWindows().isEmpty());
    }

    void existingSetupFileIsKept()
    {
        const QByteArray sha = QCryptographicHash::hash(kSetup, QCryptographicHash::Sha256).toHex();
        m_server->setReply(kInfoPath, 200, "Version=2.8\nSha256=" + sha + "\n");
        m_server->setReply(kSetupPath, 200, kSetup, "application/octet-stream");
        m_prompts.answers.enqueue(Answer::Yes);
        QTemporaryDir folder;
        QFile old(folder.filePath(QStringLiteral("vorn_sw_setup.exe")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the user's own file");
        old.close();

        QStringList openedFiles;
        UpdateCheck check(programVersion(), options(folder.path(), &openedFiles, true));
        check.start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);
        // The existing file keeps its name and content; the download is written under the next
        // free name, with " (2)" added.
        const QString placed = folder.filePath(QStringLiteral("vorn_sw_setup (2).exe"));
        QCOMPARE(openedFiles, QStringList{placed});
        QCOMPARE(contentOf(placed), kSetup);
        QCOMPARE(contentOf(old.fileName()), QByteArray("the user's own file"));
    }

    void downloadFolder()
    {
        // The user's download folder, else the desktop, else home.
        QTemporaryDir home;
        // The old values are saved so they can be put back before any check below can fail and end
        // the test early.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // QStandardPaths reads the user folder settings from this config folder, so every location
        // resolves inside the temporary home.
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Asked with neither folder present, then with only the desktop, then with both. The
        // answers are the home folder, the desktop and the download folder, in that order.
        const QString noDownloads = updateDownloadFolder();
        QVERIFY(QDir().mkpath(desktop));
        const QString onlyDesktop = updateDownloadFolder();
        QVERIFY(QDir().mkpath(downloads));
        const QString both = updateDownloadFolder();
        // Restored before the QVERIFY below, because a failing QVERIFY returns at once and would
        // leave the environment changed.
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        QVERIFY2(downloads.startsWith(home.path()) && desktop.startsWith(home.path()), qPrintable(downloads));
        QCOMPARE(noDownloads, home.path());
        QCOMPARE(onlyDesktop, desktop);
        QCOMPARE(both, downloads);
    }

    void updateCheckFailuresAreSilent()
    {
        // A closed port makes the check fail, and the failure shows nothing.
        useServer(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()));
        StartUpdateCheck(programVersion());
        QTest::qWait(300);
        QVERIFY(m_prompts.shown.isEmpty());

        // Without a version of its own the program asks nothing.
        useServer(m_server->baseUrl());
        m_server->setReply(kInfoPath, 200, "Version=9.9\n");
        // An empty or invalid own version stops the check before any request is made.
        StartUpdateCheck(QString());
        StartUpdateCheck(QStringLiteral("-1"));
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestVersionService)
#include "tst_versionservice.moc"

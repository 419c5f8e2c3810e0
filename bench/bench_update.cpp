// Downloads hostile setup programs through the update check, as after the
// user's Yes, from a local server on 127.0.0.1 that runs in a thread of its
// own and sends as fast as the check takes the data. For each case it
// prints how the download ended, how long it took, what the server sent,
// the largest size of the file on disk, and the peak memory above the
// check's start (VmHWM, reset before each case):
//   endless   a chunked body that never ends
//   2GiB      a Content-Length of 2 GiB, the body streamed until the
//             client stops
//   200MiB    a real 200 MiB setup program, under the cap: downloaded,
//             verified and handed to the (recorded) opener
// A case is stopped by the bench itself after 120 s or 1.5 GiB above its
// start, and says so.
//
//   bench_update [case...]     (default: endless 2GiB 200MiB)

#include "app/versionservice.h"
#include "localhttpserver.h"
#include "procmemory.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using qm::test::LocalHttpServer;
using qm::test::resetPeak;
using qm::test::statusKb;

namespace {

// The largest file this process holds open in the folder: the download
// may be an unnamed temporary file, seen only through its descriptor.
qint64 largestOpenFile(const QString &folder)
{
    qint64 most = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = fds.filePath(fd);
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
        if (n <= 0 || !QFile::decodeName(QByteArray(target, n)).startsWith(folder + QLatin1Char('/')))
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            most = qMax<qint64>(most, st.st_size);
    }
    return most;
}

struct Case {
    const char *name;
    qint64 bodyBytes;      // < 0: endless
    qint64 declaredLength; // < 0: chunked
};

int run(const Case &c)
{
    const QString setupPath = QStringLiteral("/setup-%1.exe").arg(QString::fromLatin1(c.name));
    QByteArray digest(64, 'a'); // a hostile body never matches anyway
    if (c.bodyBytes >= 0) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qint64 at = 0; at < c.bodyBytes; at += 1 << 20)
            hash.addData(LocalHttpServer::filler(at, qMin<qint64>(1 << 20, c.bodyBytes - at)));
        digest = hash.result().toHex();
    }

    // The server answers from its own thread, so it keeps sending while the
    // check's thread is busy.
    QThread serverThread;
    auto *server = new LocalHttpServer;
    server->setStreamReply(setupPath, c.bodyBytes, c.declaredLength);
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(server, [&] { listening = server->start(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    const QString base = server->baseUrl();
    qputenv("QUILLMARCH_SERVER", base.toUtf8());
    const QByteArray info = "[Upgrade]\nVersion=99.0\nSha256=" + digest + "\nUrl=" + base.toUtf8()
                            + setupPath.mid(1).toUtf8() + "\n";
    QMetaObject::invokeMethod(server, [&] { server->setReply(QStringLiteral("/vorn_sw_upgrade.inf"), 200, info); },
                              Qt::BlockingQueuedConnection);

    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    prompts.answers.enqueue(Answer::Yes);
    QTemporaryDir folder;
    QStringList opened;
    UpdateCheck::Options options;
    options.downloadFolder = folder.path();
    options.opener = [&opened](const QString &path) {
        opened << path;
        return true;
    };
    UpdateCheck check(QStringLiteral("2.7"), options);

    const long startKb = statusKb("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    qint64 mostOnDisk = 0;
    QString stoppedBy;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostOnDisk = qMax(mostOnDisk, largestOpenFile(folder.path()));
        if (!stoppedBy.isEmpty())
            return;
        if (statusKb("VmRSS") - startKb > 1536 * 1024)
            stoppedBy = QStringLiteral("stopped by the bench at 1.5 GiB");
        else if (clock.elapsed() > 120000)
            stoppedBy = QStringLiteral("stopped by the bench after 120 s");
        if (!stoppedBy.isEmpty())
            check.cancel();
    });
    sampler.start(20);
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::finished, &loop, &QEventLoop::quit);
    check.start();
    if (!check.isFinished())
        loop.exec();
    sampler.stop();
    const double seconds = clock.elapsed() / 1000.0;
    const long peakKb = statusKb("VmHWM") - startKb;

    QString outcome = stoppedBy;
    if (outcome.isEmpty() && !opened.isEmpty())
        outcome = QStringLiteral("verified, opened %1 (%2 bytes)")
                      .arg(QFileInfo(opened.constFirst()).fileName())
                      .arg(QFileInfo(opened.constFirst()).size());
    if (outcome.isEmpty() && prompts.shown.size() > 1)
        outcome = prompts.shown.last().text;
    if (outcome.isEmpty())
        outcome = QStringLiteral("ended without a word");
    std::printf("%-8s %6.2f s  sent %5lld MiB  on disk at most %5lld MiB  peak %4ld MiB above start  %s\n", c.name,
                seconds, server->streamedBytes() >> 20, mostOnDisk >> 20, peakKb / 1024, qPrintable(outcome));
    std::fflush(stdout);

    serverThread.quit();
    serverThread.wait();
    qunsetenv("QUILLMARCH_SERVER");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Case cases[] = {
        {"endless", -1, -1},
        {"2GiB", -1, qint64(2) << 30},
        {"200MiB", qint64(200) << 20, qint64(200) << 20},
    };
    QStringList wanted = app.arguments().mid(1);
    std::printf("update download: cap %lld MiB; start at %ld MiB resident\n",
                UpdateCheck::kMaxSetupBytes >> 20, statusKb("VmRSS") / 1024);
    for (const Case &c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(c.name)))
            continue;
        if (run(c) != 0)
            return 1;
    }
    return 0;
}

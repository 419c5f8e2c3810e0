// Times the export of generated lists (discounts on every tenth row, the
// automatic split with whole quantities at the smallest limit, learning
// into the goods library included): paper as one file, electronic as files
// of 100 lines each, at 10,000 and 100,000 rows. Each run is a child
// process of its own, so its peak memory is its own; the peak includes the
// table the export reads (shown as "before"). The runs without a library
// show how much of the time the learning takes: one statement per row,
// each its own transaction. The commit floor is what the database engine
// alone needs for that many single-statement transactions: the same insert,
// bound and stepped on a prepared statement, one commit per row, into a
// library tuned as the export tunes it.

#include "exportfixture.h"
#include "procmemory.h"
#include "app/database.h"
#include "app/sqlitestatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace qm;
using qm::test::statusKb;

// User and system time of this process so far, in ms: steadier than the
// wall clock when other work shares the machine.
static qint64 cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// rows single-statement transactions, each inserting one library entry.
static int runCommitFloor(int rows)
{
    ExportFixture f;
    tuneLibraryConnection(f.lib);
    SqliteStatement insert;
    if (!insert.prepare(sqliteHandle(f.lib), "insert into qyspbm(MC,SL,SSFLBM,SSFLBMMC) values(?,?,?,?)"))
        return 1;
    QList<QString> names;
    for (int i = 0; i < rows; ++i)
        names << QStringLiteral("商品%1").arg(i);
    const QString rate = QStringLiteral("0.13"), code = QStringLiteral("101001"), shortName = QStringLiteral("简称");
    const long peakBefore = statusKb("VmHWM");
    const qint64 cpuBefore = cpuMs();
    QElapsedTimer t;
    t.start();
    int failed = 0;
    for (const QString &name : names)
        failed += insert.run({name, rate, code, shortName}) != SQLITE_DONE;
    const qint64 ms = t.elapsed();
    const qint64 cpu = cpuMs() - cpuBefore;
    insert.finalize();
    std::printf("%lld %ld %ld 0 0 0 %d - %s %ld %lld\n", ms, statusKb("VmRSS") / 1024, statusKb("VmHWM") / 1024,
                f.libraryCount(), failed ? "FAILED" : "ok", peakBefore / 1024, cpu);
    return failed ? 1 : 0;
}

static int runCase(int kind, int rows, bool learn)
{
    ExportFixture f;
    fillGeneratedList(f, rows, true, 2, true);
    if (!learn)
        f.in.libraryDb = QSqlDatabase();
    f.setup.Max_Line = kind == PaperInvoice ? 2000 : 100;
    if (qEnvironmentVariableIsSet("NOLEARN")) f.in.libraryDb = QSqlDatabase();
    const long before = statusKb("VmRSS");
    const long peakBefore = statusKb("VmHWM");
    const qint64 cpuBefore = cpuMs();
    QElapsedTimer t;
    t.start();
    const ExportResult r = f.run(kind, f.path(QStringLiteral("bench.xml")), {Answer::Yes});
    const qint64 ms = t.elapsed();
    const qint64 cpu = cpuMs() - cpuBefore;
    const long peak = statusKb("VmHWM");
    qint64 bytes = 0;
    for (const QString &file : r.filesWritten)
        bytes += QFileInfo(file).size();
    std::printf("%lld %ld %ld %d %d %lld %d %s %s %ld %lld\n", ms, before / 1024, peak / 1024, r.invoices,
                int(r.filesWritten.size()), bytes, f.libraryCount(), filesDigest(r.filesWritten).left(12).constData(),
                r.completed ? "ok" : "NOT-COMPLETED", peakBefore / 1024, cpu);
    return r.completed ? 0 : 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--case") && args[2] == QLatin1String("commits"))
        return runCommitFloor(args[3].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("--case"))
        return runCase(args[2] == QLatin1String("paper") ? PaperInvoice : ElectronicInvoice, args[3].toInt(),
                       args.value(4) != QLatin1String("--no-library"));

    struct Case { const char *kind; int rows; int runs; bool learn; };
    const Case cases[] = {{"paper", 10000, 5, true}, {"electronic", 10000, 5, true},
                          {"paper", 100000, 1, true}, {"electronic", 100000, 1, true},
                          {"paper", 10000, 5, false}, {"electronic", 10000, 5, false},
                          {"commits", 10000, 5, true}};
    std::printf("%-34s %8s %8s %8s %8s %8s %6s %10s %8s  %s\n", "export", "best ms", "worst ms", "cpu ms",
                "peak MB", "before", "files", "bytes", "learned", "digest");
    for (const Case &c : cases) {
        QList<qint64> times, cpus;
        QList<QByteArray> last;
        for (int i = 0; i < c.runs; ++i) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList caseArgs = {QStringLiteral("--case"), QString::fromLatin1(c.kind), QString::number(c.rows)};
            if (!c.learn)
                caseArgs << QStringLiteral("--no-library");
            p.start(app.applicationFilePath(), caseArgs);
            if (!p.waitForFinished(-1) || p.exitCode() != 0) {
                std::printf("%s %d: failed\n", c.kind, c.rows);
                return 1;
            }
            last = p.readAllStandardOutput().simplified().split(' ');
            times << last.value(0).toLongLong();
            cpus << last.value(10).toLongLong();
        }
        std::printf("%-34s %8lld %8lld %8lld %8s %8s %6s %10s %8s  %s\n",
                    qPrintable(qstrcmp(c.kind, "commits") == 0
                                   ? QStringLiteral("commit floor, %1 commits").arg(c.rows)
                                   : QStringLiteral("%1, %2 rows%3")
                                         .arg(QLatin1String(c.kind))
                                         .arg(c.rows)
                                         .arg(c.learn ? QString() : QStringLiteral(", no library"))),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    *std::min_element(cpus.begin(), cpus.end()),
                    last.value(2).constData(), last.value(1).constData(), last.value(4).constData(),
                    last.value(5).constData(), last.value(6).constData(), last.value(7).constData());
    }
    return 0;
}

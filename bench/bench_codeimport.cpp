// Stages, previews and merges a goods-code file through the goods import
// window, as a user would, and prints the load (checking the file up to the
// first record), staging and merge times, the longest pause of the window's
// event handling while the file loads and stages (the merge after Save runs
// with no progress to show), and the peak memory.
// In the same run it measures the floor: parsing the same file and inserting
// its records with one prepared statement in one transaction. Both are
// also given in CPU time, which a busy machine disturbs less. Then it
// imports the same file once more, when the staging table holds the first
// import's records, and prints that import's times and longest pause. Last
// come the memory pages each phase touched for the first time (minor page
// faults): on a virtual machine each costs about 10 microseconds.
//
//   bench_codeimport [records...]     (default: 20000 200000)

#include "app/database.h"
#include "codelibs/texttablemodel.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "codelibsfixture.h"
#include "scriptedprompts.h"
#include "platform/xmlfile.h"
#include "procmemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace qm;
using qm::test::resetPeak;
using qm::test::statusKb;

namespace {

// CPU seconds (user and system) of the process so far: on a busy machine
// they vary far less than the wall time.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString goodsFile(test::CodeLibsFixture &fx, int records)
{
    const QString path = fx.dir() + QStringLiteral("/goods.xml");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QStringEncoder gbk("GBK");
    out.write("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Data TYPE=\"SPBIANMA\">\n<SPXX>\n");
    for (int i = 0; i < records; ++i)
        out.write(gbk(QStringLiteral("<Row BM=\"%1\" MC=\"商品%1\" JM=\"SP%1\" SPSM=\"\" SL=\"0.13\" GGXH=\"规格%2\" "
                                     "JLDW=\"个\" DJ=\"%3\" SPFLBM=\"%4\"/>\n")
                          .arg(i)
                          .arg(i % 17)
                          .arg(1.5 + i % 100)
                          .arg(QString::number(1000000 + i % 4000) + QStringLiteral("000000000000"))));
    out.write("</SPXX>\n</Data>\n");
    return path;
}

// Parse plus bulk insert of the same records: what no import can beat.
double floorSeconds(const QString &file, double *cpu)
{
    const QSqlDatabase db = libraryDb();
    execSql(db, QStringLiteral("create table floor_qyspbm as select * from ls_qyspbm where 0"));
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    QSqlDatabase(db).transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into floor_qyspbm(BM,MC,SL,GGXH,JLDW,DJ,SSFLBM,JM,SPSM,SSFLBMMC)"
                             "values(?,?,?,?,?,?,?,?,?,?)"));
    XmlFileStream stream(file);
    const char *names[] = {"BM", "MC", "SL", "GGXH", "JLDW", "DJ", "SPFLBM", "JM", "SPSM"};
    while (stream.readNext() != QXmlStreamReader::Invalid) {
        if (stream.reader().tokenType() != QXmlStreamReader::StartElement || stream.depth() != 3)
            continue;
        const QXmlStreamAttributes a = stream.reader().attributes();
        for (int i = 0; i < 9; ++i)
            q.bindValue(i, a.value(QLatin1String(names[i])).toString());
        q.bindValue(9, QString());
        q.exec();
    }
    QSqlDatabase(db).commit();
    const double seconds = clock.nsecsElapsed() / 1e9;
    *cpu = cpuSeconds() - cpuStart;
    q = QSqlQuery();
    execSql(db, QStringLiteral("drop table floor_qyspbm"));
    return seconds;
}

// What one import of a file through the goods window measured, in ms from
// the window's creation.
struct Figures {
    qint64 importStart = -1, firstRecord = -1, stagingEnd = -1, mergeEnd = -1, longestPause = 0, pauseEnd = 0;
    int previewRows = 0;
    double cpuAtStart = 0, cpuAtEnd = 0;
    long faultsAtStart = 0, faultsAtFirst = 0, faultsAtStaged = 0, faultsAtEnd = 0;
};

// Pages of memory touched for the first time so far.
long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Imports the file as a user would and answers Save (the prompts must hold
// the Yes).
Figures importFile(test::CodeLibsFixture &fx, const QString &file)
{
    Figures f;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    {
        TForm_shangpin w(nullptr, file, fx.taxDb());
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (lastTick >= 0 && now - lastTick > f.longestPause) {
                f.longestPause = now - lastTick;
                f.pauseEnd = now;
            }
            lastTick = now;
        });
        QObject::connect(&w, &CodeFileImportWindow::importStarted, [&] {
            f.importStart = clock.elapsed();
            f.cpuAtStart = cpuSeconds();
            f.faultsAtStart = minorFaults();
        });
        QObject::connect(&w, &CodeFileImportWindow::recordProcessed, [&](int n) {
            if (n == 1) {
                f.firstRecord = clock.elapsed();
                f.faultsAtFirst = minorFaults();
            }
        });
        // The pause that counts is while the file loads and stages, when the
        // window shows progress and takes Cancel; Save's merge ends the window.
        QObject::connect(&w, &CodeFileImportWindow::importFinished, [&] {
            f.stagingEnd = clock.elapsed();
            f.faultsAtStaged = minorFaults();
            if (f.stagingEnd - lastTick > f.longestPause) {
                f.longestPause = f.stagingEnd - lastTick;
                f.pauseEnd = f.stagingEnd;
            }
            ticker.stop();
            w.Btn_SaveClick();
            f.mergeEnd = clock.elapsed();
            f.cpuAtEnd = cpuSeconds();
            f.faultsAtEnd = minorFaults();
        });
        clock.start();
        ticker.start();
        w.exec();
        f.previewRows = w.previewModel()->rowCount();
    }
    return f;
}

bool runOnce(int records)
{
    test::CodeLibsFixture fx;
    {
        // A tax-code table of realistic size.
        QSqlDatabase tax = fx.taxDb();
        tax.transaction();
        for (int i = 0; i < 4000; ++i)
            fx.addTaxCode(QString::number(1000000 + i), QStringLiteral("税收分类%1").arg(i),
                          QStringLiteral("简称%1").arg(i), QStringLiteral("0.13"));
        tax.commit();
        // Indexed by code, as the shipped data.dll is.
        execSql(tax, QStringLiteral("create index idx_ssflbm on ssflbm(SPBM)"));
        // A library that already knows a quarter of the names.
        QSqlDatabase lib = fx.libraryDb();
        lib.transaction();
        for (int i = 0; i < records; i += 4)
            fx.addGoods(QStringLiteral(" 商品%1 ").arg(i), QStringLiteral("1000001"));
        lib.commit();
    }
    const QString file = goodsFile(fx, records);
    const qint64 fileBytes = QFileInfo(file).size();

    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);

    const long rssBefore = statusKb("VmRSS");
    resetPeak();
    prompts.answers << Answer::Yes;
    const Figures first = importFile(fx, file);
    const qint64 importStart = first.importStart, firstRecord = first.firstRecord, stagingEnd = first.stagingEnd,
                 mergeEnd = first.mergeEnd, longestPause = first.longestPause, pauseEnd = first.pauseEnd;
    const int previewRows = first.previewRows;
    const double cpuAtStart = first.cpuAtStart, cpuAtEnd = first.cpuAtEnd;
    const long peakKb = statusKb("VmHWM");
    double floorCpu = 0;
    const double floor = floorSeconds(file, &floorCpu);
    const double wholeCpu = cpuAtEnd - cpuAtStart;

    const int merged = fx.rows(QStringLiteral("select count(*) from qyspbm")).value(0).toInt();
    const double load = (firstRecord - importStart) / 1000.0;
    const double staging = (stagingEnd - firstRecord) / 1000.0;
    const double merge = (mergeEnd - stagingEnd) / 1000.0;
    const double whole = (mergeEnd - importStart) / 1000.0;
    std::printf("bench_codeimport: %d records (%.1f MB): whole import %.3f s = load %.3f + staging %.3f + merge %.3f; "
                "floor (parse + one-transaction insert) %.3f s, ratio %.2f; CPU: import %.3f s, floor %.3f s, ratio %.2f; longest pause while loading and staging %lld ms (ending %.3f s after the start); "
                "peak memory %.0f MB (%.1f x file, %.1f x file above the %.0f MB before)\n",
                records, fileBytes / 1048576.0, whole, load, staging, merge, floor, whole / floor, wholeCpu, floorCpu,
                wholeCpu / std::max(floorCpu, 1e-6),
                static_cast<long long>(longestPause), (pauseEnd - importStart) / 1000.0, peakKb / 1024.0, peakKb * 1024.0 / fileBytes,
                (peakKb - rssBefore) * 1024.0 / fileBytes, rssBefore / 1024.0);
    // The same file again: the staging table now holds the first import's
    // records, which the second import deletes before it stages.
    prompts.answers << Answer::Yes;
    const Figures again = importFile(fx, file);
    std::printf("bench_codeimport: %d records again (staging table full): whole import %.3f s = load %.3f + staging "
                "%.3f + merge %.3f; longest pause while loading and staging %lld ms (ending %.3f s after the start)\n",
                records, (again.mergeEnd - again.importStart) / 1000.0, (again.firstRecord - again.importStart) / 1000.0,
                (again.stagingEnd - again.firstRecord) / 1000.0, (again.mergeEnd - again.stagingEnd) / 1000.0,
                static_cast<long long>(again.longestPause), (again.pauseEnd - again.importStart) / 1000.0);
    std::printf("bench_codeimport: %d records: memory pages first touched while loading / staging / merging: "
                "first import %ld / %ld / %ld, again %ld / %ld / %ld\n",
                records, first.faultsAtFirst - first.faultsAtStart,
                first.faultsAtStaged - first.faultsAtFirst, first.faultsAtEnd - first.faultsAtStaged,
                again.faultsAtFirst - again.faultsAtStart, again.faultsAtStaged - again.faultsAtFirst,
                again.faultsAtEnd - again.faultsAtStaged);
    const bool ok = previewRows == records && merged == records && again.previewRows == records &&
                    fx.rows(QStringLiteral("select count(*) from qyspbm")).value(0).toInt() == records;
    if (!ok)
        std::printf("bench_codeimport: FAILED (%d preview rows, %d library rows)\n", previewRows, merged);
    return ok;
}

} // namespace

// A hostile customer code file: one record of that many attributes. The
// import must end (here: refuse the file) within 2 s.
bool manyAttributes(int attributes)
{
    test::CodeLibsFixture fx;
    QString record = QStringLiteral("<R MC=\"甲\"");
    for (int i = 0; i < attributes; ++i)
        record += QStringLiteral(" a%1=\"v\"").arg(i);
    const QString file = fx.writeFile(QStringLiteral("kh.xml"),
                                      QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                                     "<Data TYPE=\"KEHUBIANMA\"><KHXX>") +
                                          record + QStringLiteral("/></KHXX></Data>\n"));
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TForm_khxx w(nullptr, file);
    QElapsedTimer clock;
    clock.start();
    w.Timer1Timer();
    const qint64 ms = clock.elapsed();
    std::printf("customer code file, one record of %d attributes (%lld bytes): %lld ms, %s  (target < 2000 ms)\n",
                attributes, qlonglong(QFileInfo(file).size()), qlonglong(ms),
                prompts.transcript().isEmpty() ? "read" : "refused");
    return ms < 2000;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {20000, 200000};
    bool ok = true;
    for (int records : sizes)
        ok = runOnce(records) && ok;
    ok = manyAttributes(200000) && ok;
    return ok ? 0 : 1;
}

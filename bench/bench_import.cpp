// The sales-list import of .xlsx lists of 1,000, 10,000 and 100,000 rows
// with automatic coding on, against a goods library of 10,000 entries. For
// each size: the stream-parse floor (inflating the sheet and its shared
// strings and one expat pass that keeps nothing), the time to read the
// cells alone, the whole import, and the peak memory of one import run in a
// process of its own (so that the fixture and earlier sizes do not count).
// Also the reading of a 10,000-row .xls list.

#include "app/database.h"
#include "codetables.h"
#include "importharness.h"
#include "import/cellsource.h"
#include "workbookmaker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <expat.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kEntries = 10000;
constexpr quint32 kSeed = 7;

// The goods library and tax codes every import codes against. The same seed
// gives the same library in the parent and in the memory child.
struct Library {
    qmtest::CodeTables db;
    QStringList names;
    std::unique_ptr<QRandomGenerator> rng;

    Library() : rng(std::make_unique<QRandomGenerator>(kSeed))
    {
        QSqlDatabase lib = db.libraryDb();
        lib.transaction();
        // The shipped tax-code table is indexed on its code.
        qm::execSql(db.taxDb(), QStringLiteral("CREATE INDEX idx_ssflbm ON ssflbm(SPBM)"));
        db.taxDb().transaction();
        for (int c = 0; c < 2000; ++c)
            db.addTaxCode(QStringLiteral("10%1").arg(c), QStringLiteral("名称%1").arg(c), QStringLiteral("简称%1").arg(c));
        db.taxDb().commit();
        for (int e = 0; e < kEntries; ++e) {
            const QString mc = qmtest::randomWord(*rng, 2, 8);
            names << mc;
            db.addGoods(mc, QStringLiteral("0.13"), QStringLiteral("10%1").arg(rng->bounded(2100)));
        }
        lib.commit();
    }
};

// The goods lines of a list: a header row, then every tenth line with a code
// of its own (looked up) and, where asked, every seventh with a discount of 1
// where the amount allows one.
template <typename Sheet, typename NameFn>
void fillSalesRows(Sheet &s, int rows, QRandomGenerator &rng, NameFn name, bool discounts)
{
    const QStringList header = qm::test::salesListHeader();
    for (int c = 0; c < header.size(); ++c)
        s.setString(0, c, header[c]);
    for (int r = 1; r <= rows; ++r) {
        s.setString(r, 0, name(r));
        const int qty = 1 + rng.bounded(20);
        const double price = (1 + rng.bounded(100000)) / 100.0;
        s.setString(r, 1, QStringLiteral("型号%1").arg(r));
        s.setString(r, 2, QStringLiteral("个"));
        s.setNumber(r, 3, qty);
        s.setNumber(r, 4, price);
        s.setNumber(r, 5, qty * price);
        s.setNumber(r, 6, 0.13);
        if (r % 10 == 0)
            s.setString(r, 7, QStringLiteral("10%1").arg(rng.bounded(2000)));
        // A discount above the amount stops the import.
        if (discounts && r % 7 == 0 && qty * price >= 1)
            s.setNumber(r, 8, 1);
    }
}

// The sales list: most lines without a code, matched in the library.
bool writeSalesList(const QString &path, int rows, Library &library)
{
    QRandomGenerator &rng = *library.rng;
    auto word = [&](int minLen, int maxLen) { return qmtest::randomWord(rng, minLen, maxLen); };
    qm::test::XlsxMaker maker;
    fillSalesRows(maker.addSheet(QStringLiteral("Sheet1")), rows, rng, [&](int r) {
        const QString known = library.names.at(rng.bounded(library.names.size()));
        return r % 3 == 0 ? known : r % 3 == 1 ? word(1, 6) + known + word(0, 6) : word(4, 20);
    }, true);
    return maker.save(path);
}

void setUpImport(qmtest::ImportHarness &h, Library &library)
{
    h.inclusive = true;
    h.options.limitIndex = 5;
    h.options.limitText = QStringLiteral(" 一亿");
    h.options.libraryDb = library.db.libraryDb();
    h.options.taxCodeDb = library.db.taxDb();
}

// Inflates the parts the reader has to parse and runs expat over them with
// no handlers: what any reader of the file costs at least.
double parseFloor(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return -1;
    for (const char *part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        if (!zip.setCurrentFile(QString::fromLatin1(part)))
            continue;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        XML_Parser parser = XML_ParserCreate(nullptr);
        char buf[65536];
        qint64 n;
        bool ok = true;
        while (ok && (n = file.read(buf, sizeof buf)) > 0)
            ok = XML_Parse(parser, buf, int(n), 0) == XML_STATUS_OK;
        ok = ok && XML_Parse(parser, buf, 0, 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok)
            return -1;
    }
    return 0;
}

// Loads the workbook and reads every cell the import reads.
qsizetype readCells(const QString &path, int *rowCount = nullptr)
{
    qm::ComponentCellSource source;
    source.open(path);
    qsizetype chars = 0;
    for (int r = 2; r <= source.rowCount(); ++r)
        for (int c = 1; c <= 9; ++c)
            chars += source.cellText(r, c).size();
    if (rowCount)
        *rowCount = source.rowCount();
    return chars;
}

template <typename Fn>
double bestOf(int passes, Fn fn)
{
    double best = 1e9;
    QElapsedTimer timer;
    for (int pass = 0; pass < passes; ++pass) {
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The high-water mark of this process's memory. Not getrusage: its maximum
// survives fork and exec, so the child would report the parent's.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The memory child: one whole import of the given list.
int measurePeak(const QString &path)
{
    Library library;
    qmtest::ImportHarness h;
    setUpImport(h, library);
    const double before = peakMb();
    h.make()->readWorkbook(path);
    std::printf("%d %.1f %.1f\n", h.table.recordCount(), before, peakMb());
    return 0;
}

struct Figures {
    int rows = 0;
    int imported = 0;
    double floor = 0, read = 0, load = 0, import = 0;
    double baseMb = 0, peakMb = 0;
};

Figures benchXlsx(int rows, const QString &dir)
{
    Figures f;
    f.rows = rows;
    Library library;
    const QString path = dir + QStringLiteral("/list%1.xlsx").arg(rows);
    if (!writeSalesList(path, rows, library)) {
        std::fprintf(stderr, "cannot write the workbook\n");
        return f;
    }
    // Best of a few passes, so that other work on the machine does not
    // decide the ratios.
    const int passes = rows >= 100000 ? 2 : rows >= 10000 ? 3 : 7;
    f.floor = bestOf(passes, [&] {
        if (parseFloor(path) < 0)
            std::fprintf(stderr, "floor pass failed\n");
    });
    f.read = bestOf(passes, [&] { readCells(path); });
    f.load = bestOf(passes, [&] {
        qm::ComponentCellSource source;
        source.open(path);
    });
    qmtest::ImportHarness h;
    setUpImport(h, library);
    f.import = bestOf(passes, [&] {
        h.prompts.clear();
        h.make()->readWorkbook(path);
    });
    f.imported = h.table.recordCount();

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), path});
    child.waitForFinished(-1);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    if (out.size() == 3) {
        f.baseMb = out[1].toDouble();
        f.peakMb = out[2].toDouble();
    }
    std::printf("%7d rows: imported %d; floor %.3f s, cells %.3f s (%.2fx floor; loading alone %.3f s), "
                "import %.3f s (%.2fx cells); peak %.0f MB (%.0f MB before the import)\n",
                rows, f.imported, f.floor, f.read, f.read / f.floor, f.load, f.import, f.import / f.read, f.peakMb,
                f.baseMb);
    std::fflush(stdout);
    return f;
}

} // namespace

// A 10,000-row .xls list read through the component: best time of a few
// passes, and the peak memory of the reading (the high-water mark is reset
// first, so the fixture's writing does not count).
static void benchXlsRead(int rows, const QRandomGenerator &seed)
{
    QRandomGenerator rng = seed;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    qm::test::XlsMaker maker;
    fillSalesRows(maker.addSheet(QStringLiteral("Sheet1")), rows, rng,
                  [&](int) { return qmtest::randomWord(rng, 2, 20); }, false);
    if (!maker.save(path)) {
        std::fprintf(stderr, "cannot write the .xls workbook\n");
        return;
    }
    auto statusKiB = [](const QByteArray &field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith(field))
                    return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
        return -1LL;
    };
    auto resetPeak = [] {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
    };
    double best = 1e9;
    long long peak = -1;
    long long before = -1;
    QElapsedTimer timer;
    for (int pass = 0; pass < 3; ++pass) {
        resetPeak();
        if (pass == 0)
            before = statusKiB("VmRSS:");
        timer.start();
        int rowCount = 0;
        const qsizetype chars = readCells(path, &rowCount);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        peak = std::max(peak, statusKiB("VmHWM:"));
        if (chars == 0 || rowCount != rows + 1)
            std::fprintf(stderr, ".xls read gave %d rows\n", rowCount);
    }
    std::printf(".xls list of %d rows (%lld bytes), reading the cells: %.3f s, peak memory %.1f MiB (%.1f MiB before the first pass)\n",
                rows, static_cast<long long>(QFile(path).size()), best, peak / 1024.0, before / 1024.0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--peak")
        return measurePeak(QString::fromLocal8Bit(argv[2]));
    // For profiling the import alone: imports the list the given times.
    if (argc == 4 && QByteArray(argv[1]) == "--repeat") {
        Library library;
        qmtest::ImportHarness h;
        setUpImport(h, library);
        for (int i = QByteArray(argv[2]).toInt(); i > 0; --i) {
            h.prompts.clear();
            h.make()->readWorkbook(QString::fromLocal8Bit(argv[3]));
        }
        return 0;
    }
    // For profiling: write the list of a size, then run --peak on it.
    if (argc == 4 && QByteArray(argv[1]) == "--write") {
        Library library;
        return writeSalesList(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toInt(), library) ? 0 : 2;
    }

    QTemporaryDir dir;
    bool imported = true;
    bool ok = true;
    Figures at10k;
    for (const int rows : {1000, 10000, 100000}) {
        const Figures f = benchXlsx(rows, dir.path());
        imported = imported && f.imported == rows;
        if (rows == 10000)
            at10k = f;
        if (rows == 100000)
            ok = ok && f.peakMb > 0 && f.peakMb <= 100;
    }
    benchXlsRead(10000, QRandomGenerator(kSeed));
    ok = ok && imported && at10k.read <= 1.5 * at10k.floor && at10k.import <= 2 * at10k.read;
    std::printf("targets (10,000 rows: cells at most 1.5x the floor, import at most 2x the cells; "
                "100,000 rows: peak at most 100 MB; every row imported): %s\n",
                ok ? "met" : "NOT met");
    // Only a list that does not import whole stops `make bench`; figures
    // short of a target are reported above and the other benchmarks run.
    return imported ? 0 : 1;
}

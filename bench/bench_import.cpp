// The sales-list import of a 10,000-row workbook with automatic coding on,
// against a goods library of 10,000 entries: time to read the cells alone,
// and time of the whole import.

#include "codetables.h"
#include "importharness.h"
#include "import/cellsource.h"
#include "workbookmaker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

// A 10,000-row .xls list read through the component: best time of a few
// passes, and the peak memory of the reading (the high-water mark is reset
// first, so the fixture's writing does not count).
static void benchXlsRead(int rows, const QRandomGenerator &seed)
{
    QRandomGenerator rng = seed;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    qm::test::XlsMaker maker;
    qm::test::XlsSheet &s = maker.addSheet(QStringLiteral("Sheet1"));
    const QStringList header = qm::test::salesListHeader();
    for (int c = 0; c < header.size(); ++c)
        s.setString(0, c, header[c]);
    for (int r = 1; r <= rows; ++r) {
        const int qty = 1 + rng.bounded(20);
        const double price = (1 + rng.bounded(100000)) / 100.0;
        s.setString(r, 0, qmtest::randomWord(rng, 2, 20));
        s.setString(r, 1, QStringLiteral("型号%1").arg(r));
        s.setString(r, 2, QStringLiteral("个"));
        s.setNumber(r, 3, qty);
        s.setNumber(r, 4, price);
        s.setNumber(r, 5, qty * price);
        s.setNumber(r, 6, 0.13);
        if (r % 10 == 0)
            s.setString(r, 7, QStringLiteral("10%1").arg(rng.bounded(2000)));
    }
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
        qm::ComponentCellSource source;
        source.open(path);
        qsizetype chars = 0;
        for (int r = 2; r <= source.rowCount(); ++r)
            for (int c = 1; c <= 9; ++c)
                chars += source.cellText(r, c).size();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        peak = std::max(peak, statusKiB("VmHWM:"));
        if (chars == 0 || source.rowCount() != rows + 1)
            std::fprintf(stderr, ".xls read gave %d rows\n", source.rowCount());
    }
    std::printf(".xls list of %d rows (%lld bytes), reading the cells: %.3f s, peak memory %.1f MiB (%.1f MiB before the first pass)\n",
                rows, static_cast<long long>(QFile(path).size()), best, peak / 1024.0, before / 1024.0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = 10000;
    const int entries = 10000;
    QRandomGenerator rng(7);
    auto word = [&](int minLen, int maxLen) { return qmtest::randomWord(rng, minLen, maxLen); };
    benchXlsRead(rows, rng);

    qmtest::CodeTables db;
    QSqlDatabase lib = db.libraryDb();
    QStringList libraryNames;
    lib.transaction();
    db.taxDb().transaction();
    for (int c = 0; c < 2000; ++c)
        db.addTaxCode(QStringLiteral("10%1").arg(c), QStringLiteral("名称%1").arg(c), QStringLiteral("简称%1").arg(c));
    db.taxDb().commit();
    for (int e = 0; e < entries; ++e) {
        const QString mc = word(2, 8);
        libraryNames << mc;
        db.addGoods(mc, QStringLiteral("0.13"), QStringLiteral("10%1").arg(rng.bounded(2100)));
    }
    lib.commit();

    // The sales list: most lines without a code (matched in the library),
    // every tenth with a code of its own (looked up).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    {
        qm::test::XlsxMaker maker;
        qm::test::XlsxSheet &s = maker.addSheet(QStringLiteral("Sheet1"));
        const QStringList header = qm::test::salesListHeader();
        for (int c = 0; c < header.size(); ++c)
            s.setString(0, c, header[c]);
        for (int r = 1; r <= rows; ++r) {
            const QString known = libraryNames.at(rng.bounded(libraryNames.size()));
            const QString name = r % 3 == 0 ? known : r % 3 == 1 ? word(1, 6) + known + word(0, 6) : word(4, 20);
            const int qty = 1 + rng.bounded(20);
            const double price = (1 + rng.bounded(100000)) / 100.0;
            s.setString(r, 0, name);
            s.setString(r, 1, QStringLiteral("型号%1").arg(r));
            s.setString(r, 2, QStringLiteral("个"));
            s.setNumber(r, 3, qty);
            s.setNumber(r, 4, price);
            s.setNumber(r, 5, qty * price);
            s.setNumber(r, 6, 0.13);
            if (r % 10 == 0)
                s.setString(r, 7, QStringLiteral("10%1").arg(rng.bounded(2000)));
            if (r % 7 == 0)
                s.setNumber(r, 8, 1);
        }
        if (!maker.save(path)) {
            std::fprintf(stderr, "cannot write the workbook\n");
            return 2;
        }
    }

    // Each figure is the best of a few passes, so that other work on the
    // machine does not decide the ratio.
    const int passes = 3;
    QElapsedTimer timer;

    // The cells alone: load the workbook and read every cell the import reads.
    double readSeconds = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
        timer.start();
        qm::ComponentCellSource source;
        source.open(path);
        qsizetype chars = 0;
        for (int r = 2; r <= source.rowCount(); ++r)
            for (int c = 1; c <= 9; ++c)
                chars += source.cellText(r, c).size();
        if (chars == 0)
            return 2;
        readSeconds = std::min(readSeconds, timer.nsecsElapsed() / 1e9);
    }

    // The whole import, as the window runs it.
    qmtest::ImportHarness h;
    h.inclusive = true;
    h.options.limitIndex = 5;
    h.options.limitText = QStringLiteral(" 一亿");
    h.options.libraryDb = lib;
    h.options.taxCodeDb = db.taxDb();
    double importSeconds = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
        h.prompts.clear();
        timer.start();
        h.make()->readWorkbook(path);
        importSeconds = std::min(importSeconds, timer.nsecsElapsed() / 1e9);
    }

    int coded = 0;
    for (int r = 0; r < h.table.recordCount(); ++r)
        coded += h.table.value(r, qm::ItemCode).toString().isEmpty() ? 0 : 1;
    std::printf("rows imported: %d, with a code: %d, messages: %lld\n", h.table.recordCount(), coded,
                static_cast<long long>(h.prompts.shown.size()));
    std::printf("best of %d passes\n", passes);
    std::printf("reading the cells alone: %.3f s\n", readSeconds);
    std::printf("whole import:            %.3f s (%.1fx the cell reading)\n", importSeconds, importSeconds / readSeconds);
    const bool ok = h.table.recordCount() == rows && importSeconds < 3.0 && importSeconds <= 3 * readSeconds;
    std::printf("targets (under 3 s, at most 3x the cell reading): %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}

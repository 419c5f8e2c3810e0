// Goods-library matching as the import uses it: 10,000 goods names against
// a goods library of 10,000 entries.

#include "app/goodsmatcher.h"
#include "codetables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qmtest::CodeTables db;
    QRandomGenerator rng(42);
    auto word = [&](int minLen, int maxLen) { return qmtest::randomWord(rng, minLen, maxLen); };

    QSqlDatabase lib = db.libraryDb();
    QStringList libraryNames;
    // The tax codes live in their own database: one transaction there too.
    lib.transaction();
    db.taxDb().transaction();
    for (int c = 0; c < 2000; ++c)
        db.addTaxCode(QStringLiteral("10%1").arg(c), QStringLiteral("名称%1").arg(c), QStringLiteral("简称%1").arg(c));
    db.taxDb().commit();
    for (int e = 0; e < 10000; ++e) {
        QString mc = word(2, 8);
        if (e % 50 == 0)
            mc.insert(1, QLatin1Char('_'));
        libraryNames << mc;
        db.addGoods(mc, QStringLiteral("0.13"), QStringLiteral("10%1").arg(rng.bounded(2100)));
    }
    lib.commit();

    QStringList names;
    // Half of the names hold a library name, a few equal one.
    for (int i = 0; i < 10000; ++i) {
        const QString known = libraryNames.at(rng.bounded(libraryNames.size()));
        if (i % 10 == 0)
            names << known;
        else if (i % 2 == 0)
            names << word(1, 8) + known + word(0, 8);
        else
            names << word(4, 24);
    }

    QElapsedTimer timer;
    timer.start();
    qm::GoodsMatcher matcher(lib);
    matcher.load();
    const qint64 loadMs = timer.elapsed();
    int found = 0;
    for (const QString &n : names)
        found += matcher.match(n).found ? 1 : 0;
    const qint64 totalNs = timer.nsecsElapsed();
    const double seconds = totalNs / 1e9;
    std::printf("library entries: %d (read in %lld ms)\n", matcher.entryCount(), static_cast<long long>(loadMs));
    std::printf("names: %lld, matched: %d, total %.3f s (load included)\n", static_cast<long long>(names.size()), found,
                seconds);
    std::printf("names per second: %.0f\n", names.size() / seconds);
    return seconds < 2.0 ? 0 : 1;
}

// Times the export of a 10,000-row list: once as a paper file, once as
// electronic files of 100 lines each. Discounts on every tenth row, the
// automatic split with whole quantities at the smallest limit, learning
// into the goods library included.

#include "exportfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace qm;

static void fill(ExportFixture &f, int rows)
{
    QList<ExportRow> list;
    list.reserve(rows);
    double total = 0;
    for (int i = 0; i < rows; ++i) {
        ExportRow r;
        r.name = QStringLiteral("商品%1").arg(i % 3000);
        r.quantity = QString::number(1 + i % 3);
        r.price = QStringLiteral("%1.50").arg(5 + i % 31);
        r.amount = (1 + i % 3) * (5 + i % 31 + 0.5);
        r.rate = i % 5 == 0 ? QStringLiteral("0.03") : QStringLiteral("0.13");
        r.code = QStringLiteral("10%1").arg(1000000 + i % 5000);
        if (i % 10 == 9)
            r.discount = QStringLiteral("1.13");
        list << r;
        total += r.amount;
    }
    f.setRows(list);
    f.in.listIncludesTax = true;
    f.setup.method_ZDFP = 2;
    f.setup.ZDFP_ZDCF_SLZS = true;
    f.in.limitIndex = 1;
    f.in.limitText = QStringLiteral(" 一万");
    f.in.totalExTaxText = QString::number(total, 'f', 2);
}

static void runOnce(const char *label, int kind, int maxLine)
{
    ExportFixture f;
    fill(f, 10000);
    f.setup.Max_Line = maxLine;
    QElapsedTimer t;
    t.start();
    const ExportResult r = f.run(kind, f.path(QStringLiteral("bench.xml")), {Answer::Yes});
    const qint64 ms = t.elapsed();
    qint64 bytes = 0;
    for (const QString &file : r.filesWritten)
        bytes += QFileInfo(file).size();
    std::printf("%-28s %6lld ms  invoices %d  files %d  %lld bytes  learned %d  %s\n", label, ms, r.invoices,
                int(r.filesWritten.size()), bytes, f.libraryCount(), r.completed ? "ok" : "NOT COMPLETED");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    runOnce("paper, 10000 rows", PaperInvoice, 2000);
    runOnce("electronic, Max_Line 100", ElectronicInvoice, 100);
    return 0;
}

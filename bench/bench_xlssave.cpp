// Saving a 10,000-line invoice table as an .xls workbook (target: under 1 s).

#include "app/invoicetable.h"
#include "app/tablesave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int rows = 10000;
    qm::InvoiceTable table;
    table.beginUpdate();
    table.setRecordCount(rows);
    for (int r = 0; r < rows; ++r) {
        table.setValue(r, qm::ItemSeq, r + 1);
        table.setValue(r, qm::ItemName, QStringLiteral("商品名称%1（规格不同）").arg(r % 700));
        table.setValue(r, qm::ItemSpec, QStringLiteral("型号-%1").arg(r % 50));
        table.setValue(r, qm::ItemUnit, QStringLiteral("个"));
        table.setValue(r, qm::ItemQuantity, QString::number(r % 17 + 1));
        table.setValue(r, qm::ItemPrice, QString::number(12.5 + r % 9));
        table.setValue(r, qm::ItemAmount, (r % 17 + 1) * (12.5 + r % 9));
        table.setValue(r, qm::ItemRate, QStringLiteral("0.13"));
        table.setValue(r, qm::ItemCode, QStringLiteral("10101010%1").arg(r % 10));
        table.setValue(r, qm::ItemShortName, QStringLiteral("谷物"));
        table.setValue(r, qm::ItemCodeName, QStringLiteral("谷物及其加工品"));
        if (r % 5 == 0)
            table.setValue(r, qm::ItemDiscount, QStringLiteral("1.5"));
    }
    table.endUpdate();

    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("QM_BENCH_KEEP")) dir.setAutoRemove(false);
    const QString path = dir.filePath(QStringLiteral("清单.xls"));
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        qm::SaveModelAsXls(table, path, QStringLiteral("开票销货清单"));
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("bench_xlssave: %d rows x %d columns saved as .xls in %.1f ms (best of 3, %lld bytes; target < 1000 ms)\n",
                rows, int(qm::InvoiceItemCount), best, static_cast<long long>(QFileInfo(path).size()));
    return best < 1000 ? 0 : 1;
}

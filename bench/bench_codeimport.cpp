// Stages, previews and merges a goods-code file of 20,000 records through
// the goods import window, as a user would, and prints the time taken and
// the longest pause of the window's event handling while it staged.

#include "codelibs/texttablemodel.h"
#include "codelibs/unit_shangpin.h"
#include "codelibsfixture.h"
#include "platform/scriptedprompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace qm;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;

    test::CodeLibsFixture fx;
    {
        // A tax-code table of realistic size.
        QSqlDatabase tax = fx.taxDb();
        tax.transaction();
        for (int i = 0; i < 4000; ++i)
            fx.addTaxCode(QString::number(1000000 + i), QStringLiteral("税收分类%1").arg(i), QStringLiteral("简称%1").arg(i),
                          QStringLiteral("0.13"));
        tax.commit();
        // A library that already knows a quarter of the names.
        QSqlDatabase lib = fx.libraryDb();
        lib.transaction();
        for (int i = 0; i < records; i += 4)
            fx.addGoods(QStringLiteral(" 商品%1 ").arg(i), QStringLiteral("1000001"));
        lib.commit();
    }
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Data TYPE=\"SPBIANMA\">\n<SPXX>\n");
    for (int i = 0; i < records; ++i)
        xml += QStringLiteral("<Row BM=\"%1\" MC=\"商品%1\" JM=\"SP%1\" SPSM=\"\" SL=\"0.13\" GGXH=\"规格%2\" JLDW=\"个\" "
                              "DJ=\"%3\" SPFLBM=\"%4\"/>\n")
                   .arg(i)
                   .arg(i % 17)
                   .arg(1.5 + i % 100)
                   .arg(QString::number(1000000 + i % 4000) + QStringLiteral("000000000000"));
    xml += QStringLiteral("</SPXX>\n</Data>\n");
    const QString file = fx.writeFile(QStringLiteral("goods.xml"), xml);

    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    prompts.answers << Answer::Yes;

    TForm_shangpin w(nullptr, file, fx.taxDb());
    QElapsedTimer clock;
    qint64 stagingStart = -1, stagingEnd = -1, lastTick = -1, longestPause = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (stagingStart >= 0 && stagingEnd < 0 && lastTick >= 0)
            longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
    });
    QObject::connect(&w, &CodeFileImportWindow::recordProcessed, [&](int n) {
        if (n == 1)
            stagingStart = clock.elapsed();
    });
    QObject::connect(&w, &CodeFileImportWindow::importFinished, [&] {
        stagingEnd = clock.elapsed();
        w.Btn_SaveClick();
    });
    clock.start();
    ticker.start();
    w.exec();
    const qint64 total = clock.elapsed();

    const int merged = fx.rows(QStringLiteral("select count(*) from qyspbm")).value(0).toInt();
    const int previewRows = w.previewModel()->rowCount();
    const double seconds = (total - 300) / 1000.0; // less the window's 300 ms start delay
    std::printf("bench_codeimport: %d goods records staged, previewed (%d rows) and merged (%d library rows) "
                "in %.2f s (staging %.2f s, merge %.2f s); longest pause of event handling while staging %lld ms\n",
                records, previewRows, merged, seconds, (stagingEnd - stagingStart) / 1000.0,
                (total - stagingEnd) / 1000.0, static_cast<long long>(longestPause));
    const bool ok = previewRows == records && merged == records && seconds < 10.0;
    if (!ok)
        std::printf("bench_codeimport: FAILED\n");
    return ok ? 0 : 1;
}

// Scans a folder of 5,000 result files and analyses each one, first through
// the plain scan and then through the monitor window's scan button.

#include "app/fpsetup.h"
#include "invoicefiles/resultfiles.h"
#include "gui/unit_plkpmonitor.h"
#include "resultfilefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

using namespace qmtest;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int kFiles = 5000;
    QTemporaryDir dir;
    QStringEncoder gbk("GBK");
    for (int i = 0; i < kFiles; ++i) {
        const bool issued = i % 4 != 0;
        const QString xml = kpjgXml(
            kpjgValues(issued ? QStringLiteral("0000") : QStringLiteral("7001"),
                       issued ? QStringLiteral("开具成功") : QStringLiteral("购方税号错误"),
                       QStringLiteral("QM%1").arg(i, 14, 10, QLatin1Char('0'))),
            QStringLiteral("business"), QStringLiteral("GBK"));
        if (!writeKpjgFile(dir.filePath(QStringLiteral("FPKJ_%1.xml").arg(i, 5, 10, QLatin1Char('0'))),
                           gbk(xml))) {
            std::fprintf(stderr, "cannot write fixture\n");
            return 1;
        }
    }
    const QDate today = QDate::currentDate();

    QElapsedTimer timer;
    timer.start();
    const qm::MonitorScan scan = qm::ScanResultFolder(dir.path(), today, today);
    const qint64 plainMs = timer.elapsed();

    qm::TFPSetup setup;
    setup.Dir_Result = dir.path();
    qm::TForm_plkpMonitor form;
    form.fillFrom(setup);
    timer.restart();
    form.findChild<QPushButton *>(QStringLiteral("cxButton_scan"))->click();
    const qint64 windowMs = timer.elapsed();

    std::printf("result files: %d kept, %lld log lines, %lld error lines\n", int(scan.files.size()),
                qlonglong(scan.log.size()), qlonglong(scan.errors.size()));
    std::printf("scan + analyse (plain):  %lld ms\n", qlonglong(plainMs));
    std::printf("scan + analyse (window): %lld ms  (target < 5000 ms)\n", qlonglong(windowMs));

    // A hostile file: one element with very many attributes.
    bool hostileOk = true;
    for (const int attributes : {100000, 200000}) {
        QString note = QStringLiteral("    <NOTE");
        for (int i = 0; i < attributes; ++i)
            note += QStringLiteral(" a%1=\"v\"").arg(i);
        note += QStringLiteral("/>\n");
        const QString path = dir.filePath(QStringLiteral("attributes.xml"));
        writeKpjgFile(path, kpjgXml(note + kpjgValues(QStringLiteral("0000"), QStringLiteral("x"))).toUtf8());
        qm::MonitorLines lines;
        timer.restart();
        qm::Analyze_Kpjg(path, lines);
        const qint64 ms = timer.elapsed();
        std::printf("result file, one element of %d attributes: %lld ms  (target < 2000 ms)\n", attributes,
                    qlonglong(ms));
        hostileOk = hostileOk && ms < 2000;
    }
    const bool ok = scan.files.size() == kFiles && windowMs < 5000 && hostileOk;
    return ok ? 0 : 1;
}

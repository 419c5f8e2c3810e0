// "custom.dll" stays one self-contained file: after an export, after a
// code-file Save (the program killed right after, as a crash would end it)
// a copy of the file alone holds every committed entry, and after a normal
// close the file is back in rollback-journal mode.

#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "gui/unit_shangpin.h"
#include "mainformfixture.h"
#include "mainformparts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <sqlite3.h>

using namespace qm;

namespace {

constexpr int ExportRows = 40;

// A list of distinct goods, each learned by the export.
void fillList(TmainForm *w)
{
    InvoiceTable *t = w->invoiceTable();
    t->beginUpdate();
    t->setRecordCount(ExportRows);
    for (int i = 0; i < ExportRows; ++i) {
        t->setValue(i, ItemSeq, i + 1);
        t->setValue(i, ItemName, QStringLiteral("商品%1").arg(i));
        t->setValue(i, ItemQuantity, QStringLiteral("1"));
        t->setValue(i, ItemPrice, QStringLiteral("113"));
        t->setValue(i, ItemAmount, 113.0);
        t->setValue(i, ItemRate, QStringLiteral("0.13"));
        t->setValue(i, ItemCode, QStringLiteral("1090511"));
    }
    t->endUpdate();
    ListIncludesTax = true;
    parts(w).Edit_JeBhsHJ->setText(QString::number(100 * ExportRows) + QStringLiteral(".00"));
    parts(w).Edit_GFMC->setCurrentText(QStringLiteral("上海示例科技有限公司"));
    FPSetup.KPR = QStringLiteral("张开票");
    FPSetup.XSF_MC = QStringLiteral("南京示例商贸有限公司");
}

void runExport(MainFormFixture &fx)
{
    fillList(fx.form());
    fx.prompts.files.enqueue(fx.path(QStringLiteral("out.xml")));
    parts(fx.form()).MenuItem_zzfp->trigger();
}

const char *GoodsRecords[] = {"钢板", "大米", "小麦"};

// A goods-code file of three entries, imported with Save.
void runGoodsSave(MainFormFixture &fx)
{
    QString records;
    for (const char *name : GoodsRecords)
        records += QStringLiteral("<R BM=\"1\" MC=\"%1\" SPFLBM=\"1090101000000000000\" SL=\"0.13\"/>")
                       .arg(QString::fromUtf8(name));
    fx.prompts.files << fx.writeGbk(QStringLiteral("sp.xml"),
                                    QStringLiteral("<Data TYPE=\"SPBIANMA\"><SPXX>") + records
                                        + QStringLiteral("</SPXX></Data>"));
    fx.prompts.answers << Answer::Yes;
    TmainForm *f = fx.form();
    auto *poll = new QTimer(f);
    QObject::connect(poll, &QTimer::timeout, f, [f, poll] {
        auto *w = f->findChild<TForm_shangpin *>();
        if (!w || !w->isVisible() || w->isStaging() || w->Timer1->isActive())
            return;
        poll->stop();
        poll->deleteLater();
        w->Btn_SaveClick();
    });
    poll->start(20);
    f->menu_SPBMClick();
}

// The child: runs the step in a program folder of its own, prints the
// folder and waits to be killed, its windows and connections still open.
int runChild(const QString &step)
{
    MainFormFixture fx;
    fx.create();
    if (step == QLatin1String("export"))
        runExport(fx);
    else
        runGoodsSave(fx);
    std::printf("%s\n", qPrintable(fx.dir()));
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// Rows of a query on a database file opened by the engine alone.
struct FileCheck {
    QString integrity;
    int goods = -1;
    int customers = -1;
};

FileCheck checkFile(const QString &path)
{
    FileCheck c;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return c;
    }
    auto scalar = [db](const char *sql) {
        sqlite3_stmt *st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    c.integrity = scalar("PRAGMA integrity_check");
    c.goods = scalar("select count(*) from qyspbm").toInt();
    c.customers = scalar("select count(*) from khxx").toInt();
    sqlite3_close(db);
    return c;
}

// Bytes 18 and 19 of the header: 1 1 rollback journal, 2 2 write-ahead log.
QByteArray journalBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(20).mid(18, 2);
}

} // namespace

class TestLibraryFile : public QObject {
    Q_OBJECT

private slots:
    void killedRightAfter_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("goods");
        QTest::addColumn<int>("customers");
        QTest::newRow("export") << "export" << ExportRows << 1;
        QTest::newRow("goods-code Save") << "save" << int(std::size(GoodsRecords)) << 0;
    }
    void killedRightAfter()
    {
        QFETCH(QString, step);
        QFETCH(int, goods);
        QFETCH(int, customers);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), step});
        QVERIFY(child.waitForStarted());
        QString folder;
        QElapsedTimer waited;
        waited.start();
        while (!child.canReadLine() && waited.elapsed() < 60000)
            child.waitForReadyRead(1000);
        folder = QString::fromLocal8Bit(child.readLine()).trimmed();
        child.kill(); // SIGKILL: nothing of the program runs any more
        QVERIFY(child.waitForFinished(10000));
        QVERIFY2(!folder.isEmpty(), "the child did not finish its step");
        const auto cleanUp = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The file alone, as a user copies it for a backup or another PC.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("custom.dll"));
        QVERIFY(QFile::copy(QDir(folder).filePath(QStringLiteral("custom.dll")), copy));
        const FileCheck c = checkFile(copy);
        QCOMPARE(c.integrity, QStringLiteral("ok"));
        QCOMPARE(c.goods, goods);
        QCOMPARE(c.customers, customers);
    }

    void closeLeavesARollbackJournal()
    {
        MainFormFixture fx;
        fx.create();
        const QString file = fx.path(QStringLiteral("custom.dll"));
        runExport(fx);
        runGoodsSave(fx);
        QVERIFY(fx.prompts.shown.size() >= 2);
        // While the program works the log may be used; the file alone is
        // whole all the same.
        QTemporaryDir copyDir;
        QVERIFY(QFile::copy(file, copyDir.filePath(QStringLiteral("custom.dll"))));
        QCOMPARE(checkFile(copyDir.filePath(QStringLiteral("custom.dll"))).goods,
                 ExportRows + int(std::size(GoodsRecords)));
        fx.destroy();
        QCOMPARE(journalBytes(file), QByteArray("\x01\x01", 2));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        const FileCheck c = checkFile(file);
        QCOMPARE(c.integrity, QStringLiteral("ok"));
        QCOMPARE(c.goods, ExportRows + int(std::size(GoodsRecords)));
        QCOMPARE(c.customers, 1);
    }

    // A library deletion leaves nothing of itself in the log alone.
    void deletionReachesTheFile()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        const QString file = fx.path(QStringLiteral("custom.dll"));
        runGoodsSave(fx);
        f->LoadGoodsTab();
        QTableView *view = parts(f).cxGrid1TableView2;
        QCOMPARE(view->model()->rowCount(), int(std::size(GoodsRecords)));
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        fx.prompts.answers << Answer::Yes;
        f->menu_DelClick();
        QTemporaryDir copyDir;
        QVERIFY(QFile::copy(file, copyDir.filePath(QStringLiteral("custom.dll"))));
        QCOMPARE(checkFile(copyDir.filePath(QStringLiteral("custom.dll"))).goods, int(std::size(GoodsRecords)) - 1);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLatin1(argv[2]));
    TestLibraryFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_libraryfile.moc"

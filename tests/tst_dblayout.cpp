#include "app/database.h"
#include "app/dblayout.h"
#include "platform/errors.h"
#include "scriptedprompts.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

namespace {

const char kQyspbmSql[] =
    "CREATE TABLE qyspbm(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
    "JM       VARCHAR(20),  SPSM     VARCHAR(50),  SL       VARCHAR(10),  GGXH     VARCHAR(30),  "
    "JLDW     VARCHAR(10),  DJ       VARCHAR(30),  HSJBZ    VARCHAR(20),  YCBZ     VARCHAR(20),  "
    "ZWHZYQT  VARCHAR(20),  SSFLBM   VARCHAR(30),  SFXSYHZC VARCHAR(20),  SSFLBMMC VARCHAR(255), "
    "SYZCLX   VARCHAR(20),  LSLBS    VARCHAR(20),  BMBBH    VARCHAR(20)   )";
const char kKhxxSql[] =
    "CREATE TABLE khxx(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
    "JM       VARCHAR(20),  SH       VARCHAR(30),  DZDH     VARCHAR(255), YHZH     VARCHAR(255), "
    "YJDZ     VARCHAR(255), BZ       VARCHAR(255), SFZJY    VARCHAR(5),   BZ1      VARCHAR(20),  "
    "BZ2      VARCHAR(20),  BZ3      VARCHAR(20) )";
const char kAttachError[] = "加载自定义商品信息等数据库时报错！可能存在以下问题：\r\n\r\n"
                            "执行本软件的权限不够，请【以管理员身份】运行本软件！";

QStringList schemaObjects(const QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery q = execSql(db, QStringLiteral("select name from main.sqlite_master where type in ('table','index') "
                                             "and name not like 'sqlite_%' order by name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString schemaText(const QSqlDatabase &db)
{
    QStringList parts;
    QSqlQuery q = execSql(db, QStringLiteral("select type, name, sql from main.sqlite_master order by name"));
    while (q.next())
        parts << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                     + q.value(2).toString();
    return parts.join(QLatin1Char('\n'));
}

bool dataAttached(const QSqlDatabase &db)
{
    QSqlQuery q = execSql(db, QStringLiteral("PRAGMA database_list"));
    while (q.next())
        if (q.value(1).toString() == QLatin1String("data"))
            return true;
    return false;
}

// A tax-code database with a few rows, as the build writes it.
void makeTaxCodeDb(const QString &path)
{
    {
        QSqlDatabase db = openSqlite(QStringLiteral("tst_taxcodes"), path);
        execSql(db, QStringLiteral("CREATE TABLE ssflbm(SPBM TEXT, SPMC TEXT, SPJC TEXT, SL TEXT)"));
        execSql(db, QStringLiteral("INSERT INTO ssflbm VALUES (?, ?, ?, ?)"),
                {QStringLiteral("3070401"), QStringLiteral("餐饮服务"), QStringLiteral("餐饮服务"),
                 QStringLiteral("0.06")});
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_taxcodes"));
}

} // namespace

class TestDbLayout : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    ScriptedPrompts m_prompts;
    ScopedPrompts *m_scope = nullptr;

    QString dir() const { return m_dir->path() + QLatin1Char('/'); }
    QSqlDatabase library() { return openSqlite(QLatin1String(LibraryConnectionName), dir() + "custom.dll"); }

    void start(const QString &programDir)
    {
        QSqlDatabase db = libraryDb();
        CheckQyspbmDB(db, programDir);
        CheckKhxxDB(db);
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        makeTaxCodeDb(dir() + "data.dll");
        m_prompts.clear();
        m_scope = new ScopedPrompts(&m_prompts);
    }
    void cleanup()
    {
        delete m_scope;
        m_scope = nullptr;
        {
            QSqlDatabase db = libraryDb();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(LibraryConnectionName));
        delete m_dir;
        m_dir = nullptr;
    }

    void createsWhatIsMissing_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");
        const QString qy = QString::fromUtf8(kQyspbmSql), kh = QString::fromUtf8(kKhxxSql);
        QTest::newRow("no custom.dll")
            << QStringList{}
            << QStringList{"idx_khxx", "idx_qyspbm", "khxx", "ls_khxx", "ls_qyspbm", "qyspbm"};
        QTest::newRow("qyspbm only") << QStringList{qy}
                                     << QStringList{"idx_khxx", "khxx", "ls_khxx", "qyspbm"};
        QTest::newRow("qyspbm and khxx, no staging tables")
            << QStringList{qy, kh} << QStringList{"khxx", "ls_khxx", "qyspbm"};
        QTest::newRow("khxx only") << QStringList{kh}
                                   << QStringList{"idx_qyspbm", "khxx", "ls_khxx", "ls_qyspbm", "qyspbm"};
    }
    void createsWhatIsMissing()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        QSqlDatabase db = library();
        for (const QString &sql : existing)
            execSql(db, sql);
        start(dir());
        QCOMPARE(schemaObjects(db), expected);
        QVERIFY(dataAttached(db));
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void tablesHaveTheirExactLayout()
    {
        QSqlDatabase db = library();
        start(dir());
        QCOMPARE(selectText(db, "select sql from sqlite_master where name = 'qyspbm'"), QString::fromUtf8(kQyspbmSql));
        QCOMPARE(selectText(db, "select sql from sqlite_master where name = 'khxx'"), QString::fromUtf8(kKhxxSql));
        QCOMPARE(selectText(db, "select sql from sqlite_master where name = 'idx_qyspbm'"),
                 QStringLiteral("CREATE INDEX idx_qyspbm ON [qyspbm](MC)"));
        QCOMPARE(selectText(db, "select sql from sqlite_master where name = 'idx_khxx'"),
                 QStringLiteral("CREATE INDEX idx_khxx ON [khxx](MC)"));
        // The staging tables copy the columns in order.
        for (const char *pair : {"qyspbm", "khxx"}) {
            const QString t = QString::fromLatin1(pair);
            QStringList cols, staged;
            QSqlQuery a = execSql(db, "select name from pragma_table_info('" + t + "')");
            while (a.next())
                cols << a.value(0).toString();
            QSqlQuery b = execSql(db, "select name from pragma_table_info('ls_" + t + "')");
            while (b.next())
                staged << b.value(0).toString();
            QCOMPARE(staged, cols);
        }
    }

    void secondStartCreatesNothingAndAttachesAgain()
    {
        library();
        start(dir());
        const QString before = schemaText(libraryDb());
        execSql(libraryDb(), QStringLiteral("INSERT INTO khxx(MC) VALUES (?)"), {QStringLiteral("客户甲")});

        QSqlDatabase again = library(); // a new connection, as at the next start
        QVERIFY(!dataAttached(again));
        start(dir());
        QCOMPARE(schemaText(again), before);
        QVERIFY(dataAttached(again));
        QCOMPARE(selectText(again, QStringLiteral("select MC from khxx")), QStringLiteral("客户甲"));
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void checkOnAnAttachedConnectionKeepsIt()
    {
        QSqlDatabase db = library();
        start(dir());
        start(dir()); // the probe finds "data" and nothing is attached twice
        QVERIFY(dataAttached(db));
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void goodsLibraryJoinsTheTaxCodeTable()
    {
        QSqlDatabase db = library();
        start(dir());
        execSql(db, QStringLiteral("INSERT INTO qyspbm(MC, SL, SSFLBM) VALUES (?, ?, ?)"),
                {QStringLiteral("工作餐"), QStringLiteral("0.06"), QStringLiteral("3070401")});
        QCOMPARE(selectText(db, QStringLiteral("select b.SPJC from qyspbm a, data.ssflbm b "
                                               "where (a.SL is not null) and a.SSFLBM = b.SPBM and ? = trim(a.MC)"),
                            {QStringLiteral("工作餐")}),
                 QStringLiteral("餐饮服务"));
    }

    void failedAttachShowsTheBoxAndGoesOn()
    {
        QSqlDatabase db = library();
        // The program's folder as given holds no data.dll and cannot hold one.
        const QString missing = dir() + "missing/";
        CheckQyspbmDB(db, missing);
        QCOMPARE(m_prompts.transcript(), QStringList{"error: " + QString::fromUtf8(kAttachError)});
        CheckKhxxDB(db);
        QCOMPARE(schemaObjects(db),
                 (QStringList{"idx_khxx", "idx_qyspbm", "khxx", "ls_khxx", "ls_qyspbm", "qyspbm"}));
        QVERIFY(!dataAttached(db));
    }

    void attachTakesPathsWithQuotes()
    {
        // The path is a bound value: a quote in a folder name does not break
        // the statement.
        const QString quoted = dir() + "it's here/";
        QVERIFY(QDir().mkpath(quoted));
        makeTaxCodeDb(quoted + "data.dll");
        QSqlDatabase db = library();
        start(quoted);
        QVERIFY(m_prompts.shown.isEmpty());
        QCOMPARE(selectText(db, QStringLiteral("select SPMC from data.ssflbm")), QStringLiteral("餐饮服务"));
    }

    void unusableLibraryFileRaises_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("garbage");
        QTest::newRow("not a database") << QStringLiteral("custom.dll") << true;
        QTest::newRow("folder cannot be written") << QStringLiteral("no such folder/custom.dll") << false;
    }
    void unusableLibraryFileRaises()
    {
        QFETCH(QString, file);
        QFETCH(bool, garbage);
        const QString path = dir() + file;
        if (garbage) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("This is a text file, not a database.\n").repeated(200));
        }
        QSqlDatabase db = openSqlite(QLatin1String(LibraryConnectionName), path);
        try {
            CheckQyspbmDB(db, dir());
            QFAIL("no exception");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
            QVERIFY(e.message().size() > path.size() + 4); // the engine's reason follows
        }
        QVERIFY(m_prompts.shown.isEmpty());
        if (garbage) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().startsWith("This is a text file")); // left as it was
        }
    }

    // The data.dll the build writes beside the program.
    void builtTaxCodeDatabase()
    {
        const QString bin = qEnvironmentVariable("QM_BIN_DIR");
        if (bin.isEmpty())
            QSKIP("QM_BIN_DIR not set");
        const QString built = bin + "/data.dll";
        QVERIFY2(QFile::exists(built), qPrintable(built));
        QFile::remove(dir() + "data.dll");
        QVERIFY(QFile::copy(built, dir() + "data.dll"));

        QSqlDatabase db = library();
        start(dir());
        QVERIFY(m_prompts.shown.isEmpty());
        QVERIFY(selectText(db, "select count(*) from data.ssflbm").toInt() > 20);
        for (const char *top : {"1", "2", "3", "4", "5", "6"})
            QVERIFY2(!selectText(db, "select SPMC from data.ssflbm where SPBM = ?", {QString::fromLatin1(top)}).isNull(),
                     top);
        QCOMPARE(selectText(db, "select count(*) from data.ssflbm where SPBM like '%0' or SPBM = '' "
                                "or length(SPBM) > 19"),
                 QStringLiteral("0"));
        QCOMPARE(selectText(db, "select SPMC from data.ssflbm where SL <> '' and SPBM = ?", {QStringLiteral("3070401")}),
                 QStringLiteral("餐饮服务"));
        QVERIFY(!selectText(db, "select name from data.sqlite_master where type = 'index' and tbl_name = 'ssflbm'")
                     .isNull());
    }
};

QTEST_GUILESS_MAIN(TestDbLayout)
#include "tst_dblayout.moc"

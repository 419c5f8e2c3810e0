#include "codelibsfixture.h"
#include "app/database.h"
#include "platform/programfile.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

namespace qm::test {

void createLibraryTables(const QSqlDatabase &db)
{
    const char *statements[] = {
        "CREATE TABLE qyspbm(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
        "JM       VARCHAR(20),  SPSM     VARCHAR(50),  SL       VARCHAR(10),  GGXH     VARCHAR(30),  "
        "JLDW     VARCHAR(10),  DJ       VARCHAR(30),  HSJBZ    VARCHAR(20),  YCBZ     VARCHAR(20),  "
        "ZWHZYQT  VARCHAR(20),  SSFLBM   VARCHAR(30),  SFXSYHZC VARCHAR(20),  SSFLBMMC VARCHAR(255), "
        "SYZCLX   VARCHAR(20),  LSLBS    VARCHAR(20),  BMBBH    VARCHAR(20)   )",
        "CREATE INDEX idx_qyspbm ON [qyspbm](MC)",
        "create table ls_qyspbm as select * from qyspbm where 1=2",
        "CREATE TABLE khxx(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
        "JM       VARCHAR(20),  SH       VARCHAR(30),  DZDH     VARCHAR(255), YHZH     VARCHAR(255), "
        "YJDZ     VARCHAR(255), BZ       VARCHAR(255), SFZJY    VARCHAR(5),   BZ1      VARCHAR(20),  "
        "BZ2      VARCHAR(20),  BZ3      VARCHAR(20) )",
        "CREATE INDEX idx_khxx ON [khxx](MC)",
        "create table ls_khxx as select * from khxx where 1=2",
    };
    for (const char *s : statements)
        execSql(db, QString::fromUtf8(s));
}

CodeLibsFixture::CodeLibsFixture()
{
    const QString dirPath = m_dir.path() + QLatin1Char('/');
    setProgramFilePath(dirPath + QStringLiteral("quillmarch"));
    QSqlDatabase tax = openSqlite(QLatin1String(TaxCodeConnectionName), dirPath + QStringLiteral("data.dll"));
    execSql(tax, QStringLiteral("create table ssflbm(SPBM text, SPMC text, SPJC text, SL text)"));
    QSqlDatabase lib = openSqlite(QLatin1String(LibraryConnectionName), dirPath + QStringLiteral("custom.dll"));
    createLibraryTables(lib);
    execSql(lib, QStringLiteral("ATTACH DATABASE ? as 'data'"), {dirPath + QStringLiteral("data.dll")});
}

CodeLibsFixture::~CodeLibsFixture()
{
    for (const char *name : {TaxCodeConnectionName, LibraryConnectionName}) {
        {
            QSqlDatabase db = QSqlDatabase::database(QLatin1String(name), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(name));
    }
    setProgramFilePath(QString());
}

QSqlDatabase CodeLibsFixture::taxDb() const { return taxCodeDb(); }
QSqlDatabase CodeLibsFixture::libraryDb() const { return qm::libraryDb(); }

void CodeLibsFixture::addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc, const QString &sl)
{
    execSql(taxDb(), QStringLiteral("insert into ssflbm(SPBM,SPMC,SPJC,SL) values(?,?,?,?)"),
            {spbm, spmc, spjc, sl});
}

void CodeLibsFixture::addGoods(const QString &mc, const QString &ssflbm, const QString &bm, const QString &sl,
                               const QString &ssflbmmc)
{
    exec(QStringLiteral("insert into qyspbm(MC,SSFLBM,BM,SL,SSFLBMMC) values(?,?,?,?,?)"),
         {mc, ssflbm, bm, sl, ssflbmmc});
}

void CodeLibsFixture::addCustomer(const QString &mc, const QString &sh, const QString &dzdh, const QString &yhzh,
                                  const QString &yjdz)
{
    exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH,YJDZ) values(?,?,?,?,?)"), {mc, sh, dzdh, yhzh, yjdz});
}

void CodeLibsFixture::exec(const QString &sql, const QVariantList &binds) const { execSql(libraryDb(), sql, binds); }

QStringList CodeLibsFixture::rows(const QString &sql) const
{
    QSqlQuery q = execSql(libraryDb(), sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QString CodeLibsFixture::writeFile(const QString &name, const QString &text, const char *encoding) const
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QStringEncoder enc(encoding);
    const QByteArray bytes = enc.encode(text);
    f.write(bytes);
    return path;
}

} // namespace qm::test

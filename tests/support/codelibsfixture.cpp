#include "codelibsfixture.h"
#include "app/database.h"
#include "app/dblayout.h"
#include "platform/programfile.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

namespace qm::test {

CodeLibsFixture::CodeLibsFixture()
{
    const QString dirPath = m_dir.path() + QLatin1Char('/');
    setProgramFilePath(dirPath + QStringLiteral("quillmarch"));
    QSqlDatabase tax = openSqlite(QLatin1String(TaxCodeConnectionName), dirPath + QStringLiteral("data.dll"));
    execSql(tax, QStringLiteral("create table ssflbm(SPBM text, SPMC text, SPJC text, SL text)"));
    QSqlDatabase lib = openSqlite(QLatin1String(LibraryConnectionName), dirPath + QStringLiteral("custom.dll"));
    CheckQyspbmDB(lib, dirPath);
    CheckKhxxDB(lib);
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
    return writeTextFile(m_dir.filePath(name), text, encoding);
}

namespace {
const QString GbkDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n");
} // namespace

QString goodsAttrFile(const QStringList &records)
{
    return GbkDecl + "<Data TYPE=\"SPBIANMA\">\n  <SPXX>\n    " + records.join("\n    ") + "\n  </SPXX>\n</Data>\n";
}

QString customerFile(const QStringList &records)
{
    return GbkDecl + "<Data TYPE=\"KEHUBIANMA\">\n <KHXX>\n  " + records.join("\n  ") + "\n </KHXX>\n</Data>\n";
}

QString writeTextFile(const QString &path, const QString &text, const char *encoding)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QStringEncoder enc(encoding);
    const QByteArray bytes = enc.encode(text);
    f.write(bytes);
    return path;
}

} // namespace qm::test

#include "codetables.h"
#include "app/database.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace qmtest {

namespace {
QAtomicInt counter;

const char qyspbmSql[] =
    "CREATE TABLE qyspbm(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), JM       "
    "VARCHAR(20),  SPSM     VARCHAR(50),  SL       VARCHAR(10),  GGXH     VARCHAR(30),  JLDW     VARCHAR(10),  DJ  "
    "     VARCHAR(30),  HSJBZ    VARCHAR(20),  YCBZ     VARCHAR(20),  ZWHZYQT  VARCHAR(20),  SSFLBM   VARCHAR(30),  "
    "SFXSYHZC VARCHAR(20),  SSFLBMMC VARCHAR(255), SYZCLX   VARCHAR(20),  LSLBS    VARCHAR(20),  BMBBH    "
    "VARCHAR(20)   )";
const char khxxSql[] =
    "CREATE TABLE khxx(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), JM       "
    "VARCHAR(20),  SH       VARCHAR(30),  DZDH     VARCHAR(255), YHZH     VARCHAR(255), YJDZ     VARCHAR(255), BZ  "
    "     VARCHAR(255), SFZJY    VARCHAR(5),   BZ1      VARCHAR(20),  BZ2      VARCHAR(20),  BZ3      VARCHAR(20) )";
} // namespace

CodeTables::CodeTables()
{
    const int n = ++counter;
    m_taxName = QStringLiteral("tst_tax_%1").arg(n);
    m_libName = QStringLiteral("tst_lib_%1").arg(n);
    QSqlDatabase tax = qm::openSqlite(m_taxName, dir() + QStringLiteral("data.dll"));
    tax.open();
    qm::execSql(tax, QStringLiteral("create table ssflbm(SPBM text, SPMC text, SPJC text, SL text)"));
    QSqlDatabase lib = qm::openSqlite(m_libName, dir() + QStringLiteral("custom.dll"));
    lib.open();
    exec(QString::fromLatin1(qyspbmSql));
    exec(QStringLiteral("CREATE INDEX idx_qyspbm ON [qyspbm](MC)"));
    exec(QStringLiteral("create table ls_qyspbm as select * from qyspbm where 1=2"));
    exec(QString::fromLatin1(khxxSql));
    exec(QStringLiteral("CREATE INDEX idx_khxx ON [khxx](MC)"));
    exec(QStringLiteral("create table ls_khxx as select * from khxx where 1=2"));
    exec(QStringLiteral("ATTACH DATABASE ? as 'data'"), {dir() + QStringLiteral("data.dll")});
}

CodeTables::~CodeTables()
{
    for (const QString &name : {m_taxName, m_libName}) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString CodeTables::dir() const { return m_dir.path() + QLatin1Char('/'); }
QSqlDatabase CodeTables::taxDb() const { return QSqlDatabase::database(m_taxName, false); }
QSqlDatabase CodeTables::libraryDb() const { return QSqlDatabase::database(m_libName, false); }

void CodeTables::addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc, const QVariant &sl)
{
    qm::execSql(taxDb(), QStringLiteral("insert into ssflbm(SPBM,SPMC,SPJC,SL) values(?,?,?,?)"),
                {spbm, spmc, spjc, sl.isNull() ? QVariant(QMetaType(QMetaType::QString)) : sl});
}

void CodeTables::addGoods(const QVariant &mc, const QVariant &sl, const QVariant &ssflbm)
{
    auto v = [](const QVariant &x) { return x.isNull() ? QVariant(QMetaType(QMetaType::QString)) : x; };
    exec(QStringLiteral("insert into qyspbm(MC,SL,SSFLBM) values(?,?,?)"), {v(mc), v(sl), v(ssflbm)});
}

void CodeTables::addCustomer(const QVariant &mc, const QVariant &sh, const QVariant &dzdh, const QVariant &yhzh)
{
    auto v = [](const QVariant &x) { return x.isNull() ? QVariant(QMetaType(QMetaType::QString)) : x; };
    exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"), {v(mc), v(sh), v(dzdh), v(yhzh)});
}

void CodeTables::addGoodsRows(const QStringList &rows)
{
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        addGoods(nullable(f.value(0)), nullable(f.value(1)), nullable(f.value(2)));
    }
}

void CodeTables::addCustomerRows(const QStringList &rows)
{
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        addCustomer(nullable(f.value(0)), nullable(f.value(1)), nullable(f.value(2)), nullable(f.value(3)));
    }
}

void CodeTables::clearGoods() { exec(QStringLiteral("delete from qyspbm")); }

void CodeTables::exec(const QString &sql, const QVariantList &binds) const { qm::execSql(libraryDb(), sql, binds); }

QString randomWord(QRandomGenerator &rng, int minLen, int maxLen)
{
    QString s;
    const int n = minLen + rng.bounded(maxLen - minLen + 1);
    for (int i = 0; i < n; ++i)
        s += QChar(char16_t(0x4E00 + rng.bounded(400)));
    return s;
}

} // namespace qmtest

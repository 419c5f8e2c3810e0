#include "app/dblayout.h"
#include "app/database.h"
#include "platform/errors.h"
#include "platform/prompts.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

const char kCreateQyspbm[] =
    "CREATE TABLE qyspbm(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
    "JM       VARCHAR(20),  SPSM     VARCHAR(50),  SL       VARCHAR(10),  GGXH     VARCHAR(30),  "
    "JLDW     VARCHAR(10),  DJ       VARCHAR(30),  HSJBZ    VARCHAR(20),  YCBZ     VARCHAR(20),  "
    "ZWHZYQT  VARCHAR(20),  SSFLBM   VARCHAR(30),  SFXSYHZC VARCHAR(20),  SSFLBMMC VARCHAR(255), "
    "SYZCLX   VARCHAR(20),  LSLBS    VARCHAR(20),  BMBBH    VARCHAR(20)   )";
const char kCreateIdxQyspbm[] = "CREATE INDEX idx_qyspbm ON [qyspbm](MC)";
const char kCreateLsQyspbm[] = "create table ls_qyspbm as select * from qyspbm where 1=2";

const char kCreateKhxx[] =
    "CREATE TABLE khxx(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
    "JM       VARCHAR(20),  SH       VARCHAR(30),  DZDH     VARCHAR(255), YHZH     VARCHAR(255), "
    "YJDZ     VARCHAR(255), BZ       VARCHAR(255), SFZJY    VARCHAR(5),   BZ1      VARCHAR(20),  "
    "BZ2      VARCHAR(20),  BZ3      VARCHAR(20) )";
const char kCreateIdxKhxx[] = "CREATE INDEX idx_khxx ON [khxx](MC)";
const char kCreateLsKhxx[] = "create table ls_khxx as select * from khxx where 1=2";

const char kTaxCodeProbe[] = "select count(*) from data.ssflbm where 1=2";
const char kAttachTaxCodeDb[] = "ATTACH DATABASE ? AS data";

void exec(const QSqlDatabase &db, const char *sql) { execSql(db, QString::fromLatin1(sql)); }

bool tableExists(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = execSql(db, QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?"),
                          {name});
    return q.next();
}

// Opens the library database and makes sure it really is one: SQLite opens
// any file lazily, so a damaged file or a folder without write access only
// shows on the first read. The error then names the file.
void openLibrary(const QSqlDatabase &db)
{
    try {
        if (!db.isOpen()) {
            QSqlDatabase d = db;
            if (!d.open())
                throw EDatabaseError(d.lastError().text());
        }
        execSql(db, QStringLiteral("select count(*) from sqlite_master"));
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(QStringLiteral("%1\r\n%2").arg(QDir::toNativeSeparators(db.databaseName()),
                                                          e.message()));
    }
}

} // namespace

void CheckQyspbmDB(const QSqlDatabase &libraryDb, const QString &programDir)
{
    openLibrary(libraryDb);
    if (!tableExists(libraryDb, QStringLiteral("qyspbm"))) {
        exec(libraryDb, kCreateQyspbm);
        exec(libraryDb, kCreateIdxQyspbm);
        exec(libraryDb, kCreateLsQyspbm);
    }
    if (TaxCodeDbAttached(libraryDb))
        return;
    try {
        AttachTaxCodeDb(libraryDb, programDir);
    } catch (const EDatabaseError &) {
        prompts().error(QStringLiteral("加载自定义商品信息等数据库时报错！可能存在以下问题：")
                        + QStringLiteral("\r\n\r\n")
                        + QStringLiteral("执行本软件的权限不够，请【以管理员身份】运行本软件！"));
    }
}

void CheckKhxxDB(const QSqlDatabase &libraryDb)
{
    openLibrary(libraryDb);
    if (!tableExists(libraryDb, QStringLiteral("khxx"))) {
        exec(libraryDb, kCreateKhxx);
        exec(libraryDb, kCreateIdxKhxx);
    }
    if (!tableExists(libraryDb, QStringLiteral("ls_khxx")))
        exec(libraryDb, kCreateLsKhxx);
}

bool TaxCodeDbAttached(const QSqlDatabase &libraryDb)
{
    try {
        exec(libraryDb, kTaxCodeProbe);
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

void AttachTaxCodeDb(const QSqlDatabase &libraryDb, const QString &programDir)
{
    QString folder = programDir;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    execSql(libraryDb, QString::fromLatin1(kAttachTaxCodeDb), {folder + QStringLiteral("data.dll")});
}

} // namespace qm

#include "app/codelookup.h"
#include "app/database.h"
#include "app/sqlitestatement.h"
#include "platform/errors.h"
#include "platform/trimtext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>

namespace qm {

QString StripTrailingZeros(const QString &code)
{
    qsizetype n = code.size();
    while (n > 0 && code.at(n - 1) == QLatin1Char('0'))
        --n;
    return code.left(n);
}

QString TrimCodeZeros(const QString &code) { return StripTrailingZeros(TrimText(code)); }

TaxCodeInfo LookupTaxCode(const QSqlDatabase &taxCodeDb, const QString &code)
{
    return TaxCodeLookup(taxCodeDb)(code);
}

struct TaxCodeLookup::Direct {
    sqlite3 *db = nullptr;
    SqliteStatement select;
    bool ownRead = false; // the read transaction is this object's
};

TaxCodeLookup::TaxCodeLookup(const QSqlDatabase &taxCodeDb) : m_db(taxCodeDb) {}

TaxCodeLookup::~TaxCodeLookup() { endRead(); }

void TaxCodeLookup::endRead()
{
    if (m_direct && m_direct->ownRead) {
        m_direct->ownRead = false;
        m_direct->select.reset();
        // Committed, not rolled back: a write made on the connection
        // meanwhile would have been committed by itself.
        if (!sqlite3_get_autocommit(m_direct->db)
            && sqlite3_exec(m_direct->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_direct->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// The statement on the engine's handle, inside one read transaction: each
// statement on its own would lock and unlock the file, which costs several
// times the look-up itself. false: no answer this way (the driver's way
// then answers, or reports the error in its usual words).
bool TaxCodeLookup::lookUpDirect(const QString &key, TaxCodeInfo &info)
{
    if (!m_directTried) {
        m_directTried = true;
        auto direct = std::make_unique<Direct>();
        direct->db = sqliteHandle(m_db);
        if (direct->db && direct->select.prepare(direct->db, "select SPMC,SPJC from ssflbm where SL<>'' and SPBM = ?"))
            m_direct = std::move(direct);
    }
    if (!m_direct)
        return false;
    Direct &d = *m_direct;
    if (sqliteHandle(m_db) != d.db) {
        // Closed or reopened meanwhile: the driver's way tells what it tells.
        endRead();
        m_direct.reset();
        return false;
    }
    if (!d.ownRead && sqlite3_get_autocommit(d.db))
        d.ownRead = sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    d.select.bindText(1, key);
    if (d.select.step()) {
        info.found = true;
        info.name = d.select.text(0);
        info.shortName = d.select.text(1);
    }
    const bool failed = d.select.failed();
    d.select.reset();
    if (failed) {
        // From here on the driver's way only, as before.
        endRead();
        m_direct.reset();
        info = TaxCodeInfo();
        return false;
    }
    return true;
}

TaxCodeInfo TaxCodeLookup::operator()(const QString &code)
{
    // Rows without a rate are not valid codes for an invoice line.
    QString key = TrimText(TrimCodeZeros(code));
    if (key.isNull())
        key = QLatin1String(""); // the empty key is a text, not NULL
    TaxCodeInfo info;
    if (lookUpDirect(key, info))
        return info;
    const QString sql = QStringLiteral("select SPMC,SPJC from ssflbm where SL<>'' and SPBM = ?");
    if (!m_query) {
        m_query = execSql(m_db, sql, {key});
    } else {
        m_query->bindValue(0, key);
        if (!m_query->exec())
            throw EDatabaseError(m_query->lastError().text());
    }
    QSqlQuery &q = *m_query;
    if (q.next()) {
        info.found = true;
        info.name = columnText(q, 0);
        info.shortName = columnText(q, 1);
    }
    q.finish(); // no read left open between look-ups
    return info;
}

namespace {

GoodsMatch firstGoodsMatch(QSqlQuery &q)
{
    GoodsMatch m;
    if (q.next()) {
        m.found = true;
        m.code = columnText(q, 0);
        m.name = columnText(q, 1);
        m.shortName = columnText(q, 2);
    }
    return m;
}

} // namespace

GoodsMatch MatchGoodsCode(const QSqlDatabase &libraryDb, const QString &goodsName)
{
    // Exact name first (the database's trim removes blanks only), then the
    // longest library name contained in the goods name under LIKE rules.
    const QString head = QStringLiteral("select a.SSFLBM,b.SPMC,b.SPJC from qyspbm a,data.ssflbm b "
                                        "where (a.SL is not null) and a.SSFLBM=b.SPBM and ");
    QSqlQuery exact = execSql(libraryDb, head + QStringLiteral("?=trim(a.MC) "), {goodsName});
    GoodsMatch m = firstGoodsMatch(exact);
    if (m.found)
        return m;
    QSqlQuery contained = execSql(libraryDb,
                                  head + QStringLiteral("? like '%'||trim(a.MC)||'%' and trim(a.MC)<>'' "
                                                        "order by length(a.MC) desc"),
                                  {goodsName});
    return firstGoodsMatch(contained);
}

} // namespace qm

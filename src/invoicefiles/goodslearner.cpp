#include "invoicefiles/goodslearner.h"
#include "app/codelookup.h"
#include "app/invoicetable.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>

namespace qm {

namespace {

// A prepared statement of the library connection's engine, kept for the
// whole export: the driver's per-call layers cost more than the lookup.
class Stmt {
public:
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt() { sqlite3_finalize(m_st); }
    bool prepare(sqlite3 *db, const char *sql) { return sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) == SQLITE_OK; }
    // A null text is bound as NULL, as the driver does.
    void bind(int i, const QString &v)
    {
        if (v.isNull())
            sqlite3_bind_null(m_st, i);
        else
            sqlite3_bind_text16(m_st, i, v.utf16(), int(v.size() * sizeof(char16_t)), SQLITE_STATIC);
    }
    int step() { return sqlite3_step(m_st); }
    QString text(int col) const
    {
        if (sqlite3_column_type(m_st, col) == SQLITE_NULL)
            return QString();
        const void *p = sqlite3_column_text16(m_st, col);
        return QString::fromUtf16(static_cast<const char16_t *>(p), sqlite3_column_bytes16(m_st, col) / 2);
    }
    // Ends the run and drops the bound texts, which point into strings the
    // caller owns.
    void done()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

private:
    sqlite3_stmt *m_st = nullptr;
};

} // namespace

struct GoodsLearner::Statements {
    Stmt select, insert, update;
};

GoodsLearner::GoodsLearner(const QSqlDatabase &libraryDb) : m_db(libraryDb) {}
GoodsLearner::~GoodsLearner() = default;

void GoodsLearner::prepare()
{
    m_ready = true; // one attempt per export
    if (!m_db.isValid() || (!m_db.isOpen() && !m_db.open()))
        return;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        return;
    auto st = std::make_unique<Statements>();
    // Values are bound, so a quote in a goods name is learned as it stands.
    if (!st->select.prepare(db, "select SL,SSFLBM from qyspbm where MC=?")
        || !st->insert.prepare(db, "insert into qyspbm(MC,SL,SSFLBM,SSFLBMMC) values(?,?,?,?)")
        || !st->update.prepare(db, "update qyspbm set SSFLBM=?,SL=?,SSFLBMMC=? where MC=?"))
        return;
    m_st = std::move(st);
}

void GoodsLearner::LearnGoodsCode(const InvoiceTable &table, int row)
{
    if (!m_ready)
        prepare();
    if (!m_st || m_locked)
        return;
    const QString name = TrimText(cellText(table, row, ItemName));
    const QString rate = TrimText(cellText(table, row, ItemRate));
    const QString code = TrimCodeZeros(cellText(table, row, ItemCode));
    const QString shortName = TrimText(cellText(table, row, ItemShortName));

    const auto known = m_known.constFind(name);
    if (known != m_known.constEnd()) {
        if (known->first != code || known->second != rate)
            update(name, rate, code, shortName);
        return;
    }
    Stmt &sel = m_st->select;
    sel.bind(1, name);
    const int found = sel.step();
    if (found == SQLITE_DONE) {
        sel.done();
        Stmt &ins = m_st->insert;
        ins.bind(1, name);
        ins.bind(2, rate);
        ins.bind(3, code);
        ins.bind(4, shortName);
        const int rc = ins.step();
        ins.done();
        if (rc == SQLITE_DONE)
            m_known.insert(name, {code, rate});
        else
            giveUpIfLocked(rc);
        return;
    }
    if (found != SQLITE_ROW) {
        sel.done();
        giveUpIfLocked(found);
        return;
    }
    const QString storedRate = sel.text(0);
    const QString storedCode = sel.text(1);
    sel.done();
    m_known.insert(name, {storedCode, storedRate});
    if (storedCode == code && storedRate == rate)
        return;
    update(name, rate, code, shortName);
}

void GoodsLearner::update(const QString &name, const QString &rate, const QString &code, const QString &shortName)
{
    Stmt &upd = m_st->update;
    upd.bind(1, code);
    upd.bind(2, rate);
    upd.bind(3, shortName);
    upd.bind(4, name);
    const int rc = upd.step();
    upd.done();
    if (rc == SQLITE_DONE) {
        m_known.insert(name, {code, rate});
    } else {
        m_known.remove(name); // what the entry holds now is not known
        giveUpIfLocked(rc);
    }
}

void GoodsLearner::giveUpIfLocked(int rc)
{
    // "Busy" or "locked": another program holds the file, and stays holding
    // it for this export. The remaining rows are not learned rather than
    // each waiting out the busy time-out in turn.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        m_locked = true;
}

void tuneLibraryConnection(const QSqlDatabase &libraryDb)
{
    if (!libraryDb.isValid() || (!libraryDb.isOpen() && !QSqlDatabase(libraryDb).open()))
        return;
    QSqlQuery q(libraryDb);
    q.exec(QStringLiteral("PRAGMA main.journal_mode=WAL"));
    q.finish();
    q.exec(QStringLiteral("PRAGMA main.synchronous=NORMAL"));
    q.finish();
}

} // namespace qm

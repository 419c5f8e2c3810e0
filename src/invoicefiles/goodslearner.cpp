#include "invoicefiles/goodslearner.h"
#include "app/codelookup.h"
#include "app/invoicetable.h"
#include "app/sqlitestatement.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"

#include <sqlite3.h>

namespace qm {

// Prepared once for the whole export: the driver's per-call layers cost
// more than the statements.
struct GoodsLearner::Statements {
    SqliteStatement select, insert, update;
};

GoodsLearner::GoodsLearner(const QSqlDatabase &libraryDb) : m_db(libraryDb) {}
GoodsLearner::~GoodsLearner() = default;

void GoodsLearner::prepare()
{
    m_ready = true; // one attempt per export
    if (!m_db.isValid() || (!m_db.isOpen() && !m_db.open()))
        return;
    sqlite3 *db = sqliteHandle(m_db);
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
    SqliteStatement &sel = m_st->select;
    sel.bindText(1, name);
    sel.step();
    const int found = sel.resultCode();
    if (found == SQLITE_DONE) {
        sel.reset();
        const int rc = m_st->insert.run({name, rate, code, shortName});
        if (rc == SQLITE_DONE)
            m_known.insert(name, {code, rate});
        else
            giveUpIfLocked(rc);
        return;
    }
    if (found != SQLITE_ROW) {
        sel.reset();
        giveUpIfLocked(found);
        return;
    }
    const QString storedRate = sel.text(0);
    const QString storedCode = sel.text(1);
    sel.reset();
    m_known.insert(name, {storedCode, storedRate});
    if (storedCode == code && storedRate == rate)
        return;
    update(name, rate, code, shortName);
}

void GoodsLearner::update(const QString &name, const QString &rate, const QString &code, const QString &shortName)
{
    const int rc = m_st->update.run({code, rate, shortName, name});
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

} // namespace qm

#include "invoicefiles/goodslearner.h"
#include "app/codelookup.h"
#include "app/invoicetable.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qm {

struct GoodsLearner::Statements {
    explicit Statements(const QSqlDatabase &db) : select(db), insert(db), update(db) {}
    QSqlQuery select, insert, update;
};

GoodsLearner::GoodsLearner(const QSqlDatabase &libraryDb) : m_db(libraryDb) {}
GoodsLearner::~GoodsLearner() = default;

void GoodsLearner::prepare()
{
    m_ready = true; // one attempt per export
    if (!m_db.isValid() || (!m_db.isOpen() && !m_db.open()))
        return;
    auto st = std::make_unique<Statements>(m_db);
    st->select.setForwardOnly(true);
    // Values are bound, so a quote in a goods name is learned as it stands.
    if (!st->select.prepare(QStringLiteral("select SL,SSFLBM from qyspbm where MC=?"))
        || !st->insert.prepare(QStringLiteral("insert into qyspbm(MC,SL,SSFLBM,SSFLBMMC) values(?,?,?,?)"))
        || !st->update.prepare(QStringLiteral("update qyspbm set SSFLBM=?,SL=?,SSFLBMMC=? where MC=?")))
        return;
    m_st = std::move(st);
}

namespace {
// The engine's "busy" and "locked": another program holds the file. Each
// statement would wait out the busy time-out again, row after row.
bool fileLocked(const QSqlQuery &q)
{
    const QString code = q.lastError().nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}
} // namespace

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
    QSqlQuery &sel = m_st->select;
    sel.addBindValue(name);
    if (!sel.exec()) {
        giveUpIfLocked(sel);
        return;
    }
    if (!sel.next()) {
        sel.finish();
        QSqlQuery &ins = m_st->insert;
        ins.addBindValue(name);
        ins.addBindValue(rate);
        ins.addBindValue(code);
        ins.addBindValue(shortName);
        if (ins.exec())
            m_known.insert(name, {code, rate});
        else
            giveUpIfLocked(ins);
        ins.finish();
        return;
    }
    const QString storedRate = sel.value(0).isNull() ? QString() : sel.value(0).toString();
    const QString storedCode = sel.value(1).isNull() ? QString() : sel.value(1).toString();
    sel.finish();
    m_known.insert(name, {storedCode, storedRate});
    if (storedCode == code && storedRate == rate)
        return;
    update(name, rate, code, shortName);
}

void GoodsLearner::update(const QString &name, const QString &rate, const QString &code, const QString &shortName)
{
    QSqlQuery &upd = m_st->update;
    upd.addBindValue(code);
    upd.addBindValue(rate);
    upd.addBindValue(shortName);
    upd.addBindValue(name);
    if (upd.exec()) {
        m_known.insert(name, {code, rate});
    } else {
        m_known.remove(name); // what the entry holds now is not known
        giveUpIfLocked(upd);
    }
    upd.finish();
}

void GoodsLearner::giveUpIfLocked(const QSqlQuery &q)
{
    // A file locked by another program stays locked for this export: the
    // remaining rows are not learned rather than each waiting in turn.
    if (fileLocked(q))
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

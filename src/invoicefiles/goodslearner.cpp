#include "invoicefiles/goodslearner.h"
#include "app/codelookup.h"
#include "app/invoicetable.h"
#include "invoicefiles/cells.h"
#include "platform/trimtext.h"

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

void GoodsLearner::LearnGoodsCode(const InvoiceTable &table, int row)
{
    if (!m_ready)
        prepare();
    if (!m_st)
        return;
    const QString name = TrimText(cellText(table, row, ItemName));
    const QString rate = TrimText(cellText(table, row, ItemRate));
    const QString code = TrimCodeZeros(cellText(table, row, ItemCode));
    const QString shortName = TrimText(cellText(table, row, ItemShortName));

    QSqlQuery &sel = m_st->select;
    sel.addBindValue(name);
    if (!sel.exec())
        return;
    if (!sel.next()) {
        sel.finish();
        QSqlQuery &ins = m_st->insert;
        ins.addBindValue(name);
        ins.addBindValue(rate);
        ins.addBindValue(code);
        ins.addBindValue(shortName);
        ins.exec();
        ins.finish();
        return;
    }
    const QString storedRate = sel.value(0).isNull() ? QString() : sel.value(0).toString();
    const QString storedCode = sel.value(1).isNull() ? QString() : sel.value(1).toString();
    sel.finish();
    if (storedCode == code && storedRate == rate)
        return;
    QSqlQuery &upd = m_st->update;
    upd.addBindValue(code);
    upd.addBindValue(rate);
    upd.addBindValue(shortName);
    upd.addBindValue(name);
    upd.exec();
    upd.finish();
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

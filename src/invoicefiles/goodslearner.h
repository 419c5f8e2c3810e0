#pragma once
// The goods library learns each exported row's code, rate and code short
// name under its goods name, so the next import finds them.

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <utility>

namespace qm {

class InvoiceTable;

class GoodsLearner {
public:
    // Uses the library connection (custom.dll). Prepares its statements once.
    explicit GoodsLearner(const QSqlDatabase &libraryDb);
    ~GoodsLearner();

    // Learns one row of the table. Never throws: a row that cannot be
    // learned (locked file, missing table) is simply not learned.
    void LearnGoodsCode(const InvoiceTable &table, int row);

private:
    struct Statements;
    QSqlDatabase m_db;
    std::unique_ptr<Statements> m_st;
    bool m_ready = false;
    bool m_locked = false;
    // Code and rate text of the first entry of each name this export has
    // looked up or written. Nothing else writes the library while an
    // export runs, so a name met again is not looked up again.
    QHash<QString, std::pair<QString, QString>> m_known;
    void prepare();
    void giveUpIfLocked(int rc);
    void update(const QString &name, const QString &rate, const QString &code, const QString &shortName);
};

} // namespace qm

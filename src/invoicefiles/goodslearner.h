#pragma once
// The goods library learns each exported row's code, rate and code short
// name under its goods name, so the next import finds them.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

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
    void prepare();
    void giveUpIfLocked(const QSqlQuery &q);
};

// Sets the library connection up for many small single-statement writes:
// write-ahead log and normal sync, so each learned row commits cheaply
// while a crash still leaves a consistent file. Failures are ignored.
void tuneLibraryConnection(const QSqlDatabase &libraryDb);

} // namespace qm

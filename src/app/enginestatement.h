#pragma once
// A prepared statement on a connection's own SQLite engine, for loops of
// many small statements where the driver's per-call layers (variants, bind
// maps, result sets) cost more than the statement itself.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// The engine behind an open SQLite connection; nullptr when the connection
// is not open or not SQLite.
sqlite3 *engineHandle(const QSqlDatabase &db);

class EngineStatement {
public:
    EngineStatement() = default;
    EngineStatement(const EngineStatement &) = delete;
    EngineStatement &operator=(const EngineStatement &) = delete;
    ~EngineStatement() { finalize(); }

    // Replaces any statement held before.
    bool prepare(sqlite3 *db, const QString &sql);
    bool isPrepared() const { return m_st != nullptr; }
    // Parameters count from 1. A null text is bound as NULL, as the driver
    // does. The text is not copied: it must live until done().
    void bind(int i, const QString &v);
    // Binds the texts to parameters 1, 2, ... as bind() does, converted to
    // UTF-8 in a buffer of the statement's own: the engine then stores them
    // without a conversion and an allocation per value.
    void bindAll(const QStringList &values);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // A column of the current row; a null value gives a null QString.
    QString text(int col) const;
    // The same as the driver's value of the column turned to text: a
    // floating-point value in its shortest form ("1", not the engine's "1.0").
    QString valueText(int col) const;
    // Ends the run and drops the bound texts.
    void done();
    // Releases the statement; must happen before its connection closes.
    void finalize();
    // The engine's message for the last failure.
    QString errorText() const;

private:
    sqlite3_stmt *m_st = nullptr;
    sqlite3 *m_db = nullptr;
    QByteArray m_utf8;
};

} // namespace qm

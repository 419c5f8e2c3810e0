#pragma once
// A prepared statement on the engine handle under a Qt SQLite connection,
// for loops where the driver's per-row layers (QVariant, cached results)
// cost more than the statement itself. Values read back as the driver
// would hand them to columnText(), so both ways give the same texts.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// The engine handle of an open SQLite connection, or nullptr (a closed
// connection or another driver: callers then take the driver's way, which
// opens it or reports the error in the usual words).
sqlite3 *sqliteHandle(const QSqlDatabase &db);

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    // Replaces any statement held before.
    bool prepare(sqlite3 *db, const char *sql);
    bool prepare(sqlite3 *db, const QString &sql);
    bool isPrepared() const { return m_st != nullptr; }
    // Binds a text (a null QString as NULL, as the driver does). The text
    // must outlive the run: it is not copied.
    void bindText(int index, const QString &value);
    // Binds the texts to parameters 1, 2, ... as bindText() does, converted
    // to UTF-8 in a buffer of the statement's own: the engine then stores
    // them without a conversion and an allocation per value.
    void bindAll(const QStringList &values);
    // true: a row is there; false: the end. Throws nothing: error() tells.
    bool step();
    // Binds the texts (as bindAll), steps once and resets: for a statement
    // that returns no rows. The engine's result code, SQLITE_DONE on success.
    int run(const QStringList &values);
    bool failed() const { return m_failed; }
    // The engine's result code of the last step (SQLITE_ROW, SQLITE_DONE,
    // SQLITE_BUSY, ...).
    int resultCode() const { return m_rc; }
    // Ends the run and drops the bindings.
    void reset();

    bool isNull(int col) const;
    // A column as columnText() gives it: null as the empty text.
    QString text(int col) const;
    // Appends a column's text (as text() would give it) to out.
    void appendText(int col, std::u16string &out) const;
    long long integer(int col) const;
    // Releases the statement; must happen before its connection closes.
    void finalize();
    // The engine's message for the last failure.
    QString errorText() const;

private:
    sqlite3_stmt *m_st = nullptr;
    sqlite3 *m_db = nullptr;
    QByteArray m_utf8;
    bool m_failed = false;
    int m_rc = 0;
};

} // namespace qm

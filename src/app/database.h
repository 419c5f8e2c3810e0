#pragma once
// The two SQLite connections of the main window and a small statement
// runner. Values always go in as bound parameters ("?" placeholders).

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace qm {

// Connection names: the tax-code database "data.dll" and the library
// database "custom.dll" (with "data.dll" attached as schema "data").
inline constexpr char TaxCodeConnectionName[] = "ZConnection1";
inline constexpr char LibraryConnectionName[] = "ZConnection2";

QSqlDatabase taxCodeDb();
QSqlDatabase libraryDb();

// (Re)creates a named SQLite connection for a database file; closes and
// replaces an older connection of that name.
QSqlDatabase openSqlite(const QString &connectionName, const QString &path);

// Sets a library connection up for many small writes: write-ahead log and
// normal sync, so a commit costs no sync of the disk while a crash still
// leaves a consistent file; the syncs come with the log's checkpoints.
// Failures are ignored. The log lives beside "custom.dll" only while the
// program writes: checkpointLibrary() after each batch of writes, and
// restoreRollbackJournal() at close.
void tuneLibraryConnection(const QSqlDatabase &libraryDb);

// Moves everything committed into the database file itself and empties
// the write-ahead log, so that the file alone (a backup, a copy to another
// PC) holds the whole library. Nothing happens when the file has no log.
// Returns false when the log could not be emptied (a reader held it).
bool checkpointLibrary(const QSqlDatabase &libraryDb);

// Puts the file back into the rollback-journal mode it was created with
// (the mode is kept in the file's header), which also folds the log into
// it and removes it; for the program's close, when no other connection is
// left. Failures are ignored.
void restoreRollbackJournal(const QSqlDatabase &libraryDb);

// Runs one statement with bound values. Throws EDatabaseError carrying the
// engine's message when preparing or running fails. The returned query is
// positioned before the first row.
QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});

// A column of the query's current row as text: a null value gives the
// empty text, not a null QString.
QString columnText(const QSqlQuery &q, int column);

// First column of the first row as text, or a null QString when no row.
QString selectText(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});

} // namespace qm

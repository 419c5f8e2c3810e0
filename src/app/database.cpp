#include "app/database.h"
#include "platform/errors.h"

#include <QSqlError>

namespace qm {

QSqlDatabase taxCodeDb() { return QSqlDatabase::database(QLatin1String(TaxCodeConnectionName), false); }
QSqlDatabase libraryDb() { return QSqlDatabase::database(QLatin1String(LibraryConnectionName), false); }

QSqlDatabase openSqlite(const QString &connectionName, const QString &path)
{
    if (QSqlDatabase::contains(connectionName)) {
        {
            QSqlDatabase old = QSqlDatabase::database(connectionName, false);
            old.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    return db;
}

QSqlQuery execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    if (!db.isOpen()) {
        QSqlDatabase d = db;
        if (!d.open())
            throw EDatabaseError(d.lastError().text());
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw EDatabaseError(q.lastError().text());
    return q;
}

QString columnText(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

QString selectText(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = execSql(db, sql, binds);
    if (!q.next())
        return QString();
    return columnText(q, 0);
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

bool checkpointLibrary(const QSqlDatabase &libraryDb)
{
    if (!libraryDb.isValid() || !libraryDb.isOpen())
        return true;
    QSqlQuery q(libraryDb);
    // TRUNCATE waits for writers and readers, then syncs the file and cuts
    // the log to nothing. Its first column is 1 when it could not finish.
    if (!q.exec(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)")) || !q.next())
        return false;
    return q.value(0).toInt() == 0;
}

void restoreRollbackJournal(const QSqlDatabase &libraryDb)
{
    if (!libraryDb.isValid() || !libraryDb.isOpen())
        return;
    QSqlQuery q(libraryDb);
    q.exec(QStringLiteral("PRAGMA main.journal_mode=DELETE"));
    q.finish();
}

} // namespace qm

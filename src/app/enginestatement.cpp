#include "app/enginestatement.h"

#include <QLocale>
#include <QSqlDriver>
#include <QStringEncoder>
#include <QVariant>
#include <sqlite3.h>

namespace qm {

sqlite3 *engineHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool EngineStatement::prepare(sqlite3 *db, const QString &sql)
{
    finalize();
    m_db = db;
    if (!db)
        return false;
    if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(char16_t)), &m_st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_st);
        m_st = nullptr;
        return false;
    }
    return true;
}

void EngineStatement::bind(int i, const QString &v)
{
    if (v.isNull())
        sqlite3_bind_null(m_st, i);
    else
        sqlite3_bind_text16(m_st, i, v.utf16(), int(v.size() * sizeof(char16_t)), SQLITE_STATIC);
}

void EngineStatement::bindAll(const QStringList &values)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    qsizetype room = 0;
    for (const QString &v : values)
        room += utf8.requiredSpace(v.size());
    // Sized before the first text is written: the bound pointers must stay
    // where they are.
    if (m_utf8.size() < room)
        m_utf8.resize(room);
    char *out = m_utf8.data();
    for (int i = 0; i < values.size(); ++i) {
        const QString &v = values.at(i);
        if (v.isNull()) {
            sqlite3_bind_null(m_st, i + 1);
            continue;
        }
        char *end = utf8.appendToBuffer(out, v);
        sqlite3_bind_text(m_st, i + 1, out, int(end - out), SQLITE_STATIC);
        out = end;
    }
}

int EngineStatement::step() { return sqlite3_step(m_st); }

QString EngineStatement::text(int col) const
{
    if (sqlite3_column_type(m_st, col) == SQLITE_NULL)
        return QString();
    const void *p = sqlite3_column_text16(m_st, col);
    return QString::fromUtf16(static_cast<const char16_t *>(p), sqlite3_column_bytes16(m_st, col) / 2);
}

QString EngineStatement::valueText(int col) const
{
    if (sqlite3_column_type(m_st, col) == SQLITE_FLOAT)
        return QString::number(sqlite3_column_double(m_st, col), 'g', QLocale::FloatingPointShortest);
    return text(col);
}

void EngineStatement::done()
{
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
}

void EngineStatement::finalize()
{
    sqlite3_finalize(m_st);
    m_st = nullptr;
}

QString EngineStatement::errorText() const
{
    if (!m_db)
        return QStringLiteral("no database connection");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

} // namespace qm

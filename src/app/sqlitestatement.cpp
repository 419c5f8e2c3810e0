#include "app/sqlitestatement.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QStringEncoder>
#include <QVariant>
#include <sqlite3.h>

namespace qm {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_st); }

bool SqliteStatement::prepare(sqlite3 *db, const char *sql)
{
    finalize();
    m_failed = false;
    m_db = db;
    return db && sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) == SQLITE_OK;
}

bool SqliteStatement::prepare(sqlite3 *db, const QString &sql) { return prepare(db, sql.toUtf8().constData()); }

void SqliteStatement::finalize()
{
    sqlite3_finalize(m_st);
    m_st = nullptr;
}

QString SqliteStatement::errorText() const
{
    if (!m_db)
        return QStringLiteral("no database connection");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void SqliteStatement::bindText(int index, const QString &value)
{
    if (value.isNull())
        sqlite3_bind_null(m_st, index);
    else
        sqlite3_bind_text16(m_st, index, value.utf16(), int(value.size() * sizeof(char16_t)), SQLITE_STATIC);
}

void SqliteStatement::bindAll(const QStringList &values)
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

bool SqliteStatement::step()
{
    const int rc = m_rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_failed = true;
    return false;
}

int SqliteStatement::run(const QStringList &values)
{
    bindAll(values);
    step();
    const int rc = m_rc;
    reset();
    return rc;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
    m_failed = false;
}

bool SqliteStatement::isNull(int col) const { return sqlite3_column_type(m_st, col) == SQLITE_NULL; }

long long SqliteStatement::integer(int col) const { return sqlite3_column_int64(m_st, col); }

// The driver hands integers, reals and blobs over as QVariants of their
// own type; their text is the QVariant's.
static QString nonTextColumn(sqlite3_stmt *st, int col, int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, col))).toString();
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, col)).toString();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col)))
            .toString();
    default:
        return QString(QLatin1String(""));
    }
}

QString SqliteStatement::text(int col) const
{
    const int type = sqlite3_column_type(m_st, col);
    if (type != SQLITE_TEXT)
        return nonTextColumn(m_st, col, type);
    const void *p = sqlite3_column_text16(m_st, col);
    const int units = sqlite3_column_bytes16(m_st, col) / int(sizeof(char16_t));
    if (units == 0)
        return QString(QLatin1String(""));
    return QString(static_cast<const QChar *>(p), units);
}

// Strict UTF-8 to UTF-16; false on anything malformed (overlong forms,
// surrogates, beyond U+10FFFF, cut short) and on the two non-characters
// U+FFFE and U+FFFF, where the engine's own conversion decides what it
// reads as.
static bool appendUtf8(const unsigned char *p, size_t n, std::u16string &out)
{
    const size_t start = out.size();
    out.reserve(start + n);
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        unsigned cp, len;
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.resize(start);
            return false;
        }
        if (n - i < len) {
            out.resize(start);
            return false;
        }
        for (unsigned k = 1; k < len; ++k) {
            const unsigned b = p[i + k];
            if ((b & 0xC0) != 0x80) {
                out.resize(start);
                return false;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // The engine reads U+FFFE and U+FFFF as U+FFFD: left to it too.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0xFFFE))
            || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            out.resize(start);
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return true;
}

void SqliteStatement::appendText(int col, std::u16string &out) const
{
    const int type = sqlite3_column_type(m_st, col);
    if (type != SQLITE_TEXT) {
        const QString s = nonTextColumn(m_st, col, type);
        out.append(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
        return;
    }
    // Read as stored (UTF-8) rather than converted by the engine into a
    // buffer of its own; valid UTF-8 reads the same either way.
    const unsigned char *utf8 = sqlite3_column_text(m_st, col);
    if (utf8 && appendUtf8(utf8, size_t(sqlite3_column_bytes(m_st, col)), out))
        return;
    const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(m_st, col));
    const int units = sqlite3_column_bytes16(m_st, col) / int(sizeof(char16_t));
    out.append(p, size_t(units));
}

} // namespace qm

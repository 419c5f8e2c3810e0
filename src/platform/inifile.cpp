#include "platform/inifile.h"
#include "platform/errors.h"
#include "platform/trimtext.h"
#include "platform/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace qm {

namespace {

// "[name]" -> name; a null text for other lines.
QString sectionName(const QString &line)
{
    const QString t = TrimText(line);
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const int close = t.indexOf(QLatin1Char(']'));
    const QString name = TrimText(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return name.isNull() ? QString(QLatin1String("")) : name;
}

bool isComment(const QString &line)
{
    const QString t = TrimText(line);
    return t.startsWith(QLatin1Char(';'));
}

// Key name of a "key=value" line, or a null text.
QString keyName(const QString &line)
{
    if (isComment(line))
        return QString();
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    return TrimText(line.left(eq));
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

// One pair of enclosing quotes, as the profile functions strip them.
bool enclosedInQuotes(const QString &value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// The value as its line holds it. A line break would start a line of its
// own (a key of the reader's choosing), so each one becomes a blank; the
// settings are single-line texts. Blanks at either end, or enclosing quotes,
// would be lost on reading: such a value goes in one more pair of quotes,
// which reading strips.
QString storedValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (TrimText(v) != v || enclosedInQuotes(v))
        return QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        if (gbk.isValid())
            text = gbk.decode(bytes);
    }
    if (text.contains(QLatin1String("\r\n")))
        m_lineEnd = QStringLiteral("\r\n");
    else if (text.contains(QLatin1Char('\n')))
        m_lineEnd = QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line end leaves one empty piece; it is written back as such.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

IniFile::Position IniFile::find(const QString &section, const QString &key) const
{
    Position pos;
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionName(m_lines[i]);
        if (!name.isNull()) {
            if (inSection)
                break; // only the first section of that name counts
            if (sameName(name, section)) {
                inSection = true;
                pos.sectionLine = i;
                pos.insertLine = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!TrimText(m_lines[i]).isEmpty())
            pos.insertLine = i + 1;
        const QString k = keyName(m_lines[i]);
        if (!k.isNull() && sameName(k, key)) {
            pos.keyLine = i;
            break;
        }
    }
    return pos;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Position pos = find(section, key);
    if (pos.keyLine < 0)
        return defaultValue;
    const QString &line = m_lines[pos.keyLine];
    // As the profile functions read it: blanks around cut, one pair of
    // enclosing quotes stripped, everything else (backslashes, "=", ";")
    // kept as written.
    QString value = TrimText(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    if (enclosedInQuotes(value))
        value = value.mid(1, value.size() - 2);
    return value.isNull() ? QString(QLatin1String("")) : value;
}

bool IniFile::parseInteger(const QString &text, int &value)
{
    QString t = text;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(base == 16 && hex))
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16) {
        // Eight hexadecimal digits fill the 32 bits, sign bit included.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        const qint32 bits = qint32(quint32(magnitude));
        value = negative ? -bits : bits;
        return true;
    }
    const qlonglong signedValue = negative ? -qlonglong(magnitude) : qlonglong(magnitude);
    if (magnitude > 0x80000000ull || signedValue > INT_MAX || signedValue < INT_MIN)
        return false;
    value = int(signedValue);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QStringList before = m_lines;
    const QString line = key + QLatin1Char('=') + storedValue(value);
    const Position pos = find(section, key);
    if (pos.keyLine >= 0) {
        m_lines[pos.keyLine] = line;
    } else if (pos.sectionLine >= 0) {
        m_lines.insert(pos.insertLine, line);
    } else {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
    }
    try {
        save();
    } catch (...) {
        m_lines = before; // memory stays what the file holds
        throw;
    }
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::save() const
{
    QByteArray bytes;
    if (m_bom)
        bytes = "\xEF\xBB\xBF";
    for (const QString &line : m_lines) {
        bytes += line.toUtf8();
        bytes += m_lineEnd.toLatin1();
    }
    const QFileInfo info(m_fileName);
    const bool ok = !(info.exists() && (!info.isFile() || !info.isWritable()))
                    && saveFileAtomically(m_fileName, bytes);
    if (!ok)
        throw Exception(QStringLiteral("Unable to write to %1").arg(m_fileName));
}

} // namespace qm

#include "invoicefiles/xmltree.h"
#include "platform/errors.h"
#include "platform/savefile.h"

#include <QHash>

namespace qm {

namespace {

// What an ASCII character becomes in a text, or nullptr when it stays.
const char *escapeOf(char16_t c, bool attribute)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return attribute ? "&quot;" : nullptr;
    // Kept as references so that a reader gets CR LF back (remarks)
    // instead of a normalised line break.
    case '\r': return "&#13;";
    case '\n': return attribute ? "&#10;" : nullptr;
    case '\t': return attribute ? "&#9;" : nullptr;
    default:
        // Other control characters cannot stand in XML 1.0 at all.
        return c < 0x20 ? "" : nullptr;
    }
}

bool gbkCanEncode(char32_t cp)
{
    static QHash<char32_t, bool> known;
    const auto it = known.constFind(cp);
    if (it != known.constEnd())
        return *it;
    QStringEncoder enc("GBK");
    // encode() is lazy: the conversion runs when the bytes are taken.
    const QByteArray bytes = enc.encode(QString::fromUcs4(&cp, 1));
    const bool ok = !enc.hasError() && !bytes.isEmpty();
    known.insert(cp, ok);
    return ok;
}

// Replaces the characters GBK lacks by character references.
QString referencesForNonGbk(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (QChar::isSurrogate(cp) || cp == 0xFFFE || cp == 0xFFFF)
            ; // no reference to these is well-formed: left out
        else if (cp < 0x80 || gbkCanEncode(cp))
            out += text.mid(i, len);
        else
            out += QLatin1String("&#x") + QString::number(uint(cp), 16).toUpper() + QLatin1Char(';');
        i += len - 1;
    }
    return out;
}

// The encoder holds back a high surrogate at the end of its input instead
// of reporting it, so halves of pairs are looked for here.
bool hasUnpairedSurrogate(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isLowSurrogate() || i + 1 == s.size() || !s.at(i + 1).isLowSurrogate())
            return true;
        ++i;
    }
    return false;
}

const QByteArray kSpaces(64, ' ');

} // namespace

qsizetype firstNonXmlChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r')
                continue;
            return i;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return i;
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

GbkXmlWriter::GbkXmlWriter() : m_gbk("GBK") {}

void GbkXmlWriter::declaration()
{
    m_bytes.append("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n");
}

// Appending past the capacity would copy the bytes into a new block while
// the old one is still held; growing ahead through reserve() lets the
// block be extended in place instead, so a large file is in memory once.
void GbkXmlWriter::room(qsizetype n)
{
    const qsizetype need = m_bytes.size() + n + 8; // +8: the short closing tags
    if (need > m_bytes.capacity())
        m_bytes.reserve(qMax(need, m_bytes.capacity() * 2));
}

void GbkXmlWriter::appendBytes(const QByteArray &b)
{
    room(b.size());
    m_bytes.append(b);
}

void GbkXmlWriter::replaceBytes(qsizetype pos, qsizetype len, const QByteArray &with)
{
    room(with.size());
    m_bytes.replace(pos, len, with);
}

void GbkXmlWriter::indent(int depth)
{
    for (qsizetype n = 2 * qsizetype(depth); n > 0; n -= kSpaces.size())
        m_bytes.append(kSpaces.constData(), qMin(n, kSpaces.size()));
}

void GbkXmlWriter::startTag(int depth, QLatin1StringView name)
{
    room(2 * depth + name.size() + 8);
    indent(depth);
    m_bytes.append('<');
    m_bytes.append(name.data(), name.size());
}

void GbkXmlWriter::attribute(QLatin1StringView name, QStringView value)
{
    room(name.size() + 4);
    m_bytes.append(' ');
    m_bytes.append(name.data(), name.size());
    m_bytes.append("=\"");
    text(value, true);
    m_bytes.append('"');
}

void GbkXmlWriter::endTag(int depth, QLatin1StringView name)
{
    room(2 * depth + name.size() + 8);
    indent(depth);
    m_bytes.append("</");
    m_bytes.append(name.data(), name.size());
    m_bytes.append(">\r\n");
}

void GbkXmlWriter::entry(int depth, QLatin1StringView name, QStringView value)
{
    startTag(depth, name);
    if (value.isEmpty()) {
        m_bytes.append("/>\r\n");
        return;
    }
    m_bytes.append('>');
    text(value, false);
    room(name.size() + 8);
    m_bytes.append("</");
    m_bytes.append(name.data(), name.size());
    m_bytes.append(">\r\n");
}

void GbkXmlWriter::text(QStringView s, bool attribute)
{
    // Enough for every character escaped ("&quot;"); a text with
    // references makes its own room below.
    room(6 * s.size());
    // Most texts are ASCII (amounts, codes): those need no encoder.
    qsizetype i = 0;
    for (; i < s.size() && s.at(i).unicode() < 0x80; ++i) {
        const char16_t c = s.at(i).unicode();
        if (const char *e = escapeOf(c, attribute))
            m_bytes.append(e);
        else
            m_bytes.append(char(c));
    }
    if (i == s.size())
        return;
    m_scratch.clear();
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c == 0xFFFE || c == 0xFFFF)
            continue; // see firstNonXmlChar
        if (const char *e = c < 0x80 ? escapeOf(c, attribute) : nullptr)
            m_scratch.append(QLatin1StringView(e));
        else
            m_scratch.append(QChar(c));
    }
    const qsizetype start = m_bytes.size();
    if (!hasUnpairedSurrogate(m_scratch)) {
        m_gbk.resetState();
        room(m_gbk.requiredSpace(m_scratch.size()));
        m_bytes.resize(start + m_gbk.requiredSpace(m_scratch.size()));
        char *end = m_gbk.appendToBuffer(m_bytes.data() + start, m_scratch);
        if (!m_gbk.hasError()) {
            m_bytes.resize(end - m_bytes.constData());
            return;
        }
    }
    // A character GBK lacks: the text is written again with references.
    const QString referenced = referencesForNonGbk(m_scratch);
    m_gbk.resetState();
    room(m_gbk.requiredSpace(referenced.size()));
    m_bytes.resize(start + m_gbk.requiredSpace(referenced.size()));
    char *end = m_gbk.appendToBuffer(m_bytes.data() + start, referenced);
    m_bytes.resize(end - m_bytes.constData());
}

QByteArray gbkXmlText(QStringView text, bool attribute)
{
    GbkXmlWriter w;
    if (attribute)
        w.attribute(QLatin1StringView("a"), text);
    else
        w.entry(0, QLatin1StringView("e"), text);
    const QByteArray &b = w.bytes();
    if (attribute)
        return b.mid(4, b.size() - 5);
    return text.isEmpty() ? QByteArray() : b.mid(3, b.size() - 3 - 6);
}

void saveXmlFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!saveFileAtomically(path, bytes, &error))
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(path, error));
}

} // namespace qm

#pragma once
// The invoice-import files written as a stream of indented GBK text: two
// spaces per level, one element per line, CR LF line ends. The writers
// lay their elements out in document order straight into the bytes, so a
// large file costs about its own size in memory.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

namespace qm {

class GbkXmlWriter {
public:
    GbkXmlWriter();

    // The declaration version "1.0" encoding "GBK".
    void declaration();
    // "<name" at the depth; attributes may follow, then endStartTag().
    void startTag(int depth, QLatin1StringView name);
    void attribute(QLatin1StringView name, QStringView value);
    void endStartTag() { m_bytes.append(">\r\n"); }
    // "/>" for an element that ended up without children.
    void endEmptyTag() { m_bytes.append("/>\r\n"); }
    void appendBytes(const QByteArray &b);
    // Replaces bytes already written (a value known only at the end).
    void replaceBytes(qsizetype pos, qsizetype len, const QByteArray &with);
    void endTag(int depth, QLatin1StringView name);
    // An element holding only a text; an empty text gives "<name/>".
    void entry(int depth, QLatin1StringView name, QStringView text);

    const QByteArray &bytes() const { return m_bytes; }

private:
    void indent(int depth);
    void room(qsizetype n);
    void text(QStringView s, bool attribute);

    QByteArray m_bytes;
    QString m_scratch;
    QStringEncoder m_gbk;
};

// Where the first character lies that no XML 1.0 file can hold, even as a
// reference: control characters other than tab, line feed and carriage
// return, U+FFFE, U+FFFF and half a surrogate pair; -1 when there is none.
qsizetype firstNonXmlChar(QStringView text);

// The bytes of one text (no markup) as the file holds it: XML escapes, and
// characters GBK cannot hold written as character references so no text
// is lost. A character no XML file can hold (firstNonXmlChar) is left
// out, never replaced: the export refuses such texts before it writes.
QByteArray gbkXmlText(QStringView text, bool attribute = false);

// Replaces `path` with the bytes through a temporary file that takes the
// target's place only once it is complete. Throws qm::Exception on
// failure; an existing file is then left as it was.
void saveXmlFile(const QString &path, const QByteArray &bytes);

} // namespace qm

#include "platform/xmlfile.h"
#include "platform/errors.h"
#include <cctype>

namespace qm {

namespace {

constexpr qint64 BlockSize = 64 * 1024;

QByteArray normalisedEncoding(const QByteArray &name)
{
    QByteArray out;
    for (const char c : name) {
        if (c != '-' && c != '_' && c != ' ' && c != '.' && c != ':')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

bool isGbkAlias(const QByteArray &encoding)
{
    static const char *const names[] = {"gb2312", "gb231280", "csgb2312", "csgb231280", "euccn", "xeuccn",
                                        "isoir58", "csiso58gb231280", "chinese", "cngb", "hzgb2312",
                                        "cp936", "ms936", "windows936", "xgbk", "xmscp936", "ibm1386"};
    const QByteArray n = normalisedEncoding(encoding);
    for (const char *name : names) {
        if (n == name)
            return true;
    }
    return false;
}

QByteArray withGbkDeclaration(const QByteArray &head)
{
    // Only a declaration at the very start (after an optional UTF-8 mark)
    // names the encoding of the file.
    qsizetype start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (head.mid(start, 5) != "<?xml")
        return head;
    const qsizetype end = head.indexOf("?>", start);
    if (end < 0)
        return head;
    const qsizetype key = head.indexOf("encoding", start);
    if (key < 0 || key > end)
        return head;
    qsizetype p = key + 8;
    while (p < end && (head[p] == ' ' || head[p] == '\t' || head[p] == '\r' || head[p] == '\n'))
        ++p;
    if (p >= end || head[p] != '=')
        return head;
    ++p;
    while (p < end && (head[p] == ' ' || head[p] == '\t' || head[p] == '\r' || head[p] == '\n'))
        ++p;
    if (p >= end || (head[p] != '"' && head[p] != '\''))
        return head;
    const char quote = head[p];
    const qsizetype valueStart = p + 1;
    const qsizetype valueEnd = head.indexOf(quote, valueStart);
    if (valueEnd < 0 || valueEnd > end)
        return head;
    if (!isGbkAlias(head.mid(valueStart, valueEnd - valueStart)))
        return head;
    QByteArray out = head;
    out.replace(valueStart, valueEnd - valueStart, "GBK");
    return out;
}

XmlFileStream::XmlFileStream(const QString &fileName) : m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, m_file.errorString()));
    m_size = m_file.size();
    // Names are compared as written, prefixes included.
    m_reader.setNamespaceProcessing(false);
}

QXmlStreamReader::TokenType XmlFileStream::readNext()
{
    if (m_pendingPop) {
        --m_depth;
        m_pendingPop = false;
    }
    if (m_clean)
        return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        const bool starved =
            token == QXmlStreamReader::Invalid && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        if (starved && m_file.atEnd() && m_ended) {
            // All read, and nothing but blanks after the document.
            m_clean = true;
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::EndDocument) {
            // Reported again after more data; whatever follows must still
            // be read, to find content after the document element.
            if (m_ended)
                continue;
            m_ended = true;
        }
        if (starved && !m_file.atEnd()) {
            QByteArray block = m_file.read(BlockSize);
            if (block.isEmpty()) {
                m_reader.raiseError(m_file.errorString());
                return QXmlStreamReader::Invalid;
            }
            if (m_first) {
                // The declaration lies within the first block.
                block = withGbkDeclaration(block);
                m_first = false;
            }
            m_reader.addData(block);
            continue;
        }
        if (token == QXmlStreamReader::StartElement && ++m_depth > MaxXmlDepth) {
            m_reader.raiseError(QStringLiteral("Elements nested more than %1 levels deep").arg(MaxXmlDepth));
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::EndElement)
            m_pendingPop = true;
        return token;
    }
}

void XmlFileStream::skipElement()
{
    const int level = m_depth;
    for (;;) {
        const QXmlStreamReader::TokenType token = readNext();
        if (token == QXmlStreamReader::Invalid)
            return;
        if (token == QXmlStreamReader::EndElement && m_depth == level)
            return;
    }
}

QString XmlFileStream::errorText() const
{
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(m_reader.errorString())
        .arg(m_reader.lineNumber())
        .arg(m_reader.columnNumber());
}

QDomDocument loadXmlDocument(const QString &fileName)
{
    {
        XmlFileStream pass(fileName);
        while (pass.readNext() != QXmlStreamReader::Invalid) {
        }
        if (pass.hasError())
            throw EReadError(pass.errorText());
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = withGbkDeclaration(file.readAll());
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, false, &message, &line, &column))
        throw EReadError(QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column));
    return doc;
}

} // namespace qm

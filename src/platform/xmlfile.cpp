#include "platform/xmlfile.h"
#include "platform/errors.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <type_traits>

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

namespace {

// A run of characters that the parser holds whole (a value, a text, a name,
// a comment) may be this long as written: a text of MaxXmlText characters
// written as character references takes up to ten each.
constexpr qint64 MaxWrittenRun = 10 * qint64(MaxXmlText);

} // namespace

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

// Follows the markup of the characters as they are fed to the parser: a
// run that the parser would take whole (an attribute value, a text between
// tags, a name, a comment, an instruction, a declaration) is cut short
// once it is longer than any real file writes, and a start tag once it has
// more attributes than MaxXmlAttributes.
class XmlFileStream::Guard {
public:
    enum Finding { Clean, LongText, LongMarkup, ManyAttributes };

    // Index of the first character of c[0..n) that breaks a bound, or -1.
    // Bytes of an encoding that keeps ASCII as it is (UTF-8, GBK, ...) are
    // watched as they are: a text takes at least as many bytes as
    // characters, and the bytes that open and close tags, values and
    // comments never stand inside a character of several bytes. (In GBK a
    // ']' may, which can only end the count of a character-data section
    // early.)
    template <typename Char>
    qsizetype scan(const Char *c, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t ch = char16_t(std::make_unsigned_t<Char>(c[i]));
            switch (m_state) {
            case Text: {
                // Most characters lie in texts and values: their ends are
                // looked for at once.
                const qsizetype end = find(c, i, n, Char('<'));
                m_run += end - i;
                if (m_run > MaxWrittenRun)
                    return found(LongText, i + (end - i) - (m_run - MaxWrittenRun));
                i = end;
                if (i < n) {
                    m_state = Open;
                    m_run = 0;
                }
                break;
            }
            case Open:
                m_run = 0;
                if (ch == u'!') {
                    m_state = Bang;
                    m_seen = 0;
                } else if (ch == u'?') {
                    m_state = Instruction;
                    m_seen = 0;
                } else if (ch == u'/') {
                    m_state = EndTag;
                } else {
                    m_state = Tag;
                    m_attributes = 0;
                    m_run = 1;
                }
                break;
            case Bang:
                // "<!--", "<![CDATA[" or a declaration.
                if (m_seen == 0 && ch == u'-') {
                    m_seen = 1;
                } else if (m_seen == 1 && ch == u'-') {
                    m_state = Comment;
                    m_seen = 0;
                } else if (m_seen == 0 && ch == u'[') {
                    m_state = CDataOpen;
                    m_seen = 1;
                } else {
                    m_state = Declaration;
                    m_quote = 0;
                    m_brackets = 0;
                    --i; // read again as part of the declaration
                }
                break;
            case CDataOpen: {
                static constexpr char16_t opening[] = u"[CDATA[";
                if (ch != opening[m_seen]) {
                    m_state = Declaration; // malformed: the parser says so
                    m_quote = 0;
                    m_brackets = 1;
                } else if (++m_seen == 7) {
                    m_state = CData;
                    m_seen = 0;
                    m_run = 0;
                }
                break;
            }
            case CData:
                if (ch == u'>' && m_seen >= 2) {
                    m_state = Text;
                    m_run = 0;
                    break;
                }
                m_seen = ch == u']' ? m_seen + 1 : 0;
                if (++m_run > MaxWrittenRun)
                    return found(LongText, i);
                break;
            case Comment:
                if (ch == u'>' && m_seen >= 2) {
                    m_state = Text;
                    m_run = 0;
                    break;
                }
                m_seen = ch == u'-' ? m_seen + 1 : 0;
                if (++m_run > MaxWrittenRun)
                    return found(LongMarkup, i);
                break;
            case Instruction:
                if (ch == u'>' && m_seen) {
                    m_state = Text;
                    m_run = 0;
                    break;
                }
                m_seen = ch == u'?';
                if (++m_run > MaxWrittenRun)
                    return found(LongMarkup, i);
                break;
            case Declaration:
                if (m_quote) {
                    if (ch == m_quote)
                        m_quote = 0;
                } else if (ch == u'"' || ch == u'\'') {
                    m_quote = ch;
                } else if (ch == u'[') {
                    ++m_brackets;
                } else if (ch == u']') {
                    --m_brackets;
                } else if (ch == u'>' && m_brackets <= 0) {
                    m_state = Text;
                    m_run = 0;
                    break;
                }
                if (++m_run > MaxWrittenRun)
                    return found(LongMarkup, i);
                break;
            case Tag:
                if (ch == u'"' || ch == u'\'') {
                    if (++m_attributes > MaxXmlAttributes)
                        return found(ManyAttributes, i);
                    m_state = Value;
                    m_quote = ch;
                    m_run = 0;
                } else if (ch == u'>') {
                    m_state = Text;
                    m_run = 0;
                } else if (ch <= u' ' || ch == u'=' || ch == u'/') {
                    m_run = 0;
                } else if (++m_run > MaxWrittenRun) {
                    return found(LongMarkup, i); // a name
                }
                break;
            case Value: {
                const qsizetype end = find(c, i, n, Char(m_quote));
                m_run += end - i;
                if (m_run > MaxWrittenRun)
                    return found(LongText, i + (end - i) - (m_run - MaxWrittenRun));
                i = end;
                if (i < n) {
                    m_state = Tag;
                    m_run = 0;
                }
                break;
            }
            case EndTag:
                if (ch == u'>') {
                    m_state = Text;
                    m_run = 0;
                } else if (++m_run > MaxWrittenRun) {
                    return found(LongMarkup, i);
                }
                break;
            }
        }
        return -1;
    }
    Finding finding() const { return m_finding; }

private:
    // Index of the first c[from..n) equal to wanted, or n.
    static qsizetype find(const char *c, qsizetype from, qsizetype n, char wanted)
    {
        const void *at = std::memchr(c + from, wanted, size_t(n - from));
        return at ? static_cast<const char *>(at) - c : n;
    }
    static qsizetype find(const char16_t *c, qsizetype from, qsizetype n, char16_t wanted)
    {
        return std::find(c + from, c + n, wanted) - c;
    }
    enum State { Text, Open, Bang, CDataOpen, CData, Comment, Instruction, Declaration, Tag, Value, EndTag };
    qsizetype found(Finding f, qsizetype at)
    {
        m_finding = f;
        return at;
    }
    State m_state = Text;
    Finding m_finding = Clean;
    qint64 m_run = 0;    // characters of the current run
    int m_attributes = 0; // of the current start tag
    int m_seen = 0;       // characters of an opening or closing sequence seen
    int m_brackets = 0;   // open '[' of a declaration
    char16_t m_quote = 0;
};

XmlFileStream::XmlFileStream(const QString &fileName) : m_file(fileName), m_guard(std::make_unique<Guard>())
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, m_file.errorString()));
    m_size = m_file.size();
    // Names are compared as written, prefixes included.
    m_reader.setNamespaceProcessing(false);
}

XmlFileStream::~XmlFileStream() = default;

// Hands the parser the next block up to the first character that breaks a
// bound. False when nothing more can be read.
bool XmlFileStream::feed()
{
    QByteArray block = m_file.read(BlockSize);
    if (block.isEmpty()) {
        m_reader.raiseError(m_file.errorString());
        return false;
    }
    if (m_first) {
        // The declaration lies within the first block.
        m_first = false;
        // UTF-16 and UTF-32 are watched as characters, decoded here; the
        // parser is then given characters and reads them as they are.
        const std::optional<QStringConverter::Encoding> wide = QStringDecoder::encodingForData(block, u'<');
        if (wide && *wide != QStringConverter::Utf8)
            m_decoder = QStringDecoder(*wide);
        else
            block = withGbkDeclaration(block);
    }
    qsizetype bad = -1;
    if (m_decoder.isValid()) {
        const QString chars = m_decoder.decode(block);
        if (m_decoder.hasError()) {
            // As the parser does with bytes it decodes itself.
            m_reader.raiseError(QStringLiteral("Encountered incorrectly encoded content."));
            return false;
        }
        bad = m_guard->scan(reinterpret_cast<const char16_t *>(chars.utf16()), chars.size());
        m_reader.addData(bad < 0 ? chars : chars.left(bad));
    } else {
        bad = m_guard->scan(block.constData(), block.size());
        m_reader.addData(bad < 0 ? block : block.left(bad));
    }
    if (bad >= 0) {
        switch (m_guard->finding()) {
        case Guard::LongText: m_fault = Fault::LongText; break;
        case Guard::ManyAttributes: m_fault = Fault::ManyAttributes; break;
        default: m_fault = Fault::LongMarkup; break;
        }
    }
    return true;
}

void XmlFileStream::raiseTextTooLong()
{
    m_textTooLong = true;
    m_textTooLongLine = m_reader.lineNumber();
    m_reader.raiseError(QStringLiteral("A text longer than %1 characters").arg(MaxXmlText));
}

QXmlStreamReader::TokenType XmlFileStream::readNext()
{
    if (m_pendingPop) {
        --m_depth;
        m_pendingPop = false;
    }
    if (m_clean || m_reader.hasError())
        return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        const bool starved =
            token == QXmlStreamReader::Invalid && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        if (starved && m_fault != Fault::None) {
            // Everything before the fault is read: the parser stands at it.
            if (m_fault == Fault::LongText)
                raiseTextTooLong();
            else if (m_fault == Fault::ManyAttributes)
                m_reader.raiseError(QStringLiteral("More than %1 attributes on one element").arg(MaxXmlAttributes));
            else
                m_reader.raiseError(QStringLiteral("Markup longer than %1 characters").arg(MaxWrittenRun));
            return QXmlStreamReader::Invalid;
        }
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
            if (!feed())
                return QXmlStreamReader::Invalid;
            continue;
        }
        if (token == QXmlStreamReader::Characters) {
            // A text may come in parts; together they are one text.
            m_textRun += m_reader.text().size();
            if (m_textRun > MaxXmlText) {
                raiseTextTooLong();
                return QXmlStreamReader::Invalid;
            }
            return token;
        }
        m_textRun = 0;
        if (token == QXmlStreamReader::StartElement) {
            if (++m_depth > MaxXmlDepth) {
                m_reader.raiseError(QStringLiteral("Elements nested more than %1 levels deep").arg(MaxXmlDepth));
                return QXmlStreamReader::Invalid;
            }
            const QXmlStreamAttributes attributes = m_reader.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                if (a.value().size() > MaxXmlText) {
                    raiseTextTooLong();
                    return QXmlStreamReader::Invalid;
                }
            }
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
        if (pass.textTooLong())
            throw EXmlTextTooLong(pass.errorText(), pass.textTooLongLine());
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

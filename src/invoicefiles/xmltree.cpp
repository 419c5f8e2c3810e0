#include "invoicefiles/xmltree.h"
#include "platform/errors.h"
#include "platform/savefile.h"

#include <QHash>
#include <QStringEncoder>

namespace qm {

XmlNode *XmlNode::addChild(const QString &childName)
{
    children.push_back(std::make_unique<XmlNode>(childName));
    return children.back().get();
}

XmlNode *XmlNode::child(const QString &childName) const
{
    for (const auto &c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

void XmlNode::setAttribute(const QString &attr, const QString &value)
{
    for (auto &a : attributes) {
        if (a.first == attr) {
            a.second = value;
            return;
        }
    }
    attributes.append({attr, value});
}

void AddEntry(XmlNode *node, const QString &name, const QString &value)
{
    node->addChild(name)->text = value;
}

namespace {

void appendEscaped(QString &out, const QString &s, bool attribute)
{
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (attribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        // Kept as references so that a reader gets CR LF back (remarks)
        // instead of a normalised line break.
        case '\r': out += QLatin1String("&#13;"); break;
        case '\n':
            if (attribute)
                out += QLatin1String("&#10;");
            else
                out += c;
            break;
        case '\t':
            if (attribute)
                out += QLatin1String("&#9;");
            else
                out += c;
            break;
        default:
            // Other control characters cannot stand in XML 1.0 at all.
            out += c.unicode() < 0x20 ? QChar(QLatin1Char('?')) : c;
        }
    }
}

void appendNode(QString &out, const XmlNode &node, int depth)
{
    out += QString(depth * 2, QLatin1Char(' '));
    out += QLatin1Char('<') + node.name;
    for (const auto &a : node.attributes) {
        out += QLatin1Char(' ') + a.first + QLatin1String("=\"");
        appendEscaped(out, a.second, true);
        out += QLatin1Char('"');
    }
    if (node.children.empty()) {
        if (node.text.isEmpty()) {
            out += QLatin1String("/>\r\n");
        } else {
            out += QLatin1Char('>');
            appendEscaped(out, node.text, false);
            out += QLatin1String("</") + node.name + QLatin1String(">\r\n");
        }
        return;
    }
    out += QLatin1String(">\r\n");
    for (const auto &c : node.children)
        appendNode(out, *c, depth + 1);
    out += QString(depth * 2, QLatin1Char(' ')) + QLatin1String("</") + node.name + QLatin1String(">\r\n");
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

// Replaces the characters GBK lacks by character references; markup is
// ASCII, so only texts and attribute values change.
QString referencesForNonGbk(const QString &text)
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
        if (QChar::isSurrogate(cp))
            out += QLatin1Char('?'); // half a pair (a text cut in the middle) has no reference
        else if (cp < 0x80 || gbkCanEncode(cp))
            out += text.mid(i, len);
        else
            out += QLatin1String("&#x") + QString::number(uint(cp), 16).toUpper() + QLatin1Char(';');
        i += len - 1;
    }
    return out;
}

} // namespace

QByteArray gbkXmlDocument(const XmlNode &root)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n");
    appendNode(text, root, 0);
    QStringEncoder enc("GBK");
    QByteArray bytes = enc.encode(text);
    if (!enc.hasError())
        return bytes;
    QStringEncoder again("GBK");
    return again.encode(referencesForNonGbk(text));
}

void saveXmlFile(const QString &path, const XmlNode &root)
{
    const QByteArray bytes = gbkXmlDocument(root);
    QString error;
    if (!saveFileAtomically(path, bytes, &error))
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(path, error));
}

} // namespace qm

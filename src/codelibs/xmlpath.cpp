#include "codelibs/xmlpath.h"
#include "platform/errors.h"
#include "platform/trimtext.h"
#include "platform/xmlfile.h"

namespace qm {

QString QuoteSqlText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('\''))
            out += c;
    }
    return out;
}

QDomNode FindChildNode(const QDomNodeList &nodes, const QString &name)
{
    const int n = nodes.count();
    for (int i = 0; i < n; ++i) {
        const QDomNode node = nodes.at(i);
        if (node.nodeName() == name)
            return node;
    }
    return QDomNode();
}

QDomDocument LoadXmlFile(const QString &fileName) { return loadXmlDocument(fileName); }

QString elementPlainText(const QDomNode &node, bool *ok)
{
    const QDomNodeList children = node.childNodes();
    bool plain = true;
    QString value;
    if (children.count() == 1 && (children.at(0).isText() || children.at(0).isCDATASection()))
        value = children.at(0).nodeValue();
    else if (children.count() != 0)
        plain = false;
    if (ok)
        *ok = plain;
    return value;
}

namespace {

struct ReadFailure {};

QStringList splitPath(const QString &path, QChar delimiter)
{
    QStringList names;
    QString current;
    for (const QChar c : path) {
        if (c == delimiter || c == QLatin1Char(' ')) {
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names << current;
    return names;
}

} // namespace

QString ReadXmlValue(const QString &fileName, const QString &path, const QString &attributeName,
                     QChar delimiter)
{
    return ReadXmlValue(LoadXmlFile(fileName), path, attributeName, delimiter);
}

QString ReadXmlValue(const QDomDocument &doc, const QString &path, const QString &attributeName, QChar delimiter)
{
    const QStringList names = splitPath(path, delimiter);
    try {
        const QDomElement root = doc.documentElement();
        if (names.isEmpty() || root.isNull())
            throw ReadFailure();
        if (root.nodeName() != names.first())
            return QString(QLatin1String(""));
        QDomNode node = root;
        for (int i = 1; i < names.size(); ++i) {
            node = FindChildNode(node.childNodes(), names.at(i));
            if (node.isNull())
                return QString(QLatin1String(""));
        }
        if (TrimText(attributeName).isEmpty()) {
            bool ok = false;
            const QString text = elementPlainText(node, &ok);
            if (!ok)
                throw ReadFailure();
            return text;
        }
        const QString value = node.toElement().attribute(attributeName);
        if (value.isEmpty())
            throw ReadFailure();
        return value;
    } catch (const ReadFailure &) {
        return QStringLiteral("error");
    }
}

} // namespace qm

#pragma once
// A small in-memory XML element tree for the invoice-import files, written
// as indented GBK text through a temporary file and an atomic replace.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

struct XmlNode {
    explicit XmlNode(QString n) : name(std::move(n)) {}

    QString name;
    QString text;
    QList<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;

    // Appends a child element after the existing ones and returns it.
    XmlNode *addChild(const QString &childName);
    // The first child of that name, or nullptr.
    XmlNode *child(const QString &childName) const;
    void setAttribute(const QString &attr, const QString &value);
};

// Appends an element `name` with the text `value` under `node`.
void AddEntry(XmlNode *node, const QString &name, const QString &value);

// The document: declaration version "1.0" encoding "GBK", then the element
// tree, one element per line. Characters GBK cannot hold are written as
// character references so no text is lost.
QByteArray gbkXmlDocument(const XmlNode &root);

// Writes the document to `path` through a temporary file that replaces the
// target only once it is complete. Throws qm::Exception on failure; an
// existing file is then left as it was.
void saveXmlFile(const QString &path, const XmlNode &root);

} // namespace qm

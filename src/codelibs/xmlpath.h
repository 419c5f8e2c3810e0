#pragma once
// Small shared routines of the code libraries: SQL literal quoting and
// reading a value from an XML file by a path of element names.

#include <QDomDocument>
#include <QDomNode>
#include <QDomNodeList>
#include <QString>

namespace qm {

// The text with every apostrophe (U+0027) doubled; nothing else changes.
QString QuoteSqlText(const QString &text);

// The first node of the list whose name (prefix included) equals name
// exactly, or a null node.
QDomNode FindChildNode(const QDomNodeList &nodes, const QString &name);

// Loads and parses an XML file; the declared encoding (GBK, UTF-8, ...) is
// honoured, GB2312 read as GBK. Throws EReadError when the file is missing,
// unreadable, not well-formed or nested too deep.
QDomDocument LoadXmlFile(const QString &fileName);

// Reads the attribute attributeName (or, when it is blank, the text) of the
// element at path, a list of element names joined by delimiter whose first
// name is the document element. Returns the value; the empty text when the
// document element or a step of the path does not match; "error" when the
// attribute is missing or empty or the element's content is not plain text.
// A file that cannot be loaded throws EReadError (see LoadXmlFile).
QString ReadXmlValue(const QString &fileName, const QString &path, const QString &attributeName,
                     QChar delimiter);
// The same for a document already loaded.
QString ReadXmlValue(const QDomDocument &doc, const QString &path, const QString &attributeName, QChar delimiter);

// The value of an element's single text or CDATA child; ok is false when
// the element holds anything else (an element without content is "" and ok).
QString elementPlainText(const QDomNode &node, bool *ok = nullptr);

} // namespace qm

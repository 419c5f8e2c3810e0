#pragma once
// Reading the XML files of the invoicing software: code files and result
// files. The files are read as they stream in, a file declared in one of the
// names of GB2312 is read as GBK (its superset, which the invoicing
// software's platform writes under that name), and elements nested deeper
// than any of these formats nests them end the read as malformed, before a
// document is built whose load or release would recurse per level.

#include <QByteArray>
#include <QDomDocument>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

namespace qm {

// Deepest element nesting read; the formats go four levels deep.
inline constexpr int MaxXmlDepth = 256;

// Whether an encoding name is GB2312 under one of its names (gb2312,
// GB_2312-80, EUC-CN, csGB2312, ...), or GBK under one of its other names.
bool isGbkAlias(const QByteArray &encoding);

// The bytes at the start of a file with a declared GB2312 alias replaced by
// "GBK"; anything else unchanged. head must hold the whole declaration.
QByteArray withGbkDeclaration(const QByteArray &head);

// A forward pass over an XML file that feeds the parser in blocks.
class XmlFileStream {
public:
    // Throws EReadError when the file cannot be opened.
    explicit XmlFileStream(const QString &fileName);

    // The next token; Invalid on a read error, a malformed or too deep file
    // (then hasError()), or after the end of the file.
    QXmlStreamReader::TokenType readNext();
    // Reads past the end of the element whose start was just read.
    void skipElement();
    QXmlStreamReader &reader() { return m_reader; }
    // Depth of the current token: the document element is 1.
    int depth() const { return m_depth; }
    bool hasError() const { return m_reader.hasError() && !m_clean; }
    // "message (line n, column m)"
    QString errorText() const;
    qint64 size() const { return m_size; }
    qint64 position() const { return m_file.pos(); }

private:
    QFile m_file;
    QXmlStreamReader m_reader;
    qint64 m_size = 0;
    int m_depth = 0;
    bool m_first = true;
    bool m_pendingPop = false;
    bool m_ended = false; // the document element has ended
    bool m_clean = false; // the whole file was read without fault
};

// Reads the whole file once as a stream (so a malformed or too deep file
// fails before any document exists), then loads it as a document. Throws
// EReadError when the file cannot be read, is not well-formed or is too
// deep.
QDomDocument loadXmlDocument(const QString &fileName);

} // namespace qm

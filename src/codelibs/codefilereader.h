#pragma once
// Reading a code file of the invoicing software, as the import engine does:
// a first pass tells the file's kind, checks it whole and counts the
// records of its container; a second pass reads the records one by one.
// Plain functions over a stream, so that they run without a window.

#include <QHash>
#include <QString>
#include <QXmlStreamAttributes>
#include <functional>

namespace qm {

class XmlFileStream;

// One child node of a code file's record container, as read from the file.
struct RecordNode {
    bool element = false; // false: text, comment or other node
    QString name;
    QXmlStreamAttributes attributes;
    // The first child element of each name: its text, and whether its
    // content was plain text (one text or character-data node, or none).
    struct Field {
        QString text;
        bool plain = true;
    };
    QHash<QString, Field> fields;

    // An attribute's value by its name as written; "" when missing.
    QString attribute(QLatin1String name) const;
};

// What the first pass found.
struct CodeFileScan {
    bool wellFormed = false;
    bool recognised = false;
    bool container = false;
    int children = 0;
    // The file holds a text longer than a spreadsheet cell takes: the
    // number (from 1) of the record it lies in, 0 outside the records, and
    // the line where the reader stood.
    bool textTooLong = false;
    int longTextRecord = 0;
    qint64 longTextLine = 0;
};

// Whether a file whose document element is this is of the reader's kind.
using RecogniseRoot = std::function<bool(const QString &rootName, const QXmlStreamAttributes &rootAttributes)>;

// The first pass. containerName is asked once the root is recognised.
// tick runs before every token; when it returns false the pass stops and
// false is returned.
bool scanCodeFile(XmlFileStream &stream, const RecogniseRoot &recognise,
                  const std::function<QString()> &containerName, CodeFileScan &scan,
                  const std::function<bool()> &tick = {});

// Reads the stream up to the start of the record container; false when
// there is none. tick runs before every token.
bool enterCodeContainer(XmlFileStream &stream, const QString &containerName, const std::function<void()> &tick = {});

// Whether the current token is a child node of the container: an element,
// a comment, an instruction or text that is more than blanks.
bool isRecordToken(const QXmlStreamReader &r);

// Reads the child whose first token is current; fields are collected only
// when collect is set.
void readRecordNode(XmlFileStream &stream, RecordNode &node, bool collect);

// The warning for a file refused for a text longer than a cell holds,
// naming the record (or, outside the records, the line).
QString longTextMessage(const CodeFileScan &scan);

} // namespace qm

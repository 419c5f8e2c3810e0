#include "codelibs/codefilereader.h"
#include "platform/xmlfile.h"

namespace qm {

QString RecordNode::attribute(QLatin1String name) const
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == name)
            return a.value().toString();
    }
    return QString(QLatin1String(""));
}

bool isRecordToken(const QXmlStreamReader &r)
{
    switch (r.tokenType()) {
    case QXmlStreamReader::StartElement:
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::EntityReference:
        return true;
    case QXmlStreamReader::Characters:
        return !r.isWhitespace();
    default:
        return false;
    }
}

bool scanCodeFile(XmlFileStream &stream, const RecogniseRoot &recognise,
                  const std::function<QString()> &containerName, CodeFileScan &scan,
                  const std::function<bool()> &tick)
{
    QXmlStreamReader &r = stream.reader();
    QString wanted; // known once the kind is
    bool inContainer = false;
    bool containerSeen = false;
    bool inRecord = false; // between a record's start and its end
    for (;;) {
        if (tick && !tick())
            return false;
        const QXmlStreamReader::TokenType token = stream.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::StartElement && stream.depth() == 1) {
            scan.recognised = recognise(r.qualifiedName().toString(), r.attributes());
            if (!scan.recognised)
                break;
            wanted = containerName();
        } else if (inContainer) {
            if (token == QXmlStreamReader::EndElement && stream.depth() == 2) {
                inContainer = false;
            } else if (isRecordToken(r)) {
                ++scan.children;
                if (token == QXmlStreamReader::StartElement) {
                    inRecord = true;
                    stream.skipElement();
                    inRecord = stream.hasError();
                }
            }
        } else if (token == QXmlStreamReader::StartElement && stream.depth() == 2 && !containerSeen &&
                   r.qualifiedName() == wanted) {
            containerSeen = inContainer = scan.container = true;
        }
    }
    scan.wellFormed = !stream.hasError();
    if (stream.textTooLong()) {
        scan.textTooLong = true;
        scan.longTextLine = stream.textTooLongLine();
        // A text too long within a record's start tag stops the reader
        // before the record is counted.
        if (inContainer)
            scan.longTextRecord = inRecord ? scan.children : scan.children + 1;
    }
    return true;
}

bool enterCodeContainer(XmlFileStream &stream, const QString &wanted, const std::function<void()> &tick)
{
    for (;;) {
        if (tick)
            tick();
        const QXmlStreamReader::TokenType token = stream.readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return false;
        if (token == QXmlStreamReader::StartElement && stream.depth() == 2) {
            if (stream.reader().qualifiedName() == wanted)
                return true;
            stream.skipElement();
        } else if (token == QXmlStreamReader::EndElement && stream.depth() == 1) {
            return false;
        }
    }
}

void readRecordNode(XmlFileStream &stream, RecordNode &node, bool collect)
{
    QXmlStreamReader &r = stream.reader();
    node.element = r.tokenType() == QXmlStreamReader::StartElement;
    node.fields.clear();
    if (!node.element) {
        node.name.clear();
        node.attributes.clear();
        return;
    }
    if (!collect) {
        stream.skipElement();
        return;
    }
    // Records mostly share one name: it is copied only when it changes.
    if (node.name != r.qualifiedName())
        node.name = r.qualifiedName().toString();
    node.attributes = r.attributes();
    const int level = stream.depth();
    for (;;) {
        QXmlStreamReader::TokenType token = stream.readNext();
        if (token == QXmlStreamReader::Invalid || (token == QXmlStreamReader::EndElement && stream.depth() == level))
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = r.qualifiedName().toString();
        if (node.fields.contains(name)) {
            stream.skipElement();
            continue;
        }
        // The field's content: plain when it is one text node or nothing;
        // text of blanks only is no node.
        RecordNode::Field field;
        int nodes = 0;
        bool text = true;
        const int fieldLevel = stream.depth();
        for (;;) {
            token = stream.readNext();
            if (token == QXmlStreamReader::Invalid)
                return;
            if (token == QXmlStreamReader::EndElement && stream.depth() == fieldLevel)
                break;
            if (token == QXmlStreamReader::Characters) {
                if (r.isWhitespace())
                    continue;
                ++nodes;
                field.text = r.text().toString();
            } else if (token == QXmlStreamReader::StartElement) {
                ++nodes;
                text = false;
                stream.skipElement();
            } else if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction ||
                       token == QXmlStreamReader::EntityReference) {
                ++nodes;
                text = false;
            }
        }
        field.plain = nodes == 0 || (nodes == 1 && text);
        if (!field.plain || nodes == 0)
            field.text = QString(QLatin1String(""));
        node.fields.insert(name, field);
    }
}

QString longTextMessage(const CodeFileScan &scan)
{
    const QString where = scan.longTextRecord > 0 ? QStringLiteral("第%1条记录").arg(scan.longTextRecord)
                                                  : QStringLiteral("第%1行").arg(scan.longTextLine);
    return QStringLiteral("文件%1中有超过%2个字符的文字（一个单元格最多容纳%2个字符），文件未导入！")
        .arg(where)
        .arg(MaxXmlText);
}

} // namespace qm

// .xlsx packages: a zip of XML parts. The workbook part lists the sheets in
// order and names the active one; its relationships lead to the sheet parts,
// the shared strings and the styles (for date formats).

#include "platform/errors.h"
#include "platform/sheetgrid.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <algorithm>

namespace qm::wb {

namespace {

class Package {
public:
    explicit Package(const QString &path) : m_path(path), m_zip(path)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            throw EReadError(damagedMessage(path, QStringLiteral("压缩包无法打开（文件不完整或已损坏）")));
    }

    bool has(const QString &name) { return m_zip.setCurrentFile(name, QuaZip::csInsensitive); }

    // A part's bytes, decompressed; capped so a zip bomb cannot exhaust memory.
    QByteArray read(const QString &name)
    {
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive))
            throw EReadError(damagedMessage(m_path, QStringLiteral("缺少部件 %1").arg(name)));
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly))
            throw EReadError(damagedMessage(m_path, QStringLiteral("部件 %1 无法解压").arg(name)));
        QByteArray data;
        char buf[65536];
        qint64 n;
        while ((n = file.read(buf, sizeof buf)) > 0) {
            if (data.size() + n > kMaxPartBytes)
                throw EReadError(tooLargeMessage(m_path, QStringLiteral("部件 %1 解压后超过 %2 MB")
                                                             .arg(name).arg(kMaxPartBytes / 1024 / 1024)));
            data.append(buf, n);
        }
        const bool failed = n < 0;
        file.close();
        if (failed || file.getZipError() != UNZ_OK)
            throw EReadError(damagedMessage(m_path, QStringLiteral("部件 %1 解压出错").arg(name)));
        return data;
    }

private:
    QString m_path;
    QuaZip m_zip;
};

void xmlFailed(const QString &path, const QString &part, const QXmlStreamReader &xml)
{
    throw EReadError(damagedMessage(path, QStringLiteral("部件 %1 的XML有误（第%2行：%3）")
                                              .arg(part).arg(xml.lineNumber()).arg(xml.errorString())));
}

QString relsPartOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Target of a relationship, as a path inside the package.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const int slash = sourcePart.lastIndexOf(u'/');
    return QDir::cleanPath(sourcePart.left(slash + 1) + target);
}

struct Relationship {
    QString type;   // last segment of the type URI, e.g. "worksheet"
    QString target; // resolved part name
};

QHash<QString, Relationship> readRels(Package &pkg, const QString &path, const QString &sourcePart)
{
    QHash<QString, Relationship> rels;
    const QString relsPart = relsPartOf(sourcePart);
    if (!pkg.has(relsPart))
        return rels;
    QXmlStreamReader xml(pkg.read(relsPart));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == u"External")
                continue;
            const QString type = a.value(QLatin1String("Type")).toString();
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {type.mid(type.lastIndexOf(u'/') + 1), resolveTarget(sourcePart, a.value(QLatin1String("Target")).toString())});
        }
    }
    if (xml.hasError())
        xmlFailed(path, relsPart, xml);
    return rels;
}

// Text of a string item (<si> or <is>): plain <t>, or the runs of rich text;
// phonetic guides (<rPh>) are not part of the text.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t")
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == u"r")
            text += readStringItem(xml);
        else
            xml.skipCurrentElement();
    }
    return text;
}

QStringList readSharedStrings(Package &pkg, const QString &path, const QString &part)
{
    QStringList strings;
    QXmlStreamReader xml(pkg.read(part));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
            strings.append(readStringItem(xml));
            if (strings.size() > kMaxCells)
                throw EReadError(tooLargeMessage(path, QStringLiteral("共享字符串过多")));
        }
    }
    if (xml.hasError())
        xmlFailed(path, part, xml);
    return strings;
}

QVector<Cell::Format> readStyles(Package &pkg, const QString &path, const QString &part)
{
    QHash<int, Cell::Format> custom;
    QVector<Cell::Format> xfs;
    QXmlStreamReader xml(pkg.read(part));
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"numFmt") {
                custom.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                              classifyFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                xfs.append(custom.contains(id) ? custom.value(id) : builtinFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        xmlFailed(path, part, xml);
    return xfs;
}

// "B12" -> row 11, column 1; false when it is no cell reference.
bool parseCellRef(QStringView ref, int &row, int &col)
{
    qint64 c = 0, r = 0;
    int i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        const char16_t ch = ref.at(i).toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        if (c > kMaxCols)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        const char16_t ch = ref.at(i).unicode();
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch - u'0');
        if (r > kMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    row = int(r - 1);
    col = int(c - 1);
    return true;
}

double parseIsoDate(const QString &text, bool &ok)
{
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    ok = dt.isValid();
    if (!ok) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        ok = d.isValid();
        return ok ? serialFromDateTime(d, 0) : 0;
    }
    return serialFromDateTime(dt.date(), dt.time().msecsSinceStartOfDay() / 1000);
}

void readSheet(Package &pkg, const QString &path, const QString &part, const QStringList &strings,
               const QVector<Cell::Format> &xfs, SheetGrid &grid)
{
    QXmlStreamReader xml(pkg.read(part));
    int row = -1;
    int col = -1;
    auto fail = [&](const QString &detail) {
        throw EReadError(damagedMessage(path, QStringLiteral("部件 %1 第%2行：%3").arg(part).arg(xml.lineNumber()).arg(detail)));
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            const auto r = xml.attributes().value(QLatin1String("r"));
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1)
                    fail(QStringLiteral("行号无效"));
                if (n > kMaxRows)
                    throw EReadError(tooLargeMessage(path, QStringLiteral("行数超过 %1").arg(kMaxRows)));
                row = int(n - 1);
            }
            col = -1;
        } else if (xml.name() == u"c") {
            const auto a = xml.attributes();
            const auto ref = a.value(QLatin1String("r"));
            if (ref.isEmpty()) {
                ++col;
                if (row < 0)
                    row = 0;
                if (col >= kMaxCols)
                    throw EReadError(tooLargeMessage(path, QStringLiteral("列数超过 %1").arg(kMaxCols)));
            } else if (!parseCellRef(ref, row, col)) {
                fail(QStringLiteral("单元格地址 %1 无效").arg(ref.toString()));
            }
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            bool hasValue = false;
            QString inlineText;
            bool hasInline = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (xml.hasError())
                break;
            Cell cell;
            if (type == u"inlineStr") {
                if (!hasInline && !hasValue)
                    continue;
                cell.text = hasInline ? inlineText : value;
            } else if (!hasValue) {
                continue; // formatted but empty
            } else if (type == u"s") {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    fail(QStringLiteral("共享字符串序号 %1 无效").arg(value));
                cell.text = strings.at(index);
            } else if (type == u"str") {
                cell.text = value;
            } else if (type == u"b") {
                cell.kind = Cell::Bool;
                cell.number = value.trimmed() == u"1" ? 1 : 0;
            } else if (type == u"e") {
                cell.kind = Cell::Error;
                cell.text = value;
            } else if (type == u"d") {
                bool ok = false;
                cell.kind = Cell::Number;
                cell.number = parseIsoDate(value.trimmed(), ok);
                cell.format = Cell::DateTime;
                if (!ok)
                    fail(QStringLiteral("日期 %1 无效").arg(value));
            } else {
                bool ok = false;
                cell.kind = Cell::Number;
                cell.number = QLocale::c().toDouble(value.trimmed(), &ok);
                if (!ok)
                    fail(QStringLiteral("数值 %1 无效").arg(value));
                if (style >= 0 && style < xfs.size())
                    cell.format = xfs.at(style);
            }
            if (cell.kind == Cell::Text && cell.text.isEmpty())
                continue;
            grid.set(row, col, cell);
        }
    }
    if (xml.hasError())
        xmlFailed(path, part, xml);
}

} // namespace

SheetGrid readXlsx(const QString &path, SheetChoice choice)
{
    Package pkg(path);

    // The main document part, named by the package relationships.
    QString workbookPart;
    for (const auto &rel : readRels(pkg, path, QString()))
        if (rel.type == u"officeDocument")
            workbookPart = rel.target;
    if (workbookPart.isEmpty() || !pkg.has(workbookPart))
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!pkg.has(workbookPart))
        throw EReadError(damagedMessage(path, QStringLiteral("压缩包中没有工作簿部件 xl/workbook.xml")));

    SheetGrid grid;
    QStringList sheetIds;
    int activeTab = 0;
    {
        QXmlStreamReader xml(pkg.read(workbookPart));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == u"sheet") {
                QString id;
                for (const auto &attr : a)
                    if (attr.name() == u"id")
                        id = attr.value().toString();
                sheetIds.append(id);
            } else if (xml.name() == u"workbookView" && a.hasAttribute(QLatin1String("activeTab"))) {
                activeTab = a.value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == u"workbookPr") {
                const auto v = a.value(QLatin1String("date1904"));
                grid.date1904 = v == u"1" || v == u"true";
            }
        }
        if (xml.hasError())
            xmlFailed(path, workbookPart, xml);
    }
    if (sheetIds.isEmpty())
        throw EReadError(damagedMessage(path, QStringLiteral("工作簿中没有工作表")));

    const auto rels = readRels(pkg, path, workbookPart);
    QString stringsPart, stylesPart;
    for (const auto &rel : rels) {
        if (rel.type == u"sharedStrings")
            stringsPart = rel.target;
        else if (rel.type == u"styles")
            stylesPart = rel.target;
    }
    if (stringsPart.isEmpty() && pkg.has(QStringLiteral("xl/sharedStrings.xml")))
        stringsPart = QStringLiteral("xl/sharedStrings.xml");

    const int index = choice == SheetChoice::Active && activeTab >= 0 && activeTab < sheetIds.size() ? activeTab : 0;
    const Relationship sheetRel = rels.value(sheetIds.at(index));
    if (sheetRel.target.isEmpty() || !pkg.has(sheetRel.target))
        throw EReadError(damagedMessage(path, QStringLiteral("找不到第%1个工作表的部件").arg(index + 1)));
    if (sheetRel.type != u"worksheet")
        return grid; // a chart sheet holds no cells

    const QStringList strings = stringsPart.isEmpty() ? QStringList() : readSharedStrings(pkg, path, stringsPart);
    const QVector<Cell::Format> xfs = stylesPart.isEmpty() || !pkg.has(stylesPart)
                                          ? QVector<Cell::Format>()
                                          : readStyles(pkg, path, stylesPart);
    readSheet(pkg, path, sheetRel.target, strings, xfs, grid);
    return grid;
}

} // namespace qm::wb

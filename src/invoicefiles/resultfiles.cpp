#include "invoicefiles/resultfiles.h"

#include "platform/errors.h"
#include "platform/localfiles.h"
#include "platform/xmlfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qm {

namespace {

const QString kNull = QStringLiteral("null");
const QString kError = QStringLiteral("error");
const QString kResponsePath = QStringLiteral("business|RESPONSE_COMMON_FPKJ|");

struct KpjgField {
    const char *element;
    QString label;
};

// The values of a result file, in the order they are logged.
const KpjgField kFields[] = {
    {"FPQQLSH", QStringLiteral("发票请求流水号：")},
    {"FP_DM", QStringLiteral("发票代码：")},
    {"FP_HM", QStringLiteral("发票号码：")},
    {"KPRQ", QStringLiteral("开票日期：")},
    {"RETURNCODE", QStringLiteral("返回代码：")},
    {"RETURNMSG", QStringLiteral("返回信息：")},
};
constexpr int kReturnCode = 4;
constexpr int kReturnMsg = 5;

// Thrown inside the walk for a node whose text cannot be taken.
struct NoText {};

QString nodeText(const QDomNode &node)
{
    if (!node.isElement())
        return node.nodeValue();
    const QDomNodeList children = node.childNodes();
    if (children.isEmpty())
        return QString();
    if (children.size() == 1 && children.at(0).isText()) // CDATA counts as text
        return children.at(0).nodeValue();
    throw NoText{};
}

} // namespace

QDateTime FileTimeToLocalDateTime(const QDateTime &fileTime)
{
    return fileTime.toLocalTime();
}

bool KpjgDayInRange(const QDate &day, const QDate &first, const QDate &last)
{
    if (!last.isValid())
        return false;
    return (!first.isValid() || first <= day) && day <= last;
}

QDomNode FindChildNodeContaining(const QDomNodeList &children, const QString &text)
{
    for (int i = 0; i < children.size(); ++i) {
        const QDomNode child = children.at(i);
        if (child.nodeName().contains(text, Qt::CaseSensitive))
            return child;
    }
    return QDomNode();
}

QDomDocument LoadKpjgDocument(const QString &fileName)
{
    // A stream pass first: a large stray file fails early, and one nested
    // too deep never becomes a document.
    const LocalFile local(fileName);
    return loadXmlDocument(local.path());
}

QString ReadKpjgValue(const QDomDocument &document, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('|'));
    try {
        QDomNode node = document.documentElement();
        if (node.isNull() || node.nodeName() != parts.first())
            return kNull;
        for (int i = 1; i < parts.size(); ++i) {
            node = FindChildNodeContaining(node.childNodes(), parts.at(i));
            if (node.isNull())
                return kNull;
        }
        return nodeText(node);
    } catch (const NoText &) {
        return kError;
    }
}

QString ReadKpjgValue(const QString &fileName, const QString &path)
{
    return ReadKpjgValue(LoadKpjgDocument(fileName), path);
}

void Analyze_Kpjg(const QString &kpjg_Filename, MonitorLines &out, const QString &openAs)
{
    try {
        // One load serves all six values, so a file being rewritten cannot
        // give a report mixed from two versions.
        const QDomDocument document = LoadKpjgDocument(openAs.isEmpty() ? kpjg_Filename : openAs);
        QString values[std::size(kFields)];
        for (size_t i = 0; i < std::size(kFields); ++i)
            values[i] = ReadKpjgValue(document, kResponsePath + QLatin1String(kFields[i].element));

        const QString &code = values[kReturnCode];
        if (code == kError || code == kNull) {
            out.log << QStringLiteral("未找到RETURNCODE节点");
        } else {
            for (size_t i = 0; i < std::size(kFields); ++i)
                out.log << kFields[i].label + values[i];
            if (code == QLatin1String("0000")) {
                out.log << QStringLiteral("开票成功！");
            } else {
                out.log << QStringLiteral("开票失败！");
                out.errors << QStringLiteral("开票失败：") + kpjg_Filename
                           << QStringLiteral("出错信息：") + values[kReturnMsg];
            }
        }
    } catch (const EXmlTextTooLong &e) {
        // Read no further than the text; the error pane says why.
        out.log << QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！");
        out.errors << QStringLiteral("格式错误：") + kpjg_Filename +
                          QStringLiteral("（第%1行的文字超过%2个字符）").arg(e.line()).arg(MaxXmlText);
    } catch (const std::exception &) {
        out.log << QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！");
        out.errors << QStringLiteral("格式错误：") + kpjg_Filename;
    }
    out.log << QString(40, QChar(0x2014));
}

MonitorScan ScanResultFolder(const QString &folder, const QDate &first, const QDate &last)
{
    MonitorScan scan;
    if (folder.isEmpty()) // an empty QDir would be the working folder
        return scan;
    // Hidden entries count as files too; links to folders are folders. The
    // listing is by the names' bytes, so a GBK name from a Windows share is
    // listed (readably) instead of being lost. Name order is what the user
    // sees in the invoicing software.
    QList<FolderEntry> entries = listFolder(folder);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    int kept = 0;
    for (const FolderEntry &entry : std::as_const(entries)) {
        // Folders, pipes, sockets and devices are no result files; opening
        // a pipe would block the scan.
        if (!entry.isFile)
            continue;
        const QDate day = FileTimeToLocalDateTime(entry.modified).date();
        if (!KpjgDayInRange(day, first, last))
            continue;
        const QString path = folder + QLatin1Char('/') + entry.name;
        scan.log << QString::number(++kept) + QStringLiteral("、") + path;
        scan.files << entry.name;
        // Opened by the bytes of its own name: another file's name may read
        // the same (one in UTF-8, one in GBK bytes).
        const LocalFile local(folder, entry);
        Analyze_Kpjg(path, scan, local.path());
    }
    return scan;
}

} // namespace qm

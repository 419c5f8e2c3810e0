#pragma once
// Reading the result files that the invoicing software leaves in its result
// folder, and scanning that folder for the files of a range of days.

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QDomNode>
#include <QString>
#include <QStringList>

namespace qm {

// The local date and time of a file time given in UTC. The offset is the one
// in force at that instant, so a summer file read in winter keeps its day.
QDateTime FileTimeToLocalDateTime(const QDateTime &fileTime);

// Whether a file's local day lies in the range first..last, both ends
// included. An empty (invalid) first day sets no lower bound; an empty last
// day lets nothing through.
bool KpjgDayInRange(const QDate &day, const QDate &first, const QDate &last);

// The first node of the list, in document order, whose name contains text
// (case-sensitive); a null node when none does.
QDomNode FindChildNodeContaining(const QDomNodeList &children, const QString &text);

// Loads a result file in the encoding it declares (GB2312 read as GBK).
// Throws EReadError when the file cannot be read, is not well-formed XML or
// is nested too deep; EXmlTextTooLong (an EReadError) when it holds a text
// longer than a spreadsheet cell, found before the text is read whole.
QDomDocument LoadKpjgDocument(const QString &fileName);

// The text at a path of element names separated by "|", the first naming the
// document element. "null" when the document element differs or a node on
// the path is missing; "error" when the node reached holds more than one
// text. ReadKpjgValue(fileName, ...) throws as LoadKpjgDocument does.
QString ReadKpjgValue(const QDomDocument &document, const QString &path);
QString ReadKpjgValue(const QString &fileName, const QString &path);

// Lines for the monitor's log and error panes.
struct MonitorLines {
    QStringList log;
    QStringList errors;
};

// Appends the report on one result file: its six values and the outcome, or
// why it could not be judged, and the separator line. The file is read
// from openAs when given (a listed entry, see LocalFile), else from
// kpjg_Filename, which the report names.
void Analyze_Kpjg(const QString &kpjg_Filename, MonitorLines &out, const QString &openAs = QString());

// What one scan of a result folder found.
struct MonitorScan : MonitorLines {
    QStringList files; // names of the files kept, in listing order
};

// Lists the files (not sub-folders) of folder whose local day of last write
// lies in first..last, in name order, and analyses each one. The folder is
// used as typed; paths are folder + "/" + name.
MonitorScan ScanResultFolder(const QString &folder, const QDate &first, const QDate &last);

} // namespace qm

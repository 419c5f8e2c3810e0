#pragma once
// The grid's "save as Excel table" and the list template copy.

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace qm {

// The name a table is saved under: the chosen name with its extension
// replaced by ".xls", or ".xls" appended when it has none.
QString xlsFileName(const QString &chosen);

// Writes the given rows and columns of the model, in the order given, as an
// Excel 97-2003 workbook: a header row of captions, then the rows. widths
// (in characters) go to the first columns. Numbers stay numbers and texts
// texts. The mouse pointer shows the hourglass meanwhile. Throws
// qm::Exception on failure.
void SaveModelRowsAsXls(const QAbstractItemModel &model, const QList<int> &columns, const QList<int> &rows,
                        const QList<double> &widths, const QString &path, const QString &sheetName);
// The same for a model on its own: all rows and columns in model order.
void SaveModelAsXls(const QAbstractItemModel &model, const QString &path, const QString &sheetName);

// Copies the list template that fits the user's Excel to a place the user
// chooses and opens the copy.
class TemplateCopy {
public:
    static QString newTemplateName() { return QStringLiteral("开票清单模板.xlsx"); }
    static QString oldTemplateName() { return QStringLiteral("开票清单模板.xls"); }

    // The save dialog's folder: empty at start, then the folder of the last
    // copy, for as long as the program runs.
    QString initialDir;

    // Asks, shows the save dialog, copies from programDir (ending in a
    // separator) and opens the copy. Returns the copy's path, or an empty
    // text when the user cancelled. Throws qm::Exception, leaving the
    // chosen file as it was and opening nothing, when the copy cannot be
    // written.
    QString run(const QString &programDir);
};

} // namespace qm

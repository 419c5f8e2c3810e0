#include "app/tablesave.h"

#include "platform/desktopdir.h"
#include "platform/errors.h"
#include "platform/fileext.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "platform/shellopen.h"
#include "platform/waitcursor.h"
#include "platform/xlswriter.h"
#include "platform/savefile.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace qm {

QString xlsFileName(const QString &chosen)
{
    return changeFileExt(chosen, QStringLiteral(".xls"), FileExtRule::LeadingDotIsName);
}

namespace {

void writeCell(XlsWriter &w, int sheet, int row, int col, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return;
    if (isNumber(v)) {
        const double d = v.toDouble();
        if (std::isfinite(d))
            w.setNumber(sheet, row, col, d);
        else
            w.setText(sheet, row, col, FloatToStr(d));
    } else if (v.typeId() == QMetaType::Bool) {
        w.setText(sheet, row, col, v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    } else {
        w.setText(sheet, row, col, v.toString());
    }
}

} // namespace

void SaveModelRowsAsXls(const QAbstractItemModel &model, const QList<int> &columns, const QList<int> &rows,
                        const QList<double> &widths, const QString &path, const QString &sheetName)
{
    WaitCursor wait;
    XlsWriter w;
    const int sheet = w.addSheet(sheetName);
    for (int c = 0; c < columns.size(); ++c) {
        w.setText(sheet, 0, c, model.headerData(columns[c], Qt::Horizontal, Qt::DisplayRole).toString());
        if (c < widths.size())
            w.setColumn(sheet, c, widths[c]);
    }
    // Rows of the format beyond its limit are refused by the writer.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns.size(); ++c)
            writeCell(w, sheet, r + 1, c, model.data(model.index(rows[r], columns[c]), Qt::EditRole));
    w.save(path);
}

void SaveModelAsXls(const QAbstractItemModel &model, const QString &path, const QString &sheetName)
{
    QList<int> columns, rows;
    for (int c = 0; c < model.columnCount(); ++c)
        columns << c;
    for (int r = 0; r < model.rowCount(); ++r)
        rows << r;
    SaveModelRowsAsXls(model, columns, rows, {}, path, sheetName);
}

QString TemplateCopy::run(const QString &programDir)
{
    const bool newExcel = prompts().message(MsgKind::Question,
                                            QStringLiteral("请问这电脑上安装的Excel的版本是2007或更新的版本吗?"),
                                            Buttons::YesNo) == Answer::Yes;
    const QString name = newExcel ? newTemplateName() : oldTemplateName();

    FileDialog dialog;
    dialog.kind = FileDialog::Save;
    dialog.filter = QStringLiteral("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx");
    dialog.defaultExt = QFileInfo(name).suffix();
    dialog.fileName = name;
    dialog.overwritePrompt = true;
    if (initialDir.isEmpty())
        initialDir = GetDesktopDir();
    dialog.initialDir = initialDir;
    if (!prompts().execute(dialog))
        return QString();
    const QString target = dialog.fileName;
    initialDir = QFileInfo(target).absolutePath();

    // The copy replaces the target only once the template has been read in
    // full, so a missing template never destroys the file already there; as
    // before, a missing template is not reported. A failed write is: the
    // user would otherwise open the old file thinking it the new copy.
    QFile source(programDir + name);
    if (source.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = source.readAll();
        QString error;
        if (source.error() == QFileDevice::NoError && !saveFileAtomically(target, bytes, &error))
            throw Exception(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(target), error));
    }
    shellOpen(target);
    return target;
}

} // namespace qm

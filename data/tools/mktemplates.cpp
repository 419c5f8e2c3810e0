// Writes the two sales-list templates from the column description:
//   mktemplates <columns.tsv> <out.xlsx> <out.xls>
// A header row of captions with column widths, and a text format on the
// columns marked "text". Each file is written beside its target and renamed
// into place.

#include "platform/errors.h"
#include "platform/xlswriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

struct Column {
    int index;
    QString caption;
    double width;
    bool text;
};

bool readColumns(const QString &path, QList<Column> &columns, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + ": " + f.errorString();
        return false;
    }
    bool header = true;
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(f.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        if (header) { // the line naming the columns
            header = false;
            continue;
        }
        const QStringList fields = text.split(u'\t');
        bool ok = fields.size() == 4 && fields[0].size() == 1 && fields[0][0] >= u'A' && fields[0][0] <= u'Z'
                  && !fields[1].isEmpty() && (fields[3] == u"text" || fields[3] == u"general");
        const double width = ok ? fields[2].toDouble(&ok) : 0;
        if (!ok || width <= 0 || width > 255) {
            error = QStringLiteral("%1:%2: expected column letter, caption, width and text|general").arg(path).arg(line);
            return false;
        }
        columns.append({fields[0][0].unicode() - u'A', fields[1], width, fields[3] == u"text"});
    }
    if (columns.isEmpty()) {
        error = path + ": no columns";
        return false;
    }
    return true;
}

bool writeXlsx(const QString &path, const QList<Column> &columns, QString &error)
{
    const QByteArray temp = QFile::encodeName(path + ".tmp");
    lxw_workbook *wb = workbook_new(temp.constData());
    if (!wb) {
        error = path + ": cannot create";
        return false;
    }
    lxw_format *text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    lxw_format *caption = workbook_add_format(wb);
    format_set_bold(caption);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "开票清单");
    for (const Column &c : columns) {
        worksheet_set_column(ws, lxw_col_t(c.index), lxw_col_t(c.index), c.width, c.text ? text : nullptr);
        worksheet_write_string(ws, 0, lxw_col_t(c.index), c.caption.toUtf8().constData(), caption);
    }
    worksheet_freeze_panes(ws, 1, 0);
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        error = path + ": " + lxw_strerror(rc);
        QFile::remove(QString::fromLocal8Bit(temp));
        return false;
    }
    if (std::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        error = path + ": cannot rename the written file into place";
        return false;
    }
    return true;
}

bool writeXls(const QString &path, const QList<Column> &columns, QString &error)
{
    try {
        qm::XlsWriter w;
        const int sheet = w.addSheet(QStringLiteral("开票清单"));
        for (const Column &c : columns) {
            w.setColumn(sheet, c.index, c.width, c.text);
            w.setText(sheet, 0, c.index, c.caption);
        }
        w.save(path);
        return true;
    } catch (const qm::Exception &e) {
        error = e.message();
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: mktemplates <columns.tsv> <out.xlsx> <out.xls>\n");
        return 2;
    }
    QList<Column> columns;
    QString error;
    if (!readColumns(args[1], columns, error) || !writeXlsx(args[2], columns, error) || !writeXls(args[3], columns, error)) {
        std::fprintf(stderr, "mktemplates: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

// The two list templates the build puts beside the program: both readers
// see the header row of the nine columns the import reads, and nothing else;
// filled in with goods lines they import without a message.

#include "app/invoicetable.h"
#include "codetables.h"
#include "importharness.h"
#include "import/salesimport.h"
#include "platform/errors.h"
#include "platform/workbook.h"
#include "platform/xlswriter.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace qm;

namespace {

// The nine header captions in column order. header() compares both readers against them cell by
// cell. xlsxColumns() sizes each column by its caption's length and expects text format only at
// the eighth one-based column.
const QStringList Captions{"商品名称", "规格型号", "计量单位", "数量", "单价", "金额", "税率", "税收分类编码", "折扣金额"};

// Joins QM_BIN_DIR and the file name with a slash. An unset variable would give a root-relative
// path, so initTestCase skips the whole run first.
QString templatePath(const QString &file) { return qEnvironmentVariable("QM_BIN_DIR") + u'/' + file; }

// A goods line as the user types it: name, model, unit, quantity,
// unit price, amount, rate, code (typed into the text-formatted column).
struct Line {
    const char *name, *ggxh, *unit;
    double quantity, price, amount, rate;
    const char *code;
};
// The second line has an empty model and the third an empty code, so both fillers' skipping of
// empty text is exercised. Their amounts 7000 + 300 + 361.5 make the 7661.50 that
// filledTemplateImports expects in the closing totals.
const Line Lines[] = {
    {"螺纹钢", "HRB400 Φ12", "吨", 2, 3500, 7000, 0.13, "1090101000000000000"},
    {"工作餐", "", "份", 10, 30, 300, 0.06, "3070401000000000000"},
    {"打印纸", "A4", "箱", 3, 120.5, 361.5, 0.13, ""},
};

// Escapes &, <, > and the double quote, so text placed between <t> tags cannot break the sheet
// XML.
QString xmlText(const QString &s) { return s.toHtmlEscaped(); }

// The .xlsx template with the lines added under its header, every other
// part of the package kept as the template has it.
bool fillXlsx(const QString &from, const QString &to)
{
    // Each entry of the template package is read whole and written under the same name into a new
    // package. Only the first sheet part is changed.
    QuaZip in(from);
    if (!in.open(QuaZip::mdUnzip))
        return false;
    QuaZip out(to);
    if (!out.open(QuaZip::mdCreate))
        return false;
    // Records that the sheet part was seen. Without it, a package lacking that part would be
    // copied unchanged and still reported as filled.
    bool filled = false;
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        const QString name = in.getCurrentFileName();
        QuaZipFile src(&in);
        if (!src.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = src.readAll();
        src.close();
        if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
            QString rows;
            // Row 1 holds the header, so the lines start at row 2 and cell references run A2, B2,
            // and so on.
            int r = 2;
            for (const Line &l : Lines) {
                // An empty field gives no <c> element at all, leaving the cell blank as if the
                // user typed nothing.
                const auto text = [&](char col, const char *s) {
                    return *s ? QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                                    .arg(QLatin1Char(col)).arg(r).arg(xmlText(QString::fromUtf8(s)))
                              : QString();
                };
                const auto num = [&](char col, double v) {
                    // Seventeen significant digits are enough for any double to read back as the
                    // same value.
                    return QStringLiteral("<c r=\"%1%2\"><v>%3</v></c>").arg(QLatin1Char(col)).arg(r).arg(v, 0, 'g', 17);
                };
                rows += QStringLiteral("<row r=\"%1\">").arg(r) + text('A', l.name) + text('B', l.ggxh)
                    + text('C', l.unit) + num('D', l.quantity) + num('E', l.price) + num('F', l.amount)
                    + num('G', l.rate) + text('H', l.code) + QStringLiteral("</row>");
                ++r;
            }
            // Inserting just before </sheetData> appends the rows after the header row. A sheet
            // without that tag fails the fill.
            const int end = bytes.indexOf("</sheetData>");
            if (end < 0)
                return false;
            bytes.insert(end, rows.toUtf8());
            // The used range grows with the lines.
            bytes.replace("<dimension ref=\"A1:I1\"/>", "<dimension ref=\"A1:I4\"/>");
            filled = true;
        }
        QuaZipFile dst(&out);
        // A refused entry or a short write ends the copy with false; the partly written package is
        // not used.
        if (!dst.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || dst.write(bytes) != bytes.size())
            return false;
        dst.close();
    }
    out.close();
    // The zip error is read after close(), which is the call that finishes writing the package.
    return filled && out.getZipError() == 0;
}

// A BIFF8 workbook cannot be extended in place: the .xls template's header,
// as the .xls reader reads it from the shipped file, is written again with the lines.
bool fillXls(const QString &from, const QString &to)
{
    // The header is taken from the shipped .xls through the same reader the import uses. cellText
    // takes the column first, then the row.
    WorkbookReader reader;
    reader.setFileName(from);
    reader.read();
    XlsWriter w;
    const int sheet = w.addSheet(QStringLiteral("开票清单"));
    for (int c = 0; c <= reader.lastCol(); ++c)
        w.setText(sheet, 0, c, reader.cellText(c, 0));
    // XlsWriter rows are zero-based: the header is row 0 and the lines follow from row 1.
    int r = 1;
    for (const Line &l : Lines) {
        w.setText(sheet, r, 0, QString::fromUtf8(l.name));
        // As in the .xlsx filler, an empty model or code leaves its cell unwritten.
        if (*l.ggxh)
            w.setText(sheet, r, 1, QString::fromUtf8(l.ggxh));
        w.setText(sheet, r, 2, QString::fromUtf8(l.unit));
        w.setNumber(sheet, r, 3, l.quantity);
        w.setNumber(sheet, r, 4, l.price);
        w.setNumber(sheet, r, 5, l.amount);
        w.setNumber(sheet, r, 6, l.rate);
        if (*l.code)
            w.setText(sheet, r, 7, QString::fromUtf8(l.code));
        ++r;
    }
    w.save(to);
    return true;
}

} // namespace

class TestTemplates : public QObject {
    Q_OBJECT

private slots:
    // The templates are found through the build's program folder.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QM_BIN_DIR"))
            QSKIP("QM_BIN_DIR is not set: run through ctest, or set it to the build's bin folder");
    }

    // Runs header() once for each shipped template.
    void header_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("开票清单模板.xlsx");
        QTest::newRow("xls") << QStringLiteral("开票清单模板.xls");
    }

    void header()
    {
        QFETCH(QString, file);
        const QString path = templatePath(file);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        WorkbookReader reader;
        reader.setFileName(path);
        reader.read();
        // Zero-based last row 0 and last column 8 mean exactly one row of nine columns. The Excel
        // object counts from 1, hence the counts 1 and 9 and cellValueText(1, c + 1).
        QCOMPARE(reader.lastRow(), 0);
        QCOMPARE(reader.lastCol(), 8);
        ExcelApplication excel;
        excel.open(path);
        QCOMPARE(excel.usedRowCount(), 1);
        QCOMPARE(excel.usedColumnCount(), 9);
        for (int c = 0; c < Captions.size(); ++c) {
            QCOMPARE(reader.cellText(c, 0), Captions[c]);
            QCOMPARE(excel.cellValueText(1, c + 1), Captions[c]);
        }
    }

    // Every column wide enough for its caption; the code column formatted
    // as text, so that a typed 19-digit code keeps its digits.
    void xlsxColumns()
    {
        QuaZip zip(templatePath(QStringLiteral("开票清单模板.xlsx")));
        QVERIFY(zip.open(QuaZip::mdUnzip));
        // Returns an empty array when the entry is missing or cannot be opened. The XML reader
        // then sees no elements and the later size check fails.
        const auto part = [&](const QString &name) {
            QuaZipFile f(&zip);
            return zip.setCurrentFile(name) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Ids 0 and 49 are built-in formats that styles.xml need not list. numFmt entries found in
        // the file are added to these or replace them.
        QMap<int, QString> formatCodes{{0, QStringLiteral("General")}, {49, QStringLiteral("@")}};
        // Indexed by an xf's position inside cellXfs, which is the number a col element's style
        // attribute refers to.
        QList<int> xfFormats;
        QXmlStreamReader styles(part(QStringLiteral("xl/styles.xml")));
        // xf elements also occur under cellStyleXfs; only those inside cellXfs are counted.
        bool inCellXfs = false;
        while (!styles.atEnd() && !styles.hasError()) {
            const auto token = styles.readNext();
            if (token == QXmlStreamReader::EndElement && styles.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto a = styles.attributes();
            if (styles.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (styles.name() == QLatin1String("numFmt"))
                formatCodes[a.value("numFmtId").toInt()] = a.value("formatCode").toString();
            else if (inCellXfs && styles.name() == QLatin1String("xf"))
                xfFormats << a.value("numFmtId").toInt();
        }
        QMap<int, QPair<double, QString>> columns; // 1-based column: width, format code
        QXmlStreamReader sheet(part(QStringLiteral("xl/worksheets/sheet1.xml")));
        while (!sheet.atEnd() && !sheet.hasError()) {
            if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == QLatin1String("col")) {
                const auto a = sheet.attributes();
                // A col without a style attribute reads as 0, the first cellXfs entry.
                const int xf = a.value("style").toInt();
                // A col element covers min to max, so one element can set several columns.
                for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
                    columns[c] = {a.value("width").toDouble(), formatCodes.value(xfFormats.value(xf))};
            }
        }
        // Exactly nine columns are declared, one per caption.
        QCOMPARE(columns.size(), Captions.size());
        for (int c = 1; c <= Captions.size(); ++c) {
            // A six-character caption, for example, needs a width of at least 12.
            QVERIFY2(columns[c].first >= 2.0 * Captions[c - 1].size(), qPrintable(Captions[c - 1]));
            // Only column 8, the code column, must have the text format "@"; every other column
            // must be General.
            QCOMPARE(columns[c].second, c == 8 ? QStringLiteral("@") : QStringLiteral("General"));
        }
    }

    // Each template is read once through the component reader and once through the Excel path.
    void filledTemplateImports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fast"); // the component reader, else the Excel stand-in
        QTest::newRow("xlsx, component") << QStringLiteral("开票清单模板.xlsx") << true;
        QTest::newRow("xlsx, Excel") << QStringLiteral("开票清单模板.xlsx") << false;
        QTest::newRow("xls, component") << QStringLiteral("开票清单模板.xls") << true;
        QTest::newRow("xls, Excel") << QStringLiteral("开票清单模板.xls") << false;
    }
    void filledTemplateImports()
    {
        QFETCH(QString, file);
        QFETCH(bool, fast);
        QTemporaryDir dir;
        // The filled copy keeps the template's suffix, so each fill is read as the same format.
        const QString filled = dir.filePath(QStringLiteral("我的清单.") + QFileInfo(file).suffix());
        if (file.endsWith(QLatin1String(".xlsx")))
            QVERIFY(fillXlsx(templatePath(file), filled));
        else
            QVERIFY(fillXls(templatePath(file), filled));

        qmtest::CodeTables db;
        // The two seven-digit codes are the leading digits of the first two lines' codes. The
        // third line has no code and gets no entry.
        db.addTaxCode(QStringLiteral("1090101"), QStringLiteral("钢材"), QStringLiteral("钢材"));
        db.addTaxCode(QStringLiteral("3070401"), QStringLiteral("餐饮服务"), QStringLiteral("餐饮服务"), QStringLiteral("0.06"));
        qmtest::ImportHarness h;
        // The data row's fast flag selects is_Ksfs; the other settings are the same for all four
        // rows.
        h.setup.is_Ksfs = fast;
        h.setup.is_hanshuijia = true;
        h.setup.DrZdfm = false;
        h.options.libraryDb = db.libraryDb();
        h.options.taxCodeDb = db.taxDb();
        auto imp = h.make();
        QVERIFY(guarded([&] { imp->readWorkbook(filled); }));

        // Nothing but the closing totals: no cell or row was refused.
        QCOMPARE(h.prompts.shown.size(), 1);
        QCOMPARE(h.prompts.shown[0].kind, MsgKind::Information);
        QVERIFY2(h.prompts.shown[0].text.startsWith(QStringLiteral("本开票清单合计数")), qPrintable(h.prompts.shown[0].text));
        QVERIFY(h.prompts.shown[0].text.contains(QStringLiteral("含税金额合计：7661.50")));
        // All three typed lines become records; none was dropped.
        QCOMPARE(h.table.recordCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(h.table.value(r, ItemName).toString(), QString::fromUtf8(Lines[r].name));
            // The third line expects an empty code, because its code cell was never written.
            QCOMPARE(h.table.value(r, ItemCode).toString(), QString::fromUtf8(Lines[r].code));
        }
        // The short names come from the names registered with addTaxCode for each code prefix.
        QCOMPARE(h.table.value(0, ItemShortName).toString(), QStringLiteral("钢材"));
        QCOMPARE(h.table.value(1, ItemShortName).toString(), QStringLiteral("餐饮服务"));
    }
};

QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"

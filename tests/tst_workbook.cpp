// Both workbook sources: the component reader (first sheet, component
// texts) and the Excel stand-in (active sheet, automation value texts), on
// .xlsx, .xls and comma-separated text, including damaged input.

#include "platform/errors.h"
#include "platform/sheetgrid.h"
#include "platform/workbook.h"
#include "workbookmaker.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>
#include <QtTest>

using namespace qm;
using namespace qm::test;

class TestWorkbook : public QObject {
    Q_OBJECT

private:
    // Scratch directory shared by every test function. The workbooks initTestCase writes stay here
    // for xlsxCells, and other tests put their own files beside them, some reusing one name across
    // data rows.
    QTemporaryDir m_dir;
    // Joins a bare file name onto the scratch directory, so tests name files without caring where
    // the directory lives.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Cell A1 of a workbook as each reader gives it: component, Excel.
    static QStringList firstCellOfBoth(const QString &file)
    {
        WorkbookReader reader;
        reader.setFileName(file);
        reader.read();
        ExcelApplication xl;
        xl.open(file);
        // The two readers index differently: WorkbookReader::cellText takes a zero-based column
        // and then a row, while ExcelApplication::cellValueText takes a one-based row and then a
        // column. So (0, 0) and (1, 1) both mean A1.
        return {reader.cellText(0, 0), xl.cellValueText(1, 1)};
    }

    // One sheet holding every kind of cell, in row 2 (row 1 is a header).
    static void fillKinds(XlsxSheet &s)
    {
        // Makers take a zero-based row and then a column. This header sits in row 0, and every
        // kind of cell below goes in row 1 across columns 0 to 13.
        s.setString(0, 0, QStringLiteral("商品名称"));
        s.setString(1, 0, QStringLiteral("办公椅 A型"));
        s.setNumber(1, 1, 12.5);
        // Nineteen digits are more than a double holds exactly, so both readers are expected to
        // show this as "1.010101E18".
        s.setNumber(1, 2, 1010101000000000000.0);
        // In double arithmetic 0.1 + 0.2 is not exactly 0.3; both readers are expected to round it
        // back to "0.3".
        s.setNumber(1, 3, 0.1 + 0.2);
        s.setBool(1, 4, true);
        s.setFormula(1, 5, QStringLiteral("=1+2"), 3.0);
        s.setFormula(1, 6, QStringLiteral("=\"a\"&\"b\""), QStringLiteral("ab"));
        s.setDate(1, 7, QDate(2024, 1, 5));
        s.setRichString(1, 8, {QStringLiteral("红"), QStringLiteral("色笔")});
        s.setTextCell(1, 9, QStringLiteral("0123"));
        s.setNumber(1, 10, -1234.5678);
        s.setNumber(1, 11, 0.00001);
        s.setBool(1, 12, false);
        // A blank cell that still exists in the sheet; both readers give it as empty text.
        s.setBlank(1, 13);
        // The only cell in row 2, at column 14, sets the end of the used range: lastRow 2 and
        // lastCol 14 for the reader, and 3 rows by 15 columns for Excel.
        s.setNumber(2, 14, 7);
    }

    // Writes two sheets and makes the second one active, so the first-listed sheet and the active
    // sheet differ. Maker may be XlsxMaker or XlsMaker, and each needs addSheet, setActiveSheet
    // and save.
    template <typename Maker>
    static bool saveTwoSheets(const QString &file)
    {
        Maker maker;
        maker.addSheet("one").setString(0, 0, "first");
        auto &two = maker.addSheet("two");
        two.setString(0, 0, "active");
        // Cell (4, 6) gives the active sheet a used range of 5 rows by 7 columns, which
        // firstAndActiveSheet checks against Excel.
        two.setNumber(4, 6, 1);
        maker.setActiveSheet(1);
        return maker.save(file);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Writes the same content twice, once with strings in the shared string table and once
        // inline, so xlsxCells checks both storage forms against one table of expectations.
        for (bool inlineStrings : {false, true}) {
            XlsxMaker maker;
            maker.setInlineStrings(inlineStrings);
            fillKinds(maker.addSheet(QStringLiteral("清单")));
            QVERIFY(maker.save(path(inlineStrings ? "inline.xlsx" : "shared.xlsx")));
        }
    }

    void xlsxCells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("excel");
        for (const char *file : {"shared.xlsx", "inline.xlsx"}) {
            // Each data row is named by file and case, such as "shared.xlsx number". The lambda
            // captures the loop's current file by reference, so every row it adds belongs to that
            // file.
            auto row = [&](const char *name, int col, const QString &component, const QString &excel) {
                QTest::addRow("%s %s", file, name) << QString::fromLatin1(file) << col << component << excel;
            };
            row("string", 0, QStringLiteral("办公椅 A型"), QStringLiteral("办公椅 A型"));
            row("number", 1, "12.5", "12.5");
            row("19 digits", 2, "1.010101E18", "1.010101E18");
            row("binary fraction", 3, "0.3", "0.3");
            // Booleans differ by reader: the component spells them in upper case, Excel as True
            // and False.
            row("true", 4, "TRUE", "True");
            row("false", 12, "FALSE", "False");
            row("formula number", 5, "3", "3");
            row("formula text", 6, "ab", "ab");
            // The component gives a date as its stored serial number, 45296, while Excel formats
            // it as 2024/1/5.
            row("date", 7, "45296", "2024/1/5");
            row("rich text", 8, QStringLiteral("红色笔"), QStringLiteral("红色笔"));
            row("text-formatted digits", 9, "0123", "0123");
            row("negative decimal", 10, "-1234.5678", "-1234.5678");
            row("tiny", 11, "1E-5", "1E-5");
            row("formatted blank", 13, "", "");
            // Column 40 lies past the last used column; both readers give empty text there rather
            // than failing.
            row("beyond the sheet", 40, "", "");
        }
    }

    void xlsxCells()
    {
        QFETCH(QString, file);
        QFETCH(int, col);
        QFETCH(QString, component);
        QFETCH(QString, excel);

        WorkbookReader reader;
        reader.setFileName(path(file));
        reader.read();
        // (col, 1) means column col of the second row, zero-based, which is the row fillKinds
        // filled with the kinds.
        QCOMPARE(reader.cellText(col, 1), component);
        QCOMPARE(reader.lastRow(), 2);
        QCOMPARE(reader.lastCol(), 14);

        ExcelApplication xl;
        xl.open(path(file));
        // Row 2 and column col + 1 are the same cell as above, counted from one.
        QCOMPARE(xl.cellValueText(2, col + 1), excel);
        QCOMPARE(xl.usedRowCount(), 3);
        QCOMPARE(xl.usedColumnCount(), 15);
        // After the workbooks close and the application quits, reading a cell gives an empty
        // string rather than the old value, as the next line checks.
        xl.closeWorkbooks();
        xl.quit();
        QCOMPARE(xl.cellValueText(2, col + 1), QString());
    }

    // Hand-made sheet XML: what other producers write.
    void rawXlsxCells_data()
    {
        // Each row supplies sheetData XML and a shared string list, which xlsxParts wraps into a
        // minimal workbook.
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QStringList>("strings");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("excel");
        QTest::newRow("error value") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>")
                                     << QStringList() << "#DIV/0!" << "#DIV/0!";
        // Cells without r attributes are placed in order. The first c lands in A1, so both readers
        // show 1 there.
        QTest::newRow("no cell references")
            << QByteArray("<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row>") << QStringList{"x"} << "1" << "1";
        QTest::newRow("shared string with phonetic guide")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>") << QStringList{"ab"} << "ab" << "ab";
        QTest::newRow("exponent text") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1.0101E+18</v></c></row>")
                                       << QStringList() << "1.0101E18" << "1.0101E18";
        QTest::newRow("iso date cell") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-05T00:00:00</v></c></row>")
                                       << QStringList() << "45296" << "2024/1/5";
        QTest::newRow("prefixed elements")
            << QByteArray("<x:row xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" r=\"1\">"
                          "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row>")
            << QStringList{"前缀"} << "前缀" << "前缀";
        // Row 2 comes before row 1, and A1 is written twice; the later value, 6, wins in both
        // readers.
        QTest::newRow("rows out of order, a cell written twice")
            << QByteArray("<row r=\"2\"><c r=\"B2\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\"><v>5</v></c>"
                          "<c r=\"A1\"><v>6</v></c></row>")
            << QStringList() << "6" << "6";
        // The blanks around the number and the leading plus sign are dropped, and 1.50 loses its
        // trailing zero.
        QTest::newRow("number with blanks and sign") << QByteArray("<row r=\"1\"><c r=\"A1\"><v> +1.50 </v></c></row>")
                                                     << QStringList() << "1.5" << "1.5";
        // The index " 1 " is read as 1 despite its blanks, so it selects the second string, "b".
        QTest::newRow("shared index with blanks")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v> 1 </v></c></row>") << QStringList{"a", "b"} << "b" << "b";
        QTest::newRow("lower-case reference") << QByteArray("<row r=\"1\"><c r=\"a1\"><v>0.1</v></c></row>")
                                              << QStringList() << "0.1" << "0.1";
        QTest::newRow("formula cached text, value with entity")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>A2</f><v>a&amp;b</v></c></row>") << QStringList()
            << "a&b" << "a&b";
        // The text of the two runs is joined as "a b", and the rPh text "x" is left out.
        QTest::newRow("inline string with runs")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>a </t></r><r><rPr><b/></rPr><t>b</t></r>"
                          "<rPh><t>x</t></rPh></is></c></row>")
            << QStringList() << "a b" << "a b";
    }

    void rawXlsxCells()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QStringList, strings);
        QFETCH(QString, component);
        QFETCH(QString, excel);
        const QString file = path("raw.xlsx");
        // Deletes the raw.xlsx left by the previous data row, so each row writes its archive to a
        // path with no file on it.
        QFile::remove(file);
        QVERIFY(writeZip(file, xlsxParts(sheetData, strings)));
        QCOMPARE(firstCellOfBoth(file), (QStringList{component, excel}));
    }

    // Rich text nested far deeper than any producer writes: read without
    // exhausting the stack, the runs' text as usual.
    void deeplyNestedRichText_data()
    {
        QTest::addColumn<bool>("inlineString");
        QTest::newRow("shared string") << false;
        QTest::newRow("inline string") << true;
    }
    void deeplyNestedRichText()
    {
        QFETCH(bool, inlineString);
        // 150000 levels of nested r elements around one t. A reader that recursed once per element
        // would need that many stack frames, yet both must give just "深".
        const int depth = 150000;
        const QByteArray item = QByteArray("<r>").repeated(depth) + "<t>深</t>" + QByteArray("</r>").repeated(depth);
        const QString file = path(QStringLiteral("deep%1.xlsx").arg(inlineString));
        const ZipParts parts =
            inlineString ? xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + item + "</is></c></row>")
                         : xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        ZipParts written = parts;
        // In the shared-string case the deep item is added to parts[5], the part holding the
        // closing </sst> tag, as string 0, which A1 refers to.
        if (!inlineString)
            written[5].second.replace("</sst>", "<si>" + item + "</si></sst>");
        QVERIFY(writeZip(file, written));
        QCOMPARE(firstCellOfBoth(file), (QStringList{QStringLiteral("深"), QStringLiteral("深")}));
    }

    // .xls: the cells the program's own writer can make.
    void xlsCells_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << 0 << QStringLiteral("办公椅（黑）");
        QTest::newRow("integer") << 1 << QStringLiteral("3");
        QTest::newRow("decimal") << 2 << QStringLiteral("1234.56");
        QTest::newRow("19 digits") << 3 << QStringLiteral("1.010101E18");
        // The same nineteen digits stored as a string keep every digit, unlike the number in
        // column 3.
        QTest::newRow("code as text") << 4 << QStringLiteral("1010101000000000000");
        QTest::newRow("binary fraction") << 5 << QStringLiteral("0.3");
        QTest::newRow("empty") << 6 << QString();
    }

    void xlsCells()
    {
        QFETCH(int, col);
        QFETCH(QString, text);
        const QString file = path("cells.xls");
        // The .xls file is made once, by the first data row, and every later row reads it again.
        if (!QFile::exists(file)) {
            XlsMaker maker;
            auto &s = maker.addSheet(QStringLiteral("清单"));
            s.setString(0, 0, QStringLiteral("商品名称"));
            s.setString(1, 0, QStringLiteral("办公椅（黑）"));
            s.setNumber(1, 1, 3);
            s.setNumber(1, 2, 1234.56);
            s.setNumber(1, 3, 1010101000000000000.0);
            s.setString(1, 4, QStringLiteral("1010101000000000000"));
            s.setNumber(1, 5, 0.1 + 0.2);
            // A number in column 7 leaves column 6 empty but inside the used range. So lastCol is
            // 7, Excel counts 8 columns, and the "empty" row reads column 6.
            s.setNumber(1, 7, 1);
            QVERIFY(maker.save(file));
        }
        WorkbookReader reader;
        reader.setFileName(file);
        reader.read();
        QCOMPARE(reader.cellText(col, 1), text);
        QCOMPARE(reader.lastRow(), 1);
        QCOMPARE(reader.lastCol(), 7);
        ExcelApplication xl;
        xl.open(file);
        QCOMPARE(xl.cellValueText(2, col + 1), text);
        QCOMPARE(xl.usedColumnCount(), 8);
    }

    // The component reads the first sheet, Excel the one active when saved.
    void firstAndActiveSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("two.xlsx");
        QTest::newRow("xls") << QStringLiteral("two.xls");
    }

    void firstAndActiveSheet()
    {
        QFETCH(QString, file);
        // A name ending in "x" (two.xlsx) is made by XlsxMaker, any other by XlsMaker.
        if (file.endsWith(u"x"))
            QVERIFY(saveTwoSheets<XlsxMaker>(path(file)));
        else
            QVERIFY(saveTwoSheets<XlsMaker>(path(file)));

        WorkbookReader reader;
        reader.setFileName(path(file));
        reader.read();
        QCOMPARE(reader.cellText(0, 0), QStringLiteral("first"));
        // The first sheet holds only A1, so its last row and column are both 0. Excel, meanwhile,
        // reports the 5 by 7 range of the active sheet.
        QCOMPARE(reader.lastRow(), 0);
        QCOMPARE(reader.lastCol(), 0);

        ExcelApplication xl;
        xl.open(path(file));
        QCOMPARE(xl.cellValueText(1, 1), QStringLiteral("active"));
        QCOMPARE(xl.usedRowCount(), 5);
        QCOMPARE(xl.usedColumnCount(), 7);
    }

    // Sheets reordered in Excel keep their part names: the first sheet is
    // the first one the workbook lists, not the part named sheet1.xml.
    void sheetsInWorkbookOrder()
    {
        ZipParts parts = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>part one</t></is></c></row>");
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        // Rewrites the workbook so it lists sheet B (rId3, the added sheet2.xml) before sheet A
        // (rId1), with activeTab 1 choosing the second listed. It also adds the rId3 relationship
        // those entries need.
        for (auto &p : parts) {
            if (p.first == QLatin1String("xl/workbook.xml"))
                p.second = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + " xmlns:r=\"" + rel + "\">"
                           "<bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
                           "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId3\"/><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "</sheets></workbook>";
            else if (p.first == QLatin1String("xl/_rels/workbook.xml.rels"))
                p.second.replace("</Relationships>", "<Relationship Id=\"rId3\" Type=\"" + rel
                                                         + "/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>");
        }
        parts.append({QStringLiteral("xl/worksheets/sheet2.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>"
                      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>part two</t></is></c></row></sheetData></worksheet>"});
        const QString file = path("reordered.xlsx");
        QVERIFY(writeZip(file, parts));

        WorkbookReader reader;
        reader.setFileName(file);
        reader.read();
        // The component takes the first listed sheet, B, whose part holds "part two"; Excel takes
        // tab 1 and is expected to show "part one".
        QCOMPARE(reader.cellText(0, 0), QStringLiteral("part two"));
        ExcelApplication xl;
        xl.open(file);
        QCOMPARE(xl.cellValueText(1, 1), QStringLiteral("part one"));
    }

    // Counted from A1: empty leading rows and columns cut nothing off the end.
    void usedRangeFromA1()
    {
        XlsxMaker maker;
        auto &s = maker.addSheet("s");
        // Content starts at row 2, column 1 (zero-based), yet counts still run from A1. The cell
        // at (5, 3) gives 6 rows and 4 columns, and Excel reads it one-based at (6, 4).
        s.setString(2, 1, "header");
        s.setString(5, 3, "last");
        QVERIFY(maker.save(path("offset.xlsx")));
        ExcelApplication xl;
        xl.open(path("offset.xlsx"));
        QCOMPARE(xl.usedRowCount(), 6);
        QCOMPARE(xl.usedColumnCount(), 4);
        QCOMPARE(xl.cellValueText(6, 4), QStringLiteral("last"));
    }

    void emptySheet()
    {
        XlsxMaker maker;
        maker.addSheet("empty");
        QVERIFY(maker.save(path("empty.xlsx")));
        WorkbookReader reader;
        reader.setFileName(path("empty.xlsx"));
        reader.read();
        // A sheet with no cells gives -1 for lastRow and lastCol, one below the first index, and
        // Excel reports 0 used rows.
        QCOMPARE(reader.lastRow(), -1);
        QCOMPARE(reader.lastCol(), -1);
        ExcelApplication xl;
        xl.open(path("empty.xlsx"));
        QCOMPARE(xl.usedRowCount(), 0);
    }

    void csv_data()
    {
        // The encoding is carried as an int, and csv() casts it back to CsvEncoding.
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("excel");
        const QList<QPair<const char *, CsvEncoding>> encodings{
            {"utf8", CsvEncoding::Utf8}, {"bom", CsvEncoding::Utf8Bom}, {"gbk", CsvEncoding::Gbk}};
        for (const auto &e : encodings) {
            auto row = [&](const char *name, const QString &field, const QString &excel) {
                QTest::addRow("%s %s", e.first, name) << int(e.second) << field << excel;
            };
            row("chinese", QStringLiteral("钢笔（黑）"), QStringLiteral("钢笔（黑）"));
            row("comma and quote", QStringLiteral("a,\"b\""), QStringLiteral("a,\"b\""));
            row("line break", QStringLiteral("上\n下"), QStringLiteral("上\n下"));
            // Excel converts text that looks like a number as it opens the file. The 19-digit code
            // loses precision, leading zeros and thousands separators are dropped, and a percent
            // becomes a fraction, while "1.2.3" stays text.
            row("19-digit code", "1010101000000000000", "1.010101E18");
            row("decimal", "12.50", "12.5");
            row("leading zeros", "0123", "123");
            row("thousands", "1,234.5", "1234.5");
            row("percent", "13%", "0.13");
            row("boolean", "true", "True");
            row("date", "2024-1-5", "2024/1/5");
            row("date and time", "2024/01/05 08:30", "2024/1/5 8:30:00");
            row("text", "abc", "abc");
            row("not quite a number", "1.2.3", "1.2.3");
        }
    }

    void csv()
    {
        QFETCH(int, encoding);
        QFETCH(QString, field);
        QFETCH(QString, excel);
        const QString file = path("list.csv");
        // Three rows: a header, the field under test in B2, and a row whose third field, "end",
        // makes the used range 3 by 3 whatever the field holds.
        QVERIFY(writeCsv(file, {{"名称", "值"}, {"x", field}, {"", "", "end"}}, CsvEncoding(encoding)));
        ExcelApplication xl;
        xl.open(file);
        QCOMPARE(xl.cellValueText(1, 1), QStringLiteral("名称"));
        QCOMPARE(xl.cellValueText(2, 2), excel);
        QCOMPARE(xl.usedRowCount(), 3);
        QCOMPARE(xl.usedColumnCount(), 3);
    }

    // A workbook whose name is GBK bytes (copied from a Windows share) opens
    // under the name a dialog gives (Qt's lossy decoding) and under its
    // readable name; a missing one is reported readably.
    void gbkFileName_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("lossy");
        for (const char *ext : {"xlsx", "xls", "csv"}) {
            QTest::addRow("%s, readable name", ext) << QString::fromLatin1(ext) << false;
            QTest::addRow("%s, name as Qt lists it", ext) << QString::fromLatin1(ext) << true;
        }
    }
    void gbkFileName()
    {
        QFETCH(QString, ext);
        QFETCH(bool, lossy);
        QTemporaryDir dir;
        const QString made = dir.filePath("made." + ext);
        if (ext == QLatin1String("xlsx")) {
            XlsxMaker m;
            m.addSheet("s").setString(0, 0, QStringLiteral("钢笔"));
            QVERIFY(m.save(made));
        } else if (ext == QLatin1String("xls")) {
            XlsMaker m;
            m.addSheet("s").setString(0, 0, QStringLiteral("钢笔"));
            QVERIFY(m.save(made));
        } else {
            QVERIFY(writeCsv(made, {{QStringLiteral("钢笔")}}, CsvEncoding::Utf8));
        }
        QStringEncoder gbk("GBK");
        // The path is built as raw bytes: the directory in the local file-name encoding, then the
        // base name in GBK. The file on disk therefore carries GBK bytes in its name.
        const QByteArray bytes = QFile::encodeName(dir.path()) + '/' + gbk.encode(QStringLiteral("销货清单.")) + ext.toLatin1();
        // The C library rename takes those bytes as they are, while a Qt rename would encode a
        // QString name again.
        QCOMPARE(::rename(QFile::encodeName(made).constData(), bytes.constData()), 0);
        // When lossy is set, the name is whatever QFile::decodeName makes of the GBK bytes;
        // otherwise it is the readable Chinese name, whose encoded bytes differ from those on
        // disk.
        const QString name = lossy ? QFile::decodeName(bytes) : dir.filePath(QStringLiteral("销货清单.") + ext);

        ExcelApplication xl;
        xl.open(name);
        QCOMPARE(xl.cellValueText(1, 1), QStringLiteral("钢笔"));
        // Comma-separated text is checked only through Excel; the component reader is run only on
        // the two workbook formats.
        if (ext != QLatin1String("csv")) {
            WorkbookReader r;
            r.setFileName(name);
            r.read();
            QCOMPARE(r.cellText(0, 0), QStringLiteral("钢笔"));
        }

        // Refused for its content, it is named readably.
        QVERIFY(QFile(made).open(QIODevice::WriteOnly));
        QCOMPARE(::rename(QFile::encodeName(made).constData(), bytes.constData()), 0);
        try {
            WorkbookReader damaged;
            damaged.setFileName(name);
            damaged.read();
            QFAIL("an empty file read as a workbook");
        } catch (const EReadError &e) {
            // The message must show the readable name with native separators, whichever of the two
            // names was passed in.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("销货清单.") + ext))),
                     qPrintable(e.message()));
        }

        // Once the file is unlinked, the readable name refers to no file, and the message must be
        // exactly the not-found text with that name unchanged.
        QVERIFY(::unlink(bytes.constData()) == 0);
        WorkbookReader gone;
        gone.setFileName(dir.filePath(QStringLiteral("销货清单.") + ext));
        try {
            gone.read();
            QFAIL("no error for a missing file");
        } catch (const EReadError &e) {
            QCOMPARE(e.message(), QStringLiteral("找不到文件“%1”。").arg(dir.filePath(QStringLiteral("销货清单.") + ext)));
        }
    }

    // _xHHHH_ in shared strings, inline strings and rich-text runs is the
    // character of that code, as the spreadsheet shows it; _x005F_ keeps a
    // typed escape literal; anything short of the form stays as it is.
    void escapesDecoded_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("carriage return") << QByteArray("苹果_x000D_汁") << QStringLiteral("苹果\r汁");
        QTest::newRow("control character") << QByteArray("a_x0001_b") << QStringLiteral("a\x01" "b");
        QTest::newRow("escaped escape") << QByteArray("规格_x005F_x0041_") << QStringLiteral("规格_x0041_");
        QTest::newRow("lower-case hex") << QByteArray("_x4e2d__x6587_") << QStringLiteral("中文");
        // Two escapes forming a surrogate pair combine into one character outside the basic plane.
        QTest::newRow("surrogate pair") << QByteArray("_xD83D__xDE00_") << QStringLiteral("\U0001F600");
        QTest::newRow("not hex") << QByteArray("_x00G1_") << QStringLiteral("_x00G1_");
        QTest::newRow("not closed") << QByteArray("x_x0041") << QStringLiteral("x_x0041");
        QTest::newRow("plain underscores") << QByteArray("a_b__c_") << QStringLiteral("a_b__c_");
    }
    void escapesDecoded()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const QString file = path(QStringLiteral("escapes.xlsx"));
        // A1 shared, B1 inline, C1 shared rich text of two runs.
        ZipParts parts = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                   "<c r=\"B1\" t=\"inlineStr\"><is><t>" + stored + "</t></is></c>"
                                   "<c r=\"C1\" t=\"s\"><v>1</v></c></row>");
        // Shared string 0 is the plain text, and shared string 1 splits the same text over two
        // runs, so C1 reads as the text twice.
        parts[5].second.replace("</sst>", "<si><t>" + stored + "</t></si><si><r><t>" + stored
                                              + "</t></r><r><rPr><b/></rPr><t>" + stored + "</t></r></si></sst>");
        QVERIFY(writeZip(file, parts));
        WorkbookReader reader;
        reader.setFileName(file);
        reader.read();
        ExcelApplication xl;
        xl.open(file);
        QCOMPARE(reader.cellText(0, 0), shown);
        QCOMPARE(reader.cellText(1, 0), shown);
        QCOMPARE(reader.cellText(2, 0), shown + shown);
        QCOMPARE(xl.cellValueText(1, 1), shown);
        QCOMPARE(xl.cellValueText(1, 3), shown + shown);
    }

    // Sizes a file declares are hints: a lying dimension, DIMENSIONS record
    // or string count with two rows of content reads those two rows.
    void lyingSizes_data()
    {
        QTest::addColumn<QString>("file");
        // Two rows of content: A1 and A2 are shared strings 0 and 1, and B2 holds 5. Every file
        // here should read as last row 1 and last column 1.
        const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>5</v></c></row>";
        ZipParts parts = xlsxParts(rows, {QStringLiteral("名称"), QStringLiteral("笔")});
        // parts[4] is the sheet part; a dimension covering the whole grid goes in front of its
        // sheetData.
        parts[4].second.replace("<sheetData>", "<dimension ref=\"A1:XFD1048576\"/><sheetData>");
        writeZip(path("bigdim.xlsx"), parts);
        QTest::newRow("xlsx dimension of 17 billion cells") << path("bigdim.xlsx");

        parts = xlsxParts(rows, {QStringLiteral("名称"), QStringLiteral("笔")});
        parts[4].second.replace("<sheetData>", "<dimension ref=\"A1:Q1048576\"/><sheetData>");
        // These counts claim hundreds of millions of strings, against the two actually present.
        parts[5].second.replace("<sst ", "<sst uniqueCount=\"400000000\" count=\"900000000\" ");
        writeZip(path("bigsst.xlsx"), parts);
        QTest::newRow("xlsx string count of 400 million") << path("bigsst.xlsx");

        XlsMaker maker;
        XlsSheet &s = maker.addSheet("s");
        s.setString(0, 0, QStringLiteral("名称"));
        s.setString(1, 0, QStringLiteral("笔"));
        s.setNumber(1, 1, 5);
        maker.save(path("huge.xls"));
        QFile f(path("huge.xls"));
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        f.close();
        const QByteArray dims("\x00\x02\x0E\x00\x00\x00\x00\x00", 8); // DIMENSIONS from row 0
        // Finds the byte pattern above in the saved file; the test fails if it is absent. The
        // eight bytes that follow it are then replaced with the values the next comment names.
        const qsizetype at = bytes.indexOf(dims);
        QVERIFY(at > 0);
        bytes.replace(at + 8, 8, QByteArray("\x00\x00\x01\x00\x00\x00\x00\x01", 8)); // 65536 x 256
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        QTest::newRow("xls DIMENSIONS of 65536 x 256") << path("huge.xls");
    }
    void lyingSizes()
    {
        QFETCH(QString, file);
        WorkbookReader reader;
        reader.setFileName(file);
        reader.read();
        // Whatever size was declared, only the two rows of content count.
        QCOMPARE(reader.lastRow(), 1);
        QCOMPARE(reader.lastCol(), 1);
        QCOMPARE(reader.cellText(0, 1), QStringLiteral("笔"));
        QCOMPARE(reader.cellText(1, 1), QStringLiteral("5"));
        ExcelApplication xl;
        xl.open(file);
        QCOMPARE(xl.usedRowCount(), 2);
        QCOMPARE(xl.cellValueText(2, 1), QStringLiteral("笔"));
    }

    // Never a crash: every damaged input is a read error with a message.
    void damaged_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("excelReadsIt"); // as text, the way Excel opens anything
        // Saves a complete workbook holding every kind of cell and returns its bytes, so damaged
        // variants can be cut from them.
        auto good = [this](const QString &name) {
            XlsxMaker maker;
            fillKinds(maker.addSheet("s"));
            maker.save(path(name));
            QFile f(path(name));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        // Overwrites the named file with the given bytes and returns its full path for the data
        // row.
        auto write = [this](const QString &name, const QByteArray &bytes) {
            QFile f(path(name));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
            return path(name);
        };
        const QByteArray whole = good("whole.xlsx");
        // Half of a valid archive, with everything after the midpoint lost.
        QTest::newRow("truncated xlsx") << write("truncated.xlsx", whole.left(whole.size() / 2)) << false;
        QTest::newRow("zip signature only") << write("stub.xlsx", "PK\x03\x04") << false;
        // Comma-separated text under an .xls name. The component refuses it while Excel opens it
        // as text; this is the only row with excelReadsIt true.
        QTest::newRow("text named xls") << write("text.xls", "名称,金额\r\n笔,1\r\n") << true;
        QTest::newRow("binary junk") << write("junk.xls", QByteArray(64, '\0') + "junk") << false;
        QTest::newRow("ole2 signature then junk")
            << write("ole.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x')) << false;
        QTest::newRow("missing file") << path("nothere.xlsx") << false;

        writeZip(path("noworkbook.xlsx"), {{"hello.txt", "hi"}});
        QTest::newRow("zip without workbook") << path("noworkbook.xlsx") << false;

        // The second row is left open, with no closing c or row tags.
        auto parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v>");
        writeZip(path("cut.xlsx"), parts);
        QTest::newRow("cut sheet xml") << path("cut.xlsx") << false;

        parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        // Drops the last 30 bytes of parts[4], the sheet part, cutting off its closing tags.
        parts[4].second.chop(30);
        writeZip(path("cut2.xlsx"), parts);
        QTest::newRow("sheet xml cut at the end") << path("cut2.xlsx") << false;

        // Index 7 refers into a shared string table that holds a single entry.
        writeZip(path("badsst.xlsx"), xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>", {"a"}));
        QTest::newRow("shared string index out of range") << path("badsst.xlsx") << false;

        writeZip(path("bignum.xlsx"), xlsxParts("<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>"));
        QTest::newRow("number that is no number") << path("bignum.xlsx") << false;

        // Row 2000000 lies past 1048576, the last row of the full-grid dimension used in
        // lyingSizes_data.
        writeZip(path("farrow.xlsx"), xlsxParts("<row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row>"));
        QTest::newRow("row beyond the sheet") << path("farrow.xlsx") << false;

        writeZip(path("farcol.xlsx"), xlsxParts("<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"));
        QTest::newRow("column beyond the sheet") << path("farcol.xlsx") << false;

        parts = xlsxParts({});
        parts.removeAt(3); // workbook relationships
        writeZip(path("norels.xlsx"), parts);
        QTest::newRow("sheet part not found") << path("norels.xlsx") << false;

        // More cells than can be read, as text: refused as too large (by
        // Excel, the one that opens text).
        {
            QByteArray line = QByteArray("1,").repeated(999) + "1\r\n";
            QFile f(path("many.csv"));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            // Each line holds 1000 fields, and kMaxCells / 1000 + 1 lines are written, so the
            // total always exceeds kMaxCells. Were the limit 2500, that would be 3 lines and 3000
            // cells.
            for (qint64 r = 0; r <= wb::kMaxCells / 1000; ++r)
                f.write(line);
        }
        QTest::newRow("text with more cells than can be read") << path("many.csv") << false;

        // 300 MB of blanks packed a thousand to one as the shared strings:
        // refused by what it really inflates to, not inflated to the end.
        parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        // Replaces the shared strings part with 300 MiB of spaces, which compress to a small entry
        // in the archive.
        parts[5].second = QByteArray(300 * 1024 * 1024, ' ');
        writeZip(path("bomb.xlsx"), parts);
        QTest::newRow("zip bomb") << path("bomb.xlsx") << false;
    }

    void damaged()
    {
        QFETCH(QString, file);
        QFETCH(bool, excelReadsIt);
        // For every damaged input, read() must throw EReadError with a non-empty message; if it
        // returns normally, the test fails.
        WorkbookReader reader;
        reader.setFileName(file);
        try {
            reader.read();
            QFAIL("the component read a damaged workbook");
        } catch (const EReadError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        ExcelApplication xl;
        // Excel must open only the rows marked excelReadsIt, and for every other row it must throw
        // EReadError with a message.
        try {
            xl.open(file);
            QVERIFY2(excelReadsIt, "Excel stand-in read a damaged workbook");
        } catch (const EReadError &e) {
            QVERIFY(!excelReadsIt);
            QVERIFY(!e.message().isEmpty());
        }
    }
};

// QTEST_GUILESS_MAIN runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"

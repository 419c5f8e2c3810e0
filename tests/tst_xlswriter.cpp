// The .xls writer, read back by the .xls reader: every cell
// with its type, Chinese texts, long shared string tables that spill over
// several records, several sheets, and the refusal of cells out of range.

#include "platform/errors.h"
#include "platform/workbook.h"
#include "platform/xlswriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "xlsreadback.h"

using namespace qm;
using qm::test::XlsBook;


// Builds the expected readback of a number cell through XlsBook::number, so the expectations use
// the reader's own number formatting.
QString num(double v) { return XlsBook::number(v); }

// m_dir is shared by every test function and data row, so files written into it stay until the
// test object is destroyed.
class TestXlsWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void cells_data()
    {
        // Each row names one cell of the single sheet that cells() writes. The reader reports a
        // text cell with a "t:" prefix, a number cell with "n:", and an empty cell as an empty
        // QString.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("expected");
        QTest::newRow("caption") << 0 << 0 << QStringLiteral("t:商品名称");
        QTest::newRow("latin caption") << 0 << 1 << QStringLiteral("t:Qty");
        QTest::newRow("integer") << 1 << 1 << QStringLiteral("n:3");
        QTest::newRow("money") << 1 << 2 << num(1234.56);
        QTest::newRow("negative") << 1 << 3 << num(-0.01);
        // The same 19 digits appear twice: once stored as a number and, in the next row, as text.
        // The text cell must come back as the digit string, not converted to a number.
        QTest::newRow("19-digit number") << 1 << 4 << num(1010101000000000000.0);
        QTest::newRow("digits kept as text") << 1 << 5 << QStringLiteral("t:1010101000000000000");
        QTest::newRow("repeated text") << 2 << 0 << QStringLiteral("t:商品名称");
        // Writing an empty text must read back the same way as the cell at row 2, column 2, which
        // is never set.
        QTest::newRow("empty text is an empty cell") << 2 << 1 << QString();
        QTest::newRow("blank cell") << 2 << 2 << QString();
        QTest::newRow("mixed text") << 2 << 3 << QStringLiteral("t:A4纸 70g（500张/包）");
        // Cell (3,7) gets text first and then a number. The number must be what is read.
        QTest::newRow("last setting wins") << 3 << 7 << QStringLiteral("n:2");
    }

    void cells()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, expected);
        // The workbook is written only for the first data row. Later rows find the file in m_dir
        // and read the same workbook.
        const QString path = m_dir.filePath("cells.xls");
        if (!QFile::exists(path)) {
            XlsWriter w;
            const int s = w.addSheet(QStringLiteral("开票清单"));
            w.setText(s, 0, 0, QStringLiteral("商品名称"));
            w.setText(s, 0, 1, QStringLiteral("Qty"));
            w.setNumber(s, 1, 1, 3);
            w.setNumber(s, 1, 2, 1234.56);
            w.setNumber(s, 1, 3, -0.01);
            w.setNumber(s, 1, 4, 1010101000000000000.0);
            w.setText(s, 1, 5, QStringLiteral("1010101000000000000"));
            w.setText(s, 2, 0, QStringLiteral("商品名称"));
            w.setText(s, 2, 1, QString());
            w.setText(s, 2, 3, QStringLiteral("A4纸 70g（500张/包）"));
            w.setText(s, 3, 7, QStringLiteral("first"));
            w.setNumber(s, 3, 7, 2);
            w.save(path);
        }
        XlsBook xl(path);
        QVERIFY(xl.ok());
        QCOMPARE(xl.sheetCount(), 1u);
        QCOMPARE(xl.sheetName(0), QStringLiteral("开票清单"));
        QVERIFY(xl.select(0));
        // 4 rows by 8 columns follow from the highest cell used, (3,7), plus one in each
        // direction.
        QCOMPARE(xl.dimensions(), qMakePair(4u, 8u));
        QCOMPARE(xl.cell(row, col), expected);
    }

    // Thousands of long Chinese strings overflow the string table's first
    // record; parts continue in further records without losing a character.
    void longStringTable()
    {
        XlsWriter w;
        const int s = w.addSheet("s");
        QStringList texts;
        for (int i = 0; i < 3000; ++i) {
            // The index makes each text distinct. Adding i % 97 copies of one of 500 characters
            // varies the length from 0 to 96 extra characters, which fills the shared string table
            // unevenly.
            texts << QStringLiteral("商品%1号").arg(i) + QString(i % 97, QChar(0x4E00 + i % 500));
            w.setText(s, i, 0, texts.last());
            w.setNumber(s, i, 1, i * 0.5);
        }
        const QString giant(4000, QChar(0x6C49)); // split over two records
        w.setText(s, 3000, 0, giant);
        const QString path = m_dir.filePath("long.xls");
        w.save(path);
        XlsBook xl(path);
        QVERIFY(xl.ok());
        QVERIFY(xl.select(0));
        // Every seventh row is checked to keep the run short. The last row and the giant text are
        // checked separately below.
        for (int i = 0; i < 3000; i += 7) {
            QCOMPARE(xl.cell(i, 0), QStringLiteral("t:") + texts.at(i));
            QCOMPARE(xl.cell(i, 1), num(i * 0.5));
        }
        QCOMPARE(xl.cell(2999, 0), QStringLiteral("t:") + texts.last());
        QCOMPARE(xl.cell(3000, 0), QStringLiteral("t:") + giant);
    }

    // The program's own readers see the same, and the active sheet is kept.
    void sheetsAndActiveSheet()
    {
        XlsWriter w;
        const int a = w.addSheet("one");
        // The brackets in this name must come back as underscores, as "two_1_" shows below.
        const int b = w.addSheet("two[1]");
        w.setText(a, 0, 0, "first");
        w.setText(b, 0, 0, "second");
        w.setNumber(b, 2, 5, 1010101000000000000.0);
        w.setActiveSheet(b);
        const QString path = m_dir.filePath("two.xls");
        w.save(path);

        XlsBook xl(path);
        QVERIFY(xl.ok());
        QCOMPARE(xl.sheetCount(), 2u);
        QCOMPARE(xl.sheetName(1), QStringLiteral("two_1_"));

        WorkbookReader reader;
        reader.setFileName(path);
        reader.read();
        // WorkbookReader is addressed from zero here, and (0,0) gives sheet one's text.
        QCOMPARE(reader.cellText(0, 0), QStringLiteral("first"));
        ExcelApplication excel;
        excel.open(path);
        // ExcelApplication is addressed from one and shows the active sheet b. (1,1) is b's cell
        // (0,0), and (3,6) is the number written at (2,5), shown as "1.010101E18".
        QCOMPARE(excel.cellValueText(1, 1), QStringLiteral("second"));
        QCOMPARE(excel.cellValueText(3, 6), QStringLiteral("1.010101E18"));
        // The used counts of 3 rows and 6 columns match the highest one-based cell of sheet b.
        QCOMPARE(excel.usedRowCount(), 3);
        QCOMPARE(excel.usedColumnCount(), 6);
    }

    void outOfRange_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        // Each row is the first value past a limit, rows 0 to 65535 and columns 0 to 255, or a
        // negative row. Every one must make setNumber throw.
        QTest::newRow("row 65537") << 65536 << 0;
        QTest::newRow("column 257") << 0 << 256;
        QTest::newRow("negative") << -1 << 0;
    }

    void outOfRange()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        XlsWriter w;
        const int s = w.addSheet("s");
        QVERIFY_THROWS_EXCEPTION(qm::Exception, w.setNumber(s, row, col, 1));
    }

    void unwritableTarget()
    {
        XlsWriter w;
        w.setNumber(w.addSheet("s"), 0, 0, 1);
        // Saving into a folder that does not exist must throw qm::Exception, and its message must
        // name the target file.
        try {
            w.save(m_dir.filePath("no/such/folder/x.xls"));
            QFAIL("saved into a missing folder");
        } catch (const qm::Exception &e) {
            QVERIFY(e.message().contains(QStringLiteral("x.xls")));
        }
    }
};

QTEST_GUILESS_MAIN(TestXlsWriter)
#include "tst_xlswriter.moc"

// The cell store the workbook readers fill: cells written in any order and
// again, texts pooled, and the cell limit counted on distinct cells.

#include "platform/sheetgrid.h"

#include <QtTest>

using namespace qm;
using namespace qm::wb;

namespace {

Cell number(double v, Cell::Format f = Cell::General)
{
    Cell c;
    c.kind = Cell::Number;
    c.number = v;
    c.format = f;
    return c;
}

Cell text(const QString &t, Cell::Kind kind = Cell::Text)
{
    Cell c;
    c.kind = kind;
    c.text = t;
    return c;
}

QString show(const SheetGrid &g, int row, int col)
{
    const Cell *c = g.at(row, col);
    if (!c)
        return QStringLiteral("-");
    switch (c->kind) {
    case Cell::Number:
        return QStringLiteral("n%1/%2").arg(c->number).arg(int(c->format));
    case Cell::Bool:
        return QStringLiteral("b%1").arg(c->number);
    case Cell::Text:
        return QStringLiteral("t") + c->text;
    case Cell::Error:
        return QStringLiteral("e") + c->text;
    }
    return QString();
}

} // namespace

class TestSheetGrid : public QObject {
    Q_OBJECT
private slots:
    // Writes "row,col=value" in the given order; reads back every cell of
    // the 3 x 3 corner.
    void writesInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("expected"); // rows of "a|b|c"
        QTest::addColumn<int>("count");
        QTest::newRow("in order") << QStringList{"0,0=x", "0,2=1", "2,1=y"}
                                  << QStringList{"tx|-|n1/0", "-|-|-", "-|ty|-"} << 3;
        QTest::newRow("rows backwards") << QStringList{"2,1=y", "0,2=1", "0,0=x"}
                                        << QStringList{"tx|-|n1/0", "-|-|-", "-|ty|-"} << 3;
        QTest::newRow("written again: the last wins")
            << QStringList{"0,0=x", "1,1=2", "0,0=z", "1,1=y", "1,0=3"} << QStringList{"tz|-|-", "n3/0|ty|-", "-|-|-"} << 3;
        QTest::newRow("written again in order") << QStringList{"0,0=1", "0,0=2"} << QStringList{"n2/0|-|-", "-|-|-", "-|-|-"} << 1;
    }
    void writesInAnyOrder()
    {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        SheetGrid g;
        for (const QString &w : writes) {
            const auto rc = w.section(u'=', 0, 0).split(u',');
            const QString v = w.section(u'=', 1);
            bool isNumber = false;
            const double n = v.toDouble(&isNumber);
            g.set(rc[0].toInt(), rc[1].toInt(), isNumber ? number(n) : text(v));
        }
        QStringList got;
        for (int r = 0; r < 3; ++r)
            got << QStringList{show(g, r, 0), show(g, r, 1), show(g, r, 2)}.join(u'|');
        QCOMPARE(got, expected);
        QCOMPARE(g.cellCount(), qint64(count));
        QCOMPARE(show(g, 5, 5), QStringLiteral("-"));
        QCOMPARE(show(g, -1, 0), QStringLiteral("-"));
    }

    void keepsKindsAndFormats()
    {
        SheetGrid g;
        g.set(0, 0, number(45296, Cell::Date));
        g.set(0, 1, text(QStringLiteral("#DIV/0!"), Cell::Error));
        g.setBool(0, 2, true);
        const int shared = g.addText(QStringLiteral("共享"));
        g.setText(1, 0, shared);
        g.setText(1, 1, shared);
        g.setNumber(1, 2, 0.5, Cell::Currency);
        QCOMPARE(show(g, 0, 0), QStringLiteral("n45296/1"));
        QCOMPARE(show(g, 0, 1), QStringLiteral("e#DIV/0!"));
        QCOMPARE(show(g, 0, 2), QStringLiteral("b1"));
        QCOMPARE(show(g, 1, 0), QStringLiteral("t共享"));
        QCOMPARE(show(g, 1, 1), QStringLiteral("t共享"));
        QCOMPARE(show(g, 1, 2), QStringLiteral("n0.5/4"));
        QCOMPARE(g.textCount(), 2); // the error text and the shared one
        QCOMPARE(g.lastRow(), 1);
        QCOMPARE(g.lastCol(), 2);
    }

    void refusesOutsideTheSheet()
    {
        SheetGrid g;
        QVERIFY_THROWS_EXCEPTION(EReadError, g.set(kMaxRows, 0, number(1)));
        QVERIFY_THROWS_EXCEPTION(EReadError, g.setNumber(0, kMaxCols, 1));
        QVERIFY_THROWS_EXCEPTION(EReadError, g.set(0, -1, text(QStringLiteral("x"))));
        QCOMPARE(g.cellCount(), 0);
        QCOMPARE(g.textCount(), 0);
    }

    // The limit counts distinct cells: a cell written again does not count
    // twice, one cell more is refused as too large.
    void cellLimit()
    {
        SheetGrid g;
        const int cols = 1000;
        for (qint64 i = 0; i < kMaxCells; ++i)
            g.setNumber(int(i / cols), int(i % cols), 1);
        for (int i = 0; i < 10; ++i)
            g.setNumber(0, 0, 2); // again, out of order
        QCOMPARE(g.cellCount(), kMaxCells);
        QVERIFY_THROWS_EXCEPTION(EWorkbookTooLarge, g.setNumber(int(kMaxCells / cols), int(kMaxCells % cols), 1));
        QCOMPARE(show(g, 0, 0), QStringLiteral("n2/0"));
    }
};

QTEST_GUILESS_MAIN(TestSheetGrid)
#include "tst_sheetgrid.moc"

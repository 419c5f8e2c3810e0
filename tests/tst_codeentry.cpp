// The invoice-line table: display, sorting, highlights, code entry after a
// user edit, and the on-demand code assignment from the goods library.

#include "app/autocoding.h"
#include "app/codeentry.h"
#include "app/database.h"
#include "app/invoicetable.h"
#include "gui/invoicetableview.h"
#include "codetables.h"
#include "platform/errors.h"
#include "platform/numtext.h"
#include "scriptedprompts.h"
#include "platform/shorttext.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

using namespace qm;
using qmtest::CodeTables;

namespace {

using qmtest::nullMark;
QVariant cell(const QString &s) { return qmtest::nullable(s); }
QString shown(const QVariant &v) { return qmtest::markNull(v); }

void fillTaxCodes(CodeTables &db)
{
    db.addTaxCode(QStringLiteral("1010101"), QStringLiteral("稻谷"), QStringLiteral("谷物"));
    db.addTaxCode(QStringLiteral("3040101"), QStringLiteral("服务"), QStringLiteral("服务"), QString(QLatin1String("")));
}

} // namespace

class TestCodeEntry : public QObject {
    Q_OBJECT
private slots:
    void display()
    {
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemAmount, 12.5);
        t.setValue(0, ItemDiscount, QStringLiteral("5"));
        t.setValue(0, ItemRate, 0.13);
        QCOMPARE(t.displayText(0, ItemAmount), QStringLiteral("12.50"));
        QCOMPARE(t.displayText(0, ItemDiscount), QStringLiteral("5.00"));
        QCOMPARE(t.value(0, ItemRate), QVariant(QStringLiteral("0.13"))); // numbers in text items become text
        t.setValue(0, ItemAmount, -3.0);
        QCOMPARE(t.index(0, ItemAmount).data().toString(), QStringLiteral("-3.00"));
        t.setValue(0, ItemAmount, 1.23456);
        QCOMPARE(t.value(0, ItemAmount).toDouble(), 1.2346); // currency keeps 4 decimals
        t.setValue(0, ItemDiscount, QVariant());
        QCOMPARE(t.displayText(0, ItemDiscount), QString());

        setDecimalSeparator(QLatin1Char(','));
        t.setValue(0, ItemRate, 0.13);
        QCOMPARE(t.value(0, ItemRate).toString(), QStringLiteral("0,13"));
        setDecimalSeparator(QLatin1Char('.'));

        QCOMPARE(t.headerData(ItemPrice, Qt::Horizontal).toString(), QStringLiteral("单价(含税)"));
        t.setTaxInclusiveCaptions(false);
        QCOMPARE(t.headerData(ItemAmount, Qt::Horizontal).toString(), QStringLiteral("金额(不含税)"));
        QCOMPARE(t.headerData(ItemSeq, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(t.index(0, ItemAmount).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        for (int item = 0; item < InvoiceItemCount; ++item)
            QCOMPARE(bool(t.flags(t.index(0, item)) & Qt::ItemIsEditable), item == ItemCode);
        QVERIFY(!t.setData(t.index(0, ItemShortName), QStringLiteral("x")));
    }

    // Item 8 of a record, and items 9 and 10, select the highlights.
    void highlights_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("names"); // items 9 and 10
        QTest::addColumn<bool>("codeHighlighted");
        QTest::addColumn<bool>("namesHighlighted");
        QTest::newRow("null code") << nullMark << nullMark << true << true;
        QTest::newRow("blank code") << " \t" << "" << true << true;
        QTest::newRow("coded") << "1010101" << "稻谷" << false << false;
        QTest::newRow("ideographic space is a value") << QStringLiteral("\u3000") << QStringLiteral("\u3000") << false
                                                      << false;
    }
    void highlights()
    {
        QFETCH(QString, code);
        QFETCH(QString, names);
        QFETCH(bool, codeHighlighted);
        QFETCH(bool, namesHighlighted);
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemCode, cell(code));
        t.setValue(0, ItemShortName, cell(names));
        t.setValue(0, ItemCodeName, cell(names));
        QCOMPARE(t.highlight(0, ItemCode) == CellHighlight::NoCode, codeHighlighted);
        QCOMPARE(t.highlight(0, ItemShortName) == CellHighlight::UnknownCode, namesHighlighted);
        QCOMPARE(t.highlight(0, ItemCodeName) == CellHighlight::UnknownCode, namesHighlighted);
        QCOMPARE(t.highlight(0, ItemName), CellHighlight::None);
    }

    void highlightColoursOfTheStyles()
    {
        QCOMPARE(highlightColours(CellHighlight::NoCode).background, QColor(135, 206, 250));
        QCOMPARE(highlightColours(CellHighlight::UnknownCode).background, QColor(255, 128, 128));
        QCOMPARE(highlightColours(CellHighlight::UnknownCode).text, QColor(128, 0, 0));
    }

    void sortedDisplayKeepsRecordIndexes()
    {
        InvoiceTable t;
        QTableView view;
        InvoiceTableView tv(&view, &t);
        t.beginUpdate();
        t.setRecordCount(3);
        const int seq[] = {3, 1, 2};
        const char *names[] = {"丙", "甲", "乙"};
        for (int r = 0; r < 3; ++r) {
            t.setValue(r, ItemSeq, seq[r]);
            t.setValue(r, ItemName, QString::fromUtf8(names[r]));
            t.setValue(r, ItemAmount, double(10 - r));
        }
        t.endUpdate();
        QCOMPARE(tv.recordAt(view.model()->index(0, 0)), 1);
        QCOMPARE(tv.recordAt(view.model()->index(2, 0)), 0);
        view.horizontalHeader()->setSortIndicator(ItemAmount, Qt::AscendingOrder); // a header click
        QCOMPARE(tv.recordAt(view.model()->index(0, 0)), 2);
        QCOMPARE(t.value(0, ItemSeq).toInt(), 3);
        QCOMPARE(view.columnWidth(ItemSeq), 52);
        QCOMPARE(view.columnWidth(ItemShortName), 100);
        QVERIFY(!view.horizontalHeader()->sectionsMovable());
    }

    void clippedCellHint()
    {
        InvoiceTable t;
        QTableView view;
        InvoiceTableView tv(&view, &t);
        t.setRecordCount(1);
        t.setValue(0, ItemName, QStringLiteral("一个很长很长很长很长很长很长的商品名称"));
        t.setValue(0, ItemUnit, QStringLiteral("个"));
        view.setColumnWidth(ItemName, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto hintAt = [&](int item) {
            const QRect r = view.visualRect(tv.viewIndex(0, item));
            QHelpEvent help(QEvent::ToolTip, r.center(), view.viewport()->mapToGlobal(r.center()));
            QCoreApplication::sendEvent(view.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hintAt(ItemUnit), QString());
        QCOMPARE(hintAt(ItemName), t.value(0, ItemName).toString());
    }

    // One long name on many lines (the lines share its text): the best
    // fit and the hint take only its start, and the data stays whole.
    void longNameFitAndHint()
    {
        InvoiceTable t;
        QTableView view;
        InvoiceTableView tv(&view, &t);
        const QString name = QString(20000000, QChar(0x82F9)) + QStringLiteral("果");
        t.beginUpdate();
        t.setRecordCount(2000);
        for (int r = 0; r < 2000; ++r) {
            t.setValue(r, ItemSeq, r + 1);
            t.setValue(r, ItemName, name);
        }
        t.endUpdate();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        tv.fitAllColumns();
        const int width = view.columnWidth(ItemName);
        QVERIFY(width > 0);
        QVERIFY2(width <= view.fontMetrics().horizontalAdvance(QString(ShownTextChars + 1, QChar(0x82F9))) + 64,
                 qPrintable(QString::number(width)));
        QCOMPARE(t.value(1999, ItemName).toString().size(), name.size());
        view.setColumnWidth(ItemName, 40);
        const QRect r = view.visualRect(tv.viewIndex(0, ItemName));
        QHelpEvent help(QEvent::ToolTip, r.center(), view.viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(view.viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), cutText(name, HintTextChars));
        QCOMPARE(QToolTip::text().size(), HintTextChars + 1);
    }

    void codeEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("19 characters with zeros") << "1010101000000000000" << "谷物" << "稻谷" << "";
        QTest::newRow("blanks around") << "  1010101 " << "谷物" << "稻谷" << "";
        QTest::newRow("unknown, shown trimmed") << " 2020 " << "" << "" << "未找到该税收分类编码 \"2020\"！";
        QTest::newRow("zeros only") << "000" << "" << "" << "未找到该税收分类编码 \"000\"！";
        QTest::newRow("only on a row without rate") << "3040101" << "" << "" << "未找到该税收分类编码 \"3040101\"！";
        QTest::newRow("quote is just unknown") << "10'1" << "" << "" << "未找到该税收分类编码 \"10'1\"！";
        QTest::newRow("cleared") << nullMark << "" << "" << "";
        QTest::newRow("blanked") << "   " << "" << "" << "";
    }
    void codeEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shortName);
        QFETCH(QString, name);
        QFETCH(QString, message);
        CodeTables db;
        fillTaxCodes(db);
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemCode, QStringLiteral("9"));
        t.setValue(0, ItemShortName, QStringLiteral("旧简称"));
        t.setValue(0, ItemCodeName, QStringLiteral("旧名称"));
        int fits = 0;
        CodeEntry entry(&t, db.taxDb(), [&] { ++fits; });
        QObject::connect(&t, &InvoiceTable::recordChanged, [&](int r, int i) { entry.recordChanged(r, i); });

        QVERIFY(t.setData(t.index(0, ItemCode), cell(typed))); // the user's edit
        QCOMPARE(shown(t.value(0, ItemCode)), typed);          // kept as typed
        QCOMPARE(shown(t.value(0, ItemShortName)), shortName);
        QCOMPARE(shown(t.value(0, ItemCodeName)), name);
        QCOMPARE(p.transcript(), message.isEmpty() ? QStringList() : QStringList{QStringLiteral("plain: ") + message});
        QCOMPARE(fits, 1);
        if (typed == nullMark) {
            QCOMPARE(t.highlight(0, ItemCode), CellHighlight::NoCode);
            QCOMPARE(t.highlight(0, ItemShortName), CellHighlight::UnknownCode);
            QCOMPARE(t.highlight(0, ItemCodeName), CellHighlight::UnknownCode);
        }
    }

    void codeEntryErrorIsSwallowed()
    {
        CodeTables db;
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        qm::execSql(db.taxDb(), QStringLiteral("drop table ssflbm"));
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemShortName, QStringLiteral("旧简称"));
        int fits = 0;
        CodeEntry entry(&t, db.taxDb(), [&] { ++fits; });
        t.setValue(0, ItemCode, QStringLiteral("1010101"));
        entry.recordChanged(0, ItemCode);
        QCOMPARE(t.value(0, ItemShortName).toString(), QStringLiteral("旧简称"));
        QVERIFY(t.value(0, ItemCodeName).isNull());
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(fits, 1);
        entry.recordChanged(0, ItemShortName); // not the code: nothing at all
        QCOMPARE(fits, 1);
    }

    // Typing into the shown table: Enter opens the editor, Enter stores.
    void editInTheView()
    {
        CodeTables db;
        fillTaxCodes(db);
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        InvoiceTable t;
        QTableView view;
        InvoiceTableView tv(&view, &t);
        CodeEntry entry(&t, db.taxDb(), [&] { tv.fitColumns({ItemShortName, ItemCodeName}); });
        QObject::connect(&t, &InvoiceTable::recordChanged, [&](int r, int i) { entry.recordChanged(r, i); });
        t.beginUpdate();
        t.setRecordCount(2);
        t.setValue(0, ItemSeq, 2);
        t.setValue(1, ItemSeq, 1);
        t.endUpdate();
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        view.setCurrentIndex(tv.viewIndex(0, ItemCode));
        QTest::keyClick(&view, Qt::Key_Return);
        auto *editor = view.findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("1010101000000000000"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(t.value(0, ItemCode).toString(), QStringLiteral("1010101000000000000"));
        QCOMPARE(t.value(0, ItemCodeName).toString(), QStringLiteral("稻谷"));
        QVERIFY(t.value(1, ItemCodeName).isNull());
        QVERIFY(p.shown.isEmpty());
    }

    void autoAssign()
    {
        CodeTables db;
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addTaxCode(QStringLiteral("102"), QStringLiteral("礼盒类"), QStringLiteral("礼盒"));
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("101"));
        db.addGoods(QStringLiteral("红富士苹果"), QStringLiteral("0.13"), QStringLiteral("102"));
        db.addGoods(QStringLiteral("O'Neil"), QStringLiteral("0.13"), QStringLiteral("101"));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        InvoiceTable t;
        // name | code | names before -> code | short name | name after
        const QStringList rows = {
            "红富士苹果礼盒|<null>|<null>", "苹果|  |旧", "苹果|999|旧", "<null>|<null>|<null>",
            "   |<null>|<null>",            "香蕉|<null>|旧", " O'Neil |<null>|<null>",
        };
        const QStringList after = {
            "102|礼盒|礼盒类", "101|苹果|苹果类", "999|旧|旧", "<null>|<null>|<null>",
            "<null>|<null>|<null>", "<null>|旧|旧", "101|苹果|苹果类",
        };
        t.setRecordCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList f = rows[r].split(QLatin1Char('|'));
            t.setValue(r, ItemName, cell(f[0]));
            t.setValue(r, ItemCode, cell(f[1]));
            t.setValue(r, ItemShortName, cell(f[2]));
            t.setValue(r, ItemCodeName, cell(f[2]));
        }
        QSignalSpy changed(&t, &InvoiceTable::recordChanged);
        QSignalSpy resets(&t, &QAbstractItemModel::modelReset);
        QStringList calls;
        const int n = AutoAssignCodes(t, db.libraryDb(), db.dir(),
                                      {[&] { calls << QStringLiteral("show"); }, [&] { calls << QStringLiteral("fit"); }});
        QCOMPARE(n, 3);
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(shown(t.value(r, ItemCode)) + QLatin1Char('|') + shown(t.value(r, ItemShortName)) +
                         QLatin1Char('|') + shown(t.value(r, ItemCodeName)),
                     after[r]);
        QCOMPARE(p.transcript(), QStringList{QStringLiteral("question: 根据自定义商品库自动赋值税收分类编码？")});
        QCOMPARE(calls, (QStringList{QStringLiteral("show"), QStringLiteral("fit")}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(resets.count(), 1); // one repaint at the end
    }

    void autoAssignDeclinedOrEmpty()
    {
        CodeTables db;
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("101"));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemName, QStringLiteral("苹果"));
        p.answers << Answer::No;
        QCOMPARE(AutoAssignCodes(t, db.libraryDb(), db.dir()), 0);
        QVERIFY(t.value(0, ItemCode).isNull());

        // An empty table, even with a broken goods library, shows nothing more.
        db.exec(QStringLiteral("drop table qyspbm"));
        InvoiceTable empty;
        p.clear();
        p.answers << Answer::Yes;
        QCOMPARE(AutoAssignCodes(empty, db.libraryDb(), db.dir()), 0);
        QCOMPARE(p.shown.size(), 1);
    }

    void autoAssignFailureEndsTheBatch()
    {
        CodeTables db;
        db.exec(QStringLiteral("drop table qyspbm"));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        InvoiceTable t;
        t.setRecordCount(1);
        t.setValue(0, ItemName, QStringLiteral("苹果"));
        int fits = 0;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 AutoAssignCodes(t, db.libraryDb(), db.dir(), {{}, [&] { ++fits; }}));
        QVERIFY(!t.isUpdating());
        QCOMPARE(fits, 1);
    }
};

QTEST_MAIN(TestCodeEntry)
#include "tst_codeentry.moc"

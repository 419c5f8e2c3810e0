// The invoice-line table and the buyer fields inside the main window.

#include "app/busy.h"
#include "app/database.h"
#include "app/invoicetable.h"
#include "gui/dialogprompts.h"
#include "gui/mainform.h"
#include "mainformfixture.h"
#include "gui/typinglimit.h"
#include "mainformparts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace qm;

namespace {

// Replaces the invoice table's records with one per name and numbers ItemSeq from 1. {"大米","钢板"}
// gives two records with sequence 1 and 2. All writes fall between beginUpdate and endUpdate.
void fillLines(TmainForm *f, const QStringList &names)
{
    InvoiceTable *t = f->invoiceTable();
    t->beginUpdate();
    // The count is set first, so every record the loop writes, 0 to size-1, exists.
    t->setRecordCount(names.size());
    for (int r = 0; r < names.size(); ++r) {
        t->setValue(r, ItemSeq, r + 1);
        t->setValue(r, ItemName, names[r]);
    }
    t->endUpdate();
}

// Asks the window's content-style callback for a cell's style through its out parameter. It starts
// at nullptr, so a cell given no style compares equal to nullptr.
const CellStyle *styleOf(TmainForm *f, int record, int item)
{
    const CellStyle *style = nullptr;
    f->cxGrid1TableView1StylesGetContentStyle(record, item, style);
    return style;
}

// Real message boxes, each closed by the "user" shortly after it opened:
// a box takes the focus from the window as it does on the screen.
class ClosingPrompts : public DialogPrompts {
public:
    // Every message text in the order shown, so a test can count the boxes without reading the
    // screen.
    QStringList texts;
    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
    {
        texts << text;
        // Scheduled before the base call shows the box. When the timer fires, the active modal
        // widget is closed, and nothing happens if there is none.
        QTimer::singleShot(50, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        // The answer is whatever the base class returns for a box closed this way.
        return DialogPrompts::message(kind, text, buttons, caption);
    }
};

// Shows and activates the window, then waits for the windowing system to report it active. It
// returns false on timeout so callers can QVERIFY it, since focus checks mean nothing in an
// inactive window.
bool showActive(TmainForm *f)
{
    f->show();
    f->activateWindow();
    return QTest::qWaitForWindowActive(f);
}

} // namespace

class TestMainFormTable : public QObject {
    Q_OBJECT
private slots:
    // Edits the code column through the view's own model, the proxy, so the same path as a typed
    // edit runs. A known code fills the code name and clears both warning styles. An unknown code
    // gives one plain message, leaves the short name empty and marks it with UnknownCodeStyle. An
    // empty code brings NoCodeStyle back without a message.
    void codeEntryInTheWindow()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        fillLines(f, {QStringLiteral("大米"), QStringLiteral("钢板")});
        QCOMPARE(styleOf(f, 0, ItemCode), &parts(f).NoCodeStyle);
        QCOMPARE(styleOf(f, 0, ItemCodeName), &parts(f).UnknownCodeStyle);
        QCOMPARE(styleOf(f, 0, ItemName), nullptr);

        QAbstractItemModel *m = parts(f).cxGrid1TableView1->model();
        // Table coordinates go through invoiceProxy's mapFromSource, because the view's model is
        // the proxy, not the table.
        const auto cell = [&](int record, int item) {
            return f->invoiceProxy()->mapFromSource(f->invoiceTable()->index(record, item));
        };
        QVERIFY(m->setData(cell(0, ItemCode), QStringLiteral("1010101000000000000")));
        QCOMPARE(f->invoiceTable()->value(0, ItemCodeName).toString(), QStringLiteral("谷物"));
        QCOMPARE(f->invoiceTable()->value(0, ItemCode).toString(), QStringLiteral("1010101000000000000"));
        QCOMPARE(styleOf(f, 0, ItemCode), nullptr);
        QCOMPARE(styleOf(f, 0, ItemShortName), nullptr);

        // The blanks around 7777 are gone from the message, so the code is trimmed before the
        // lookup.
        QVERIFY(m->setData(cell(1, ItemCode), QStringLiteral(" 7777 ")));
        QCOMPARE(fx.prompts.transcript(), QStringList{QStringLiteral("plain: 未找到该税收分类编码 \"7777\"！")});
        QCOMPARE(f->invoiceTable()->value(1, ItemShortName).toString(), QString());
        QCOMPARE(styleOf(f, 1, ItemShortName), &parts(f).UnknownCodeStyle);

        QVERIFY(m->setData(cell(0, ItemCode), QString()));
        QCOMPARE(f->invoiceTable()->value(0, ItemCodeName).toString(), QString());
        QCOMPARE(styleOf(f, 0, ItemCode), &parts(f).NoCodeStyle);
        // Still one message: clearing a code raises none.
        QCOMPARE(fx.prompts.shown.size(), 1);
        // Editing starts on a click on the selected cell, the edit key or any typed key; a
        // double-click is not among the triggers.
        QCOMPARE(parts(f).cxGrid1TableView1->editTriggers(),
                 QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
    }

    // After the unknown-code message the keys go to the table again, not to
    // the first button of the window.
    void focusReturnsToTheTableAfterTheMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("known");
        QTest::newRow("unknown code") << "7777" << false;
        QTest::newRow("known code") << "1010101" << true;
    }
    // Return opens the editor on the code cell, the code is typed, and a second Return commits it.
    // For an unknown code a real box appears and ClosingPrompts closes it. Afterwards the window
    // is active again, the focus is on the view at the same cell, and it is not on Btn_import.
    void focusReturnsToTheTableAfterTheMessage()
    {
        QFETCH(QString, code);
        QFETCH(bool, known);
        MainFormFixture fx;
        ClosingPrompts boxes;
        TmainForm *f = fx.create();
        fillLines(f, {QStringLiteral("大米")});
        QVERIFY(showActive(f));
        // Messages now go to real boxes. The setPrompts call at the end puts the fixture's
        // recording prompts back for the next test.
        ScopedPrompts real(&boxes);
        QTableView *view = parts(f).cxGrid1TableView1;
        const QModelIndex cell = f->invoiceProxy()->mapFromSource(f->invoiceTable()->index(0, ItemCode));
        // Focus first, then the current cell, so the Return key lands on the code cell of the
        // view.
        view->setFocus();
        view->setCurrentIndex(cell);
        QTest::keyClick(view, Qt::Key_Return);
        auto *editor = view->findChild<QLineEdit *>();
        QVERIFY(editor);
        // QTRY, because the editor gets the focus through the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QTest::keyClicks(editor, code);
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit, and any box it raises, also run through the event loop, so this waits for
        // the value.
        QTRY_COMPARE(f->invoiceTable()->value(0, ItemCode).toString(), code);
        QCOMPARE(boxes.texts.size(), known ? 0 : 1);
        // The window manager hands the activation back once the box is gone.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The window is activated again and waited for, so the focus check sees the window as it
        // would be in use.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex(), cell);
        QVERIFY(!parts(f).Btn_import->hasFocus());
        setPrompts(&fx.prompts);
    }

    void autoAssignButton()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        execSql(libraryDb(), QStringLiteral("insert into qyspbm(MC,SL,SSFLBM) values(?,?,?)"),
                {QStringLiteral("大米"), QStringLiteral("0.09"), QStringLiteral("1010101")});
        fillLines(f, {QStringLiteral("东北大米"), QStringLiteral("钢板")});
        // Tab 2 is chosen so the switch back to tab 0 can be seen.
        parts(f).cxGrid1->setCurrentIndex(2);

        // A detached tax-code database is attached again first.
        execSql(libraryDb(), QStringLiteral("detach database data"));
        fx.prompts.answers << Answer::Yes;
        QTest::mouseClick(parts(f).btn_ZDFM, Qt::LeftButton);
        QCOMPARE(fx.prompts.transcript(), QStringList{QStringLiteral("question: 根据自定义商品库自动赋值税收分类编码？")});
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 0);
        QCOMPARE(f->invoiceTable()->value(0, ItemCode).toString(), QStringLiteral("1010101"));
        QCOMPARE(f->invoiceTable()->value(0, ItemShortName).toString(), QStringLiteral("谷物"));
        QVERIFY(f->invoiceTable()->value(1, ItemCode).isNull());

        // While an import runs the button does nothing: no question, no codes.
        f->invoiceTable()->setValue(0, ItemCode, QVariant());
        fx.prompts.clear();
        {
            // The busy state ends at the closing brace, before the next part of the test.
            BusyGuard busy;
            QTest::mouseClick(parts(f).btn_ZDFM, Qt::LeftButton);
        }
        QVERIFY(fx.prompts.shown.isEmpty());
        QVERIFY(f->invoiceTable()->value(0, ItemCode).isNull());

        // Attached now: no second attach (which would fail), and No changes nothing.
        fx.prompts.clear();
        f->invoiceTable()->setValue(0, ItemCode, QVariant());
        fx.prompts.answers << Answer::No;
        QTest::mouseClick(parts(f).btn_ZDFM, Qt::LeftButton);
        QCOMPARE(fx.prompts.transcript(), QStringList{QStringLiteral("question: 根据自定义商品库自动赋值税收分类编码？")});
        QVERIFY(f->invoiceTable()->value(0, ItemCode).isNull());
    }

    // Customers are inserted through a first window, which is then destroyed, so the second window
    // loads them when it is created. The expected DataLst order is the code-point order of these
    // names. Typing 甲 lists the two names containing it. Down enters the list, and Return takes
    // the first name, fills the buyer fields, hides the list and gives the focus back to the name
    // box.
    void buyerInTheWindow()
    {
        MainFormFixture fx;
        {
            TmainForm *first = fx.create();
            Q_UNUSED(first);
            // Each row is "name|tax number". An empty tax number is bound as a null string, so SH
            // is stored as NULL, not as empty text.
            for (const char *row : {"北京甲公司|110", "上海甲公司|", "北京乙公司|330"}) {
                const QStringList f = QString::fromUtf8(row).split(QLatin1Char('|'));
                execSql(libraryDb(), QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                        {f[0], f[1].isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f[1]),
                         QStringLiteral("地址"), QStringLiteral("账号")});
            }
            // Destroyed after the inserts so the next create reads the customers at construction.
            fx.destroy();
        }
        TmainForm *f = fx.create();
        QCOMPARE(parts(f).DataLst, (QStringList{"上海甲公司", "北京乙公司", "北京甲公司"}));
        QVERIFY(showActive(f));
        QCOMPARE(qm::typingLimit(parts(f).Edit_GFSH), 25);

        parts(f).Edit_GFMC->setFocus();
        QTRY_VERIFY(parts(f).Edit_GFMC->hasFocus());
        // The character is sent as event text with no key code, since 甲 has no Qt key of its own.
        QTest::sendKeyEvent(QTest::Press, parts(f).Edit_GFMC, Qt::Key_unknown, QStringLiteral("甲"), Qt::NoModifier);
        QCOMPARE(parts(f).Edit_GFMC->currentText(), QStringLiteral("甲"));
        QVERIFY(parts(f).lbSerach->isVisible());
        // Two of the three names contain 甲: 上海甲公司 and 北京甲公司.
        QCOMPARE(parts(f).lbSerach->count(), 2);
        QTest::keyClick(parts(f).Edit_GFMC, Qt::Key_Down);
        QVERIFY(parts(f).lbSerach->hasFocus());
        // Return takes the first listed name, 上海甲公司, whose tax number is NULL and shows as empty
        // text.
        QTest::keyClick(parts(f).lbSerach, Qt::Key_Return);
        QCOMPARE(parts(f).Edit_GFMC->currentText(), QStringLiteral("上海甲公司"));
        QCOMPARE(parts(f).Edit_GFSH->text(), QString()); // null tax number
        QCOMPARE(parts(f).Edit_GFDZDH->text(), QStringLiteral("地址"));
        QVERIFY(!parts(f).lbSerach->isVisible());
        QVERIFY(parts(f).Edit_GFMC->hasFocus());

        // Return in each buyer box moves the focus to the next one: name, tax number, address.
        QTest::keyClick(parts(f).Edit_GFMC, Qt::Key_Return);
        QVERIFY(parts(f).Edit_GFSH->hasFocus());
        QTest::keyClick(parts(f).Edit_GFSH, Qt::Key_Return);
        QVERIFY(parts(f).Edit_GFDZDH->hasFocus());

        // The name box's button lists every customer.
        QTest::keyClick(parts(f).Edit_GFMC, Qt::Key_F4);
        QCOMPARE(parts(f).lbSerach->count(), 3);

        // A new buyer is saved without a question and offered at once.
        parts(f).Edit_GFMC->setEditText(QStringLiteral("广州丙公司 "));
        parts(f).Edit_GFSH->setText(QStringLiteral("440"));
        // The log is cleared so the empty check below proves that saving asked no question.
        fx.prompts.clear();
        f->SaveKhxx();
        QVERIFY(fx.prompts.shown.isEmpty());
        QCOMPARE(parts(f).DataLst.last(), QStringLiteral("广州丙公司"));
        QSqlQuery q = execSql(libraryDb(), QStringLiteral("select SH from khxx where MC=?"),
                              {QStringLiteral("广州丙公司")});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("440"));
    }
};

// QTEST_MAIN creates a QApplication, which every widget in these tests needs.
QTEST_MAIN(TestMainFormTable)
#include "tst_mainform_table.moc"

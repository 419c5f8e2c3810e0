// Buyer boxes, customer search list, the customer-name list and saving the
// buyer into the customer library.

#include "gui/buyerpanel.h"
#include "app/database.h"
#include "codetables.h"
#include "scriptedprompts.h"
#include "gui/typinglimit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QtTest>

using namespace qm;
using qmtest::CodeTables;

namespace {

QStringList dumpCustomers(const QSqlDatabase &db)
{
    QStringList rows;
    QSqlQuery q = execSql(db, QStringLiteral("select MC,SH,DZDH,YHZH from khxx order by ID"));
    while (q.next()) {
        QStringList f;
        for (int i = 0; i < 4; ++i)
            f << qmtest::markNull(q.value(i));
        rows << f.join(QLatin1Char('|'));
    }
    return rows;
}

// The buyer group as the main window lays it out, in tab order.
struct BuyerForm {
    QWidget window;
    QComboBox *name = new QComboBox(&window);
    QLineEdit *taxNumber = new QLineEdit(&window);
    QLineEdit *address = new QLineEdit(&window);
    QLineEdit *bank = new QLineEdit(&window);
    QListWidget *list = new QListWidget(&window);
    QStringList dataLst;
    BuyerPanel fields;

    explicit BuyerForm(const QSqlDatabase &db)
        : fields(name, taxNumber, address, bank, list, db, &dataLst)
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{name, taxNumber, address, bank, list})
            layout->addWidget(w);
        FillData(db, dataLst);
        fields.connectWidgets();
    }
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QStringList listed() const
    {
        if (list->isHidden())
            return {QStringLiteral("(hidden)")};
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

const QStringList customers = {"北京甲公司|110|北京路1号|工行1", "上海甲公司|<null>|上海路2号|建行2",
                               "北京乙公司|330|北京路3号|农行3", "ABC Ltd|440|||", "O'Brien|550|Dublin|Bank"};

} // namespace

class TestBuyer : public QObject {
    Q_OBJECT
private slots:
    void fillDataOrder()
    {
        CodeTables db;
        db.addCustomerRows(customers);
        db.addCustomer(QVariant(), QStringLiteral("1"), QVariant(), QVariant());
        QStringList list{QStringLiteral("old")};
        FillData(db.libraryDb(), list);
        QCOMPARE(list, (QStringList{"", "ABC Ltd", "O'Brien", "上海甲公司", "北京乙公司", "北京甲公司"}));
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("北京") << "北京" << QStringList{"北京乙公司", "北京甲公司"};
        QTest::newRow("甲") << "甲" << QStringList{"上海甲公司", "北京甲公司"};
        QTest::newRow("found nowhere") << "广州" << QStringList{"(hidden)"};
        QTest::newRow("emptied") << "" << QStringList{"(hidden)"};
        QTest::newRow("case-sensitive") << "abc" << QStringList{"(hidden)"};
        QTest::newRow("exact case") << "ABC" << QStringList{"ABC Ltd"};
        QTest::newRow("leading blank kept") << " 北京" << QStringList{"(hidden)"};
        QTest::newRow("inner blank") << "C L" << QStringList{"ABC Ltd"};
    }
    void filtering()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        CodeTables db;
        db.addCustomerRows(customers);
        BuyerForm form(db.libraryDb());
        form.name->setEditText(QStringLiteral("北"));
        form.name->setEditText(typed);
        QCOMPARE(form.listed(), listed);
    }

    void dropDown()
    {
        CodeTables db;
        {
            BuyerForm empty(db.libraryDb());
            empty.fields.initPopup();
            QVERIFY(empty.list->isHidden());
        }
        db.addCustomerRows(customers);
        BuyerForm form(db.libraryDb());
        QVERIFY(form.showActive());
        // The name box's button opens the search list with every name.
        QStyleOptionComboBox opt;
        opt.initFrom(form.name);
        opt.editable = true;
        const QRect arrow = form.name->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow,
                                                               form.name);
        QTest::mouseClick(form.name, Qt::LeftButton, {}, arrow.center());
        QCOMPARE(form.listed(), form.dataLst);
        QCOMPARE(form.list->count(), 5);
    }

    void limits()
    {
        CodeTables db;
        BuyerForm form(db.libraryDb());
        QCOMPARE(qm::typingLimit(form.taxNumber), 25);
        QCOMPARE(qm::typingLimit(form.address), 100);
        QCOMPARE(qm::typingLimit(form.bank), 100);
    }

    void keys()
    {
        CodeTables db;
        db.addCustomerRows(customers);
        BuyerForm form(db.libraryDb());
        QVERIFY(form.showActive());
        form.name->setFocus();
        QTRY_VERIFY(form.name->hasFocus());

        // Enter moves on without looking the known name up.
        form.name->setEditText(QStringLiteral("北京甲公司"));
        QVERIFY(!form.list->isHidden());
        QTest::keyClick(form.name, Qt::Key_Return);
        QVERIFY(form.list->isHidden());
        QVERIFY(form.taxNumber->hasFocus());
        QCOMPARE(form.taxNumber->text(), QString());
        // Enter in the other boxes moves on too.
        QTest::keyClick(form.taxNumber, Qt::Key_Return);
        QVERIFY(form.address->hasFocus());
        QTest::keyClick(form.address, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(form.bank->hasFocus());

        // Down enters the list on its first entry; Enter chooses it.
        form.name->setFocus();
        QTRY_VERIFY(form.name->hasFocus());
        form.name->setEditText(QStringLiteral("北京"));
        QTest::keyClick(form.name, Qt::Key_Down);
        QVERIFY(form.list->hasFocus());
        QCOMPARE(form.list->currentRow(), 0);
        QTest::keyClick(form.list, Qt::Key_Down);
        QCOMPARE(form.list->currentRow(), 1);
        QTest::keyClick(form.list, Qt::Key_Up);
        QCOMPARE(form.list->currentRow(), 0);
        // Up on the first entry goes back to the name box; the list stays.
        QTest::keyClick(form.list, Qt::Key_Up);
        QVERIFY(form.name->hasFocus());
        QVERIFY(!form.list->isHidden());
        QVERIFY(form.list->selectedItems().isEmpty());

        QTest::keyClick(form.name, Qt::Key_Down);
        QTest::keyClick(form.list, Qt::Key_Return);
        QCOMPARE(form.name->currentText(), QStringLiteral("北京乙公司"));
        QCOMPARE(form.taxNumber->text(), QStringLiteral("330"));
        QCOMPARE(form.address->text(), QStringLiteral("北京路3号"));
        QCOMPARE(form.bank->text(), QStringLiteral("农行3"));
        QVERIFY(form.list->isHidden());
        QVERIFY(form.name->hasFocus());

        // Leaving the name box hides the list, unless for the list itself.
        form.name->setEditText(QStringLiteral("公司"));
        form.bank->setFocus();
        QTRY_VERIFY(form.list->isHidden());
    }

    void choosing_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("boxes"); // tax number, address, bank after
        QTest::newRow("null tax number empties its box") << "上海甲公司" << QStringList{"", "上海路2号", "建行2"};
        QTest::newRow("quote in the name") << "O'Brien" << QStringList{"550", "Dublin", "Bank"};
        QTest::newRow("not in the library") << "南京丙公司" << QStringList{"旧税号", "旧地址", "旧账号"};
        QTest::newRow("first of two rows") << "北京甲公司" << QStringList{"110", "北京路1号", "工行1"};
    }
    void choosing()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, boxes);
        CodeTables db;
        db.addCustomerRows(customers);
        db.addCustomer(QStringLiteral("北京甲公司"), QStringLiteral("999"), QStringLiteral("别处"), QStringLiteral("别行"));
        BuyerForm form(db.libraryDb());
        form.dataLst << QStringLiteral("南京丙公司");
        QVERIFY(form.showActive());
        form.taxNumber->setText(QStringLiteral("旧税号"));
        form.address->setText(QStringLiteral("旧地址"));
        form.bank->setText(QStringLiteral("旧账号"));
        form.fields.initPopup();
        const QList<QListWidgetItem *> items = form.list->findItems(chosen, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        // A double click on the entry chooses it.
        const QRect r = form.list->visualItemRect(items.first());
        QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(form.list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(form.name->currentText(), chosen);
        QCOMPARE((QStringList{form.taxNumber->text(), form.address->text(), form.bank->text()}), boxes);
        QVERIFY(form.list->isHidden());
    }

    void chooseWithoutSelection()
    {
        CodeTables db;
        db.addCustomerRows(customers);
        BuyerForm form(db.libraryDb());
        form.name->setEditText(QStringLiteral("北京"));
        form.fields.chooseSelected();
        QCOMPARE(form.name->currentText(), QStringLiteral("北京"));
        QVERIFY(!form.list->isHidden());
    }

    void setTextsDoesNotSearch()
    {
        CodeTables db;
        db.addCustomerRows(customers);
        BuyerForm form(db.libraryDb());
        form.fields.setTexts({QStringLiteral("北京甲公司"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        QVERIFY(form.list->isHidden());
        QCOMPARE(form.fields.texts().bank, QStringLiteral("3"));
    }

    void saveKhxx_data()
    {
        QTest::addColumn<QStringList>("library");  // rows before
        QTest::addColumn<QStringList>("buyer");    // the four boxes
        QTest::addColumn<QList<int>>("answers");   // Answer values, in order
        QTest::addColumn<QStringList>("after");    // rows after
        QTest::addColumn<QStringList>("asked");    // transcript
        QTest::addColumn<QString>("appended");     // last DataLst entry afterwards

        const QString question = QStringLiteral("question: 甲公司\r\n\r\n该客户的信息跟以前保存的内容有变化！请问是否保存更新？");
        const int yes = int(Answer::Yes), no = int(Answer::No);
        QTest::newRow("new buyer, trimmed, no question")
            << QStringList{} << QStringList{" 甲公司 ", " 110 ", "地址 ", "\t账号"} << QList<int>{}
            << QStringList{"甲公司|110|地址|账号"} << QStringList{} << "甲公司";
        QTest::newRow("unchanged")
            << QStringList{"甲公司|110|地址|账号"} << QStringList{"甲公司", "110", "地址", "账号"} << QList<int>{}
            << QStringList{"甲公司|110|地址|账号"} << QStringList{} << "甲公司";
        QTest::newRow("tax number changed, Yes updates every row")
            << QStringList{"甲公司|110|地址|账号", "乙|1|2|3", "甲公司|111|x|y"}
            << QStringList{"甲公司", "120", "地址", "账号"} << QList<int>{yes}
            << QStringList{"甲公司|120|地址|账号", "乙|1|2|3", "甲公司|120|地址|账号"} << QStringList{question} << "甲公司";
        QTest::newRow("tax number changed, No keeps the row")
            << QStringList{"甲公司|110|地址|账号"} << QStringList{"甲公司", "120", "地址", "账号"} << QList<int>{no}
            << QStringList{"甲公司|110|地址|账号"} << QStringList{question} << "甲公司";
        QTest::newRow("null address is never a change")
            << QStringList{"甲公司|110|<null>|账号"} << QStringList{"甲公司", "110", "新地址", "账号"} << QList<int>{}
            << QStringList{"甲公司|110|<null>|账号"} << QStringList{} << "甲公司";
        QTest::newRow("null address, empty box")
            << QStringList{"甲公司|110|<null>|账号"} << QStringList{"甲公司", "110", "", "账号"} << QList<int>{}
            << QStringList{"甲公司|110|<null>|账号"} << QStringList{} << "甲公司";
        QTest::newRow("known without case, stored in another case")
            << QStringList{"abc ltd|1|2|3"} << QStringList{"ABC Ltd", "9", "9", "9"} << QList<int>{}
            << QStringList{"abc ltd|1|2|3"} << QStringList{} << "abc ltd";
        QTest::newRow("empty name saves nothing")
            << QStringList{} << QStringList{"  ", "1", "2", "3"} << QList<int>{} << QStringList{} << QStringList{} << "";
        QTest::newRow("quote in the name is saved")
            << QStringList{} << QStringList{"O'Brien's", "1", "it's", "3"} << QList<int>{}
            << QStringList{"O'Brien's|1|it's|3"} << QStringList{} << "O'Brien's";
        QTest::newRow("known name with a quote, changed")
            << QStringList{"O'Brien|1|2|3"} << QStringList{"O'Brien", "1", "2", "4"} << QList<int>{yes}
            << QStringList{"O'Brien|1|2|4"}
            << QStringList{QStringLiteral("question: O'Brien\r\n\r\n该客户的信息跟以前保存的内容有变化！请问是否保存更新？")}
            << "O'Brien";
    }
    void saveKhxx()
    {
        QFETCH(QStringList, library);
        QFETCH(QStringList, buyer);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, after);
        QFETCH(QStringList, asked);
        QFETCH(QString, appended);
        CodeTables db;
        db.addCustomerRows(library);
        QStringList dataLst;
        FillData(db.libraryDb(), dataLst);
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        for (int a : answers)
            p.answers << Answer(a);
        SaveKhxx(db.libraryDb(), &dataLst, {buyer[0], buyer[1], buyer[2], buyer[3]});
        QCOMPARE(dumpCustomers(db.libraryDb()), after);
        QCOMPARE(p.transcript(), asked);
        QCOMPARE(dataLst.isEmpty() ? QString() : dataLst.last(), appended);
        QCOMPARE(p.unexpectedQuestions, 0);
    }

    // The list alone decides: a name missing from it is inserted again.
    void listDecidesInsert()
    {
        CodeTables db;
        db.addCustomerRows({"甲公司|1|2|3"});
        QStringList empty;
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        SaveKhxx(db.libraryDb(), &empty, {QStringLiteral("甲公司"), QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3")});
        QCOMPARE(dumpCustomers(db.libraryDb()).size(), 2);
        SaveKhxx(db.libraryDb(), nullptr, {QStringLiteral("乙公司"), {}, {}, {}});
        QCOMPARE(dumpCustomers(db.libraryDb()).last(), QStringLiteral("乙公司|||"));
        QVERIFY(p.shown.isEmpty());
    }

    void savedBuyerIsOfferedAtOnce()
    {
        CodeTables db;
        BuyerForm form(db.libraryDb());
        form.fields.setTexts({QStringLiteral(" 新客户 "), QStringLiteral("1"), QString(), QString()});
        form.fields.save();
        form.name->setEditText(QStringLiteral("新"));
        QCOMPARE(form.listed(), QStringList{QStringLiteral("新客户")});
    }
};

QTEST_MAIN(TestBuyer)
#include "tst_buyer.moc"

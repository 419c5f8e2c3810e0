#include "gui/librarytabs.h"
#include "gui/readonlyview.h"
#include "codelibsfixture.h"
#include "platform/errors.h"
#include "scriptedprompts.h"

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

using namespace qm;

namespace {

QStringList column(const QTableView &view, int item)
{
    QStringList out;
    for (int r = 0; r < view.model()->rowCount(); ++r)
        out << view.model()->index(r, item).data().toString();
    return out;
}

QStringList captions(const QTableView &view)
{
    QStringList out;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        out << view.model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

void selectRows(QTableView &view, const QList<int> &rows)
{
    view.clearSelection();
    for (int r : rows)
        view.selectionModel()->select(view.model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestLibraryTabs : public QObject {
    Q_OBJECT
private slots:
    void goodsTab()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("1030101", "谷物名", "谷物", "0.09");
        fx.addTaxCode("109", "饮料名", "饮料", "0.13");
        fx.addGoods("大米", "1030101", "9", "0.09", "谷物");
        fx.addGoods("可乐", "109", "10", "0.13", "饮料");
        fx.addGoods("无码商品", "999999", "1", "0.13");
        QTableView view;
        LoadGoodsTab(&view, fx.libraryDb());
        QCOMPARE(captions(view), QStringList({"序号", "自定义编码", "商品名称", "税收分类编码", "税收分类名称",
                                              "税收分类简称", "税率"}));
        // The entry whose code is missing from the tax-code table is not
        // shown; codes sort as text.
        QCOMPARE(column(view, 2), QStringList({"可乐", "大米"}));
        QCOMPARE(column(view, 1), QStringList({"10", "9"}));
        QCOMPARE(view.model()->index(0, 0).data().typeId(), QMetaType::Int);
        QCOMPARE(column(view, 0), QStringList({"1", "2"}));
        QCOMPARE(column(view, 5), QStringList({"饮料", "谷物"}));
        QCOMPARE(column(view, 6), QStringList({"0.13", "0.09"}));
        QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void headerClickSorts()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("101", "名", "简", "0.13");
        for (const char *bm : {"2", "10", "1"})
            fx.addGoods(QStringLiteral("品") + bm, "101", bm);
        fx.addCustomer("乙", "2");
        fx.addCustomer("甲", "1");
        QTableView goods;
        LoadGoodsTab(&goods, fx.libraryDb());
        goods.resize(600, 300);
        goods.show();
        QCOMPARE(column(goods, 1), QStringList({"1", "10", "2"}));
        // A click on the serial column's header sorts it as numbers.
        QHeaderView *header = goods.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        const Qt::SortOrder first = header->sortIndicatorOrder();
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(column(goods, 0), first == Qt::AscendingOrder ? QStringList({"1", "2", "3"}) : QStringList({"3", "2", "1"}));
        goods.sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(column(goods, 2), QStringList({"品2", "品10", "品1"}));
        // Deleting and the buyer pick take rows in the order shown.
        selectRows(goods, {0, 2});
        QCOMPARE(selectedRowsTopDown(&goods), QList<int>({0, 2}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        QVERIFY(DeleteLibraryEntries(LibraryKind::Goods, &goods, fx.libraryDb()));
        QCOMPARE(p.transcript(), QStringList({"question: 确定要删除选中的【品2】等2条自定义商品信息吗？"}));
        QCOMPARE(fx.rows("select MC from qyspbm"), QStringList({"品10"}));
        // A reload shows the library's own order again.
        LoadGoodsTab(&goods, fx.libraryDb());
        QCOMPARE(header->sortIndicatorSection(), -1);

        QTableView customers;
        LoadCustomerTab(&customers, fx.libraryDb());
        QVERIFY(customers.isSortingEnabled());
        customers.sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(column(customers, CustomerNameItem), QStringList({"甲", "乙"}));
        selectRows(customers, {0});
        p.answers << Answer::Yes;
        QCOMPARE(PickBuyerFromCustomerView(&customers)->name, QStringLiteral("甲"));
    }

    void goodsTabActivation()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("101", "名", "简", "0.13");
        QTableView view;
        // Nothing to show: every activation queries again.
        QVERIFY(loadGoodsTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(libraryRecordCount(&view), 0);
        fx.addGoods("甲", "101", "1");
        QVERIFY(loadGoodsTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(libraryRecordCount(&view), 1);
        // While the view has rows it is not queried again.
        fx.addGoods("乙", "101", "2");
        QVERIFY(!loadGoodsTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(column(view, 2), QStringList({"甲"}));
        // A failing query leaves the view as it was.
        fx.exec("detach database data");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, LoadGoodsTab(&view, fx.libraryDb()));
        QCOMPARE(column(view, 2), QStringList({"甲"}));
    }

    void customerTab()
    {
        test::CodeLibsFixture fx;
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        QTableView view;
        // Empty library: no columns at all, and no message.
        QVERIFY(loadCustomerTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(view.model()->columnCount(), 0);
        QVERIFY(p.shown.isEmpty());

        fx.addCustomer("甲公司", "91110", "地址1", "银行1", "a@b.c");
        fx.exec("insert into khxx(MC) values('乙公司')");
        QVERIFY(loadCustomerTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(captions(view), QStringList({"序号", "客户名称", "客户税号", "地址电话", "开户行账号", "邮件地址"}));
        QCOMPARE(column(view, 0), QStringList({"1", "2"}));
        QCOMPARE(column(view, 1), QStringList({"甲公司", "乙公司"}));
        QCOMPARE(view.model()->index(1, 2).data().toString(), QString()); // NULL shows empty
        // Rebuilt every time: a customer saved in between shows, numbering
        // starts at 1 again.
        fx.addCustomer("丙公司");
        QVERIFY(loadCustomerTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(column(view, 0), QStringList({"1", "2", "3"}));

        // A failing rebuild leaves no columns and says so.
        fx.exec("alter table khxx rename to khxx_old");
        QVERIFY(!loadCustomerTabOnActivation(&view, fx.libraryDb()));
        QCOMPARE(view.model()->columnCount(), 0);
        QCOMPARE(p.transcript(), QStringList({"plain: 未找到客户信息！！"}));
    }

    void deleteEntries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");    // library rows, in view order
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("left");
        const int goods = int(LibraryKind::Goods), customers = int(LibraryKind::Customers);
        QTest::newRow("three goods") << goods << QStringList{"a", "b", "c", "d"} << QList<int>{3, 1, 2}
                                     << "确定要删除选中的【b】等3条自定义商品信息吗？" << QStringList{"a"};
        QTest::newRow("goods apostrophe") << goods << QStringList{"O'Neil", "x"} << QList<int>{0}
                                          << "确定要删除选中的【O'Neil】等1条自定义商品信息吗？" << QStringList{"x"};
        QTest::newRow("two rows of one name") << customers << QStringList{"同名", "同名", "别名"} << QList<int>{0, 1}
                                              << "确定要删除选中的【同名】等2条客户信息吗？" << QStringList{"别名"};
        QTest::newRow("customer apostrophe") << customers << QStringList{"Tom's Shop", "Ann"} << QList<int>{0}
                                             << "确定要删除选中的【Tom's Shop】等1条客户信息吗？" << QStringList{"Ann"};
    }
    void deleteEntries()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, selected);
        QFETCH(QString, question);
        QFETCH(QStringList, left);
        test::CodeLibsFixture fx;
        fx.addTaxCode("101", "名", "简", "0.13");
        const bool goods = kind == int(LibraryKind::Goods);
        for (int i = 0; i < names.size(); ++i) {
            if (goods)
                fx.addGoods(names[i], "101", QString::number(i));
            else
                fx.addCustomer(names[i]);
        }
        QTableView view;
        if (goods)
            LoadGoodsTab(&view, fx.libraryDb());
        else
            LoadCustomerTab(&view, fx.libraryDb());
        selectRows(view, selected);

        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        QVERIFY(DeleteLibraryEntries(LibraryKind(kind), &view, fx.libraryDb()));
        QCOMPARE(p.transcript(), QStringList({"question: " + question}));
        QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(fx.rows(goods ? "select MC from qyspbm order by ID" : "select MC from khxx order by ID"), left);
    }

    void deleteAnsweredNo()
    {
        test::CodeLibsFixture fx;
        fx.addCustomer("甲");
        fx.addCustomer("乙");
        QTableView view;
        LoadCustomerTab(&view, fx.libraryDb());
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        // Nothing selected: not even a question.
        QVERIFY(!DeleteLibraryEntries(LibraryKind::Customers, &view, fx.libraryDb()));
        QVERIFY(p.shown.isEmpty());
        selectRows(view, {1});
        p.answers << Answer::No;
        QVERIFY(!DeleteLibraryEntries(LibraryKind::Customers, &view, fx.libraryDb()));
        QCOMPARE(fx.rows("select MC from khxx order by ID"), QStringList({"甲", "乙"}));
        QCOMPARE(selectedRowsTopDown(&view), QList<int>({1}));
    }

    void deleteFailingTwiceIsReported()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("101", "名", "简", "0.13");
        fx.addGoods("坏's", "101", "1");
        fx.addGoods("好", "101", "2");
        fx.exec("create trigger no_del before delete on qyspbm when old.MC like '坏%' "
                "begin select raise(abort, 'locked'); end");
        QTableView view;
        LoadGoodsTab(&view, fx.libraryDb());
        selectRows(view, {0, 1});
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        QVERIFY(DeleteLibraryEntries(LibraryKind::Goods, &view, fx.libraryDb()));
        QCOMPARE(p.transcript().value(1), QStringLiteral("plain: delete from qyspbm where MC='坏''s'"));
        // The other row is still deleted.
        QCOMPARE(fx.rows("select MC from qyspbm"), QStringList({"坏's"}));
    }

    void pickBuyer()
    {
        test::CodeLibsFixture fx;
        fx.addCustomer("甲公司", "91A", "地址A", "银行A", "a@x");
        fx.exec("insert into khxx(MC,YHZH,YJDZ) values('乙公司','银行B','b@x')");
        QTableView view;
        LoadCustomerTab(&view, fx.libraryDb());
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        QVERIFY(!PickBuyerFromCustomerView(&view)); // nothing selected
        QVERIFY(p.shown.isEmpty());

        selectRows(view, {1, 0});
        p.answers << Answer::No;
        QVERIFY(!PickBuyerFromCustomerView(&view));
        QCOMPARE(p.transcript(), QStringList({"question: 将【甲公司】设为购货单位？"}));

        selectRows(view, {1});
        p.answers << Answer::Yes;
        const auto buyer = PickBuyerFromCustomerView(&view);
        QVERIFY(buyer);
        QCOMPARE(buyer->name, QStringLiteral("乙公司"));
        QCOMPARE(buyer->taxNumber, QString());
        QCOMPARE(buyer->addressPhone, QString());
        QCOMPARE(buyer->bankAccount, QStringLiteral("银行B"));
    }

    // Rows set from texts, as the import previews fill them: every cell reads
    // back as it was set, whatever its length, also after a cell is changed
    // and after sorting.
    void textRowsKeepTheirCells()
    {
        TextTableModel m;
        m.setColumns({"a", "b", "c", "d", "e"});
        m.setRowCount(4);
        const QString huge(70000, QLatin1Char('x'));
        const QList<int> positions = {0, 3, 1, -1, 7};
        m.setRowCells(0, {"乙", "", "b1", "hidden", "out"}, positions);
        m.setRowCells(1, {"甲", "d2", huge, "", ""}, positions);
        m.setRowCells(2, {"", "", "", "", ""}, positions);
        m.setRowCells(3, {"丙", "first", "c", "", ""}, {0, 3, 3, 4, 4});
        const auto row = [&m](int r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << (m.cell(r, c).isNull() ? QStringLiteral("<null>") : m.text(r, c));
            return cells;
        };
        QCOMPARE(row(0), QStringList({"乙", "b1", "<null>", "<null>", "<null>"}));
        QCOMPARE(row(1), QStringList({"甲", huge, "<null>", "d2", "<null>"}));
        QCOMPARE(row(2), QStringList({"<null>", "<null>", "<null>", "<null>", "<null>"}));
        // A later non-empty text for the same column wins; an empty one does not.
        QCOMPARE(row(3), QStringList({"丙", "<null>", "<null>", "c", "<null>"}));

        m.setCell(0, 1, QStringLiteral("Error:") + m.text(0, 1));
        m.setCell(0, 4, 7);
        QCOMPARE(row(0), QStringList({"乙", "Error:b1", "<null>", "<null>", "7"}));

        // Sorting moves whole rows.
        QList<QStringList> before;
        for (int r = 0; r < m.rowCount(); ++r)
            before << row(r);
        m.sort(0, Qt::DescendingOrder);
        QList<QStringList> after;
        for (int r = 0; r < m.rowCount(); ++r)
            after << row(r);
        QCOMPARE(after.last(), before.at(2));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(TestLibraryTabs)
#include "tst_librarytabs.moc"

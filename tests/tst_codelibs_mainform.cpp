/*
 * Drives the main form's code-library tabs through a fixture that creates the form and records the
 * prompts, file dialogs and answers it is given. Each slot builds its own fixture and form, writes
 * rows straight into the library database with libExec, switches tabs by setting cxGrid1's current
 * index, and then checks the table views, the stored rows and the prompt transcript. The import
 * tests queue a file and answers before calling the menu handler. They also arm whenStaged first,
 * so that it can press a button in the import window opened while that handler is still running.
 */
#include "app/database.h"
#include "gui/mainform.h"
#include "gui/librarytabs.h"
#include "codelibs/texttablemodel.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "codelibsfixture.h"
#include "mainformfixture.h"
#include "platform/errors.h"
#include "mainformparts.h"

#include <QAction>
#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace qm;

namespace {

// Writes library rows behind the form's back, so a test can tell whether a later tab switch reads
// the table again.
void libExec(const QString &sql, const QVariantList &binds = {}) { execSql(libraryDb(), sql, binds); }

// Collects the first column of every result row as text, in the order the query returns them.
QStringList libRows(const QString &sql)
{
    QSqlQuery q = execSql(libraryDb(), sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Reads one model column from top to bottom as display text; item is the column index, and column
// 2 of the goods view holds the names compared in the tests.
QStringList column(QTableView *view, int item)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, item).data().toString();
    return out;
}

// Replaces the selection with whole rows in the order given; the delete test passes {1, 0} and
// still expects the question to name row 0's 甲公司.
void selectRows(QTableView *view, const QList<int> &rows)
{
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Once the import window of type W has staged its file, presses Save
// (save) or Cancel.
template <class W> void whenStaged(TmainForm *f, bool save)
{
    // Parented to the form, so the poll cannot outlive it if the window never becomes ready.
    auto *poll = new QTimer(f);
    QObject::connect(poll, &QTimer::timeout, f, [f, poll, save] {
        W *w = f->findChild<W *>();
        // Keeps polling until the window exists, is shown, is no longer staging and its own Timer1
        // has stopped; a button is pressed only after all four hold.
        if (!w || !w->isVisible() || w->isStaging() || w->Timer1->isActive())
            return;
        // This runs inside the timer's own timeout signal, so the timer is scheduled for deletion
        // rather than deleted; stop keeps it from firing again before that happens.
        poll->deleteLater();
        poll->stop();
        if (save)
            w->Btn_SaveClick();
        else
            w->Btn_cancelClick();
    });
    poll->start(20);
}

} // namespace

class TestCodeLibsMainForm : public QObject {
    Q_OBJECT
private slots:
    // The delete item is offered only on tabs 1 and 2, while the export item is visible on every
    // tab.
    void popupMenuDeleteItem()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        for (int level : {0, 1, 2}) {
            parts(f).cxGrid1->setCurrentIndex(level);
            f->PopupMenu1Popup();
            QCOMPARE(parts(f).menu_Del->isVisible(), level != 0);
            QVERIFY(parts(f).Excel1->isVisible());
        }
    }

    void tabChanges()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        libExec("insert into qyspbm(BM,MC,SSFLBM,SL) values('10','钢板','1090101','0.13')");
        libExec("insert into qyspbm(BM,MC,SSFLBM,SL) values('9','大米','1010101','0.09')");
        parts(f).cxGrid1->setCurrentIndex(1);
        // Goods appear in insertion order, with the name in column 2.
        QCOMPARE(column(parts(f).cxGrid1TableView2, 2), QStringList({"钢板", "大米"}));
        // Back and forth: no new query while the view has rows.
        libExec("insert into qyspbm(BM,MC,SSFLBM,SL) values('1','小麦','1010101','0.09')");
        parts(f).cxGrid1->setCurrentIndex(0);
        parts(f).cxGrid1->setCurrentIndex(1);
        QCOMPARE(column(parts(f).cxGrid1TableView2, 2), QStringList({"钢板", "大米"}));

        // The customer tab is rebuilt every time; empty gives no columns.
        parts(f).cxGrid1->setCurrentIndex(2);
        QCOMPARE(parts(f).cxGrid1TableView3->model()->columnCount(), 0);
        libExec("insert into khxx(MC,SH) values('甲公司','911')");
        parts(f).cxGrid1->setCurrentIndex(0);
        parts(f).cxGrid1->setCurrentIndex(2);
        QCOMPARE(column(parts(f).cxGrid1TableView3, 1), QStringList({"甲公司"}));
        // Switching tabs, even onto an empty one, raises no message.
        QVERIFY(fx.prompts.shown.isEmpty());
    }

    void deleteCustomers()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // The name with an apostrophe is selected and must be deleted like the others, so quoting
        // in the delete path is covered.
        for (const char *name : {"甲公司", "Tom's", "乙公司"})
            libExec("insert into khxx(MC) values(?)", {QString::fromUtf8(name)});
        parts(f).DataLst = QStringList({"甲公司", "Tom's", "乙公司"});
        parts(f).cxGrid1->setCurrentIndex(2);
        selectRows(parts(f).cxGrid1TableView3, {1, 0});
        // The queued Yes answers the confirmation; it names the first selected row and the count
        // of 2.
        fx.prompts.answers << Answer::Yes;
        f->menu_DelClick();
        QCOMPARE(fx.prompts.transcript(), QStringList({"question: 确定要删除选中的【甲公司】等2条客户信息吗？"}));
        QCOMPARE(libRows("select MC from khxx"), QStringList({"乙公司"}));
        QCOMPARE(column(parts(f).cxGrid1TableView3, 1), QStringList({"乙公司"}));
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 2);
        // DataLst, the names behind the search list, loses exactly the deleted entries, and the
        // customer tab stays active.
        QCOMPARE(parts(f).DataLst, QStringList({"乙公司"}));
        // The search list no longer offers the deleted names.
        parts(f).Edit_GFMC->setEditText("公司");
        QCOMPARE(parts(f).lbSerach->count(), 1);
        QCOMPARE(parts(f).lbSerach->item(0)->text(), QStringLiteral("乙公司"));
    }

    void deleteGoodsLeavesTabEmptyThenQueriesAgain()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        libExec("insert into qyspbm(BM,MC,SSFLBM) values('1','钢板','1090101')");
        parts(f).cxGrid1->setCurrentIndex(1);
        selectRows(parts(f).cxGrid1TableView2, {0});
        fx.prompts.answers << Answer::Yes;
        f->menu_DelClick();
        // With its only row deleted the goods view is empty, and unlike the non-empty case in
        // tabChanges, switching back to it reads the table again.
        QCOMPARE(libraryRecordCount(parts(f).cxGrid1TableView2), 0);
        libExec("insert into qyspbm(BM,MC,SSFLBM) values('2','大米','1010101')");
        parts(f).cxGrid1->setCurrentIndex(0);
        parts(f).cxGrid1->setCurrentIndex(1);
        QCOMPARE(column(parts(f).cxGrid1TableView2, 2), QStringList({"大米"}));
    }

    void buyerFromCustomerTab()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        libExec("insert into khxx(MC,SH,DZDH,YHZH,YJDZ) values('甲公司','911','地址','银行','a@b')");
        libExec("insert into khxx(MC,YHZH) values('乙公司','乙银行')");
        parts(f).cxGrid1->setCurrentIndex(2);
        parts(f).Edit_GFSH->setText("旧税号");
        parts(f).Edit_GFDZDH->setText("旧地址");
        // The spy shows whether filling the buyer fields fires the name combo's editTextChanged,
        // which drives the search list.
        QSignalSpy changes(parts(f).Edit_GFMC, &QComboBox::editTextChanged);
        selectRows(parts(f).cxGrid1TableView3, {1});
        fx.prompts.answers << Answer::Yes;
        f->cxGrid1TableView3DblClick();
        QCOMPARE(fx.prompts.transcript(), QStringList({"question: 将【乙公司】设为购货单位？"}));
        QCOMPARE(parts(f).Edit_GFMC->currentText(), QStringLiteral("乙公司"));
        // Fields the chosen row has no value for are cleared, not left holding the old text.
        QCOMPARE(parts(f).Edit_GFSH->text(), QString());
        QCOMPARE(parts(f).Edit_GFDZDH->text(), QString());
        QCOMPARE(parts(f).Edit_YHZH->text(), QStringLiteral("乙银行"));
        QCOMPARE(changes.count(), 0); // the search list's handler did not run
        QVERIFY(!parts(f).lbSerach->isVisible());
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 2);
        // Typing afterwards reaches the handler again.
        parts(f).Edit_GFMC->setEditText("甲");
        QCOMPARE(changes.count(), 1);
    }

    void goodsImportCancelledDialog()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        f->menu_SPBMClick();
        // No file is queued, so the dialog counts as cancelled; only its title and filter are
        // checked, and no import window appears.
        QCOMPARE(fx.prompts.dialogs.size(), 1);
        const FileDialog &d = fx.prompts.dialogs[0].dialog;
        QCOMPARE(d.title, QStringLiteral("打开 从开票软件中导出的自定义商品编码"));
        QCOMPARE(d.filter, QStringLiteral("税务Ukey自定义商品文件(*.xml)|*.xml|所有文件 (*.*)|*.*"));
        QVERIFY(!f->findChild<TForm_shangpin *>());
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 0);
    }

    void goodsImportSaved()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // The stored name carries blanks around it; after the save two rows remain, not three.
        libExec("insert into qyspbm(BM,MC,SSFLBM) values('1',' 钢板 ','1090101')");
        fx.prompts.files << fx.writeGbk("sp.xml",
                                        "<Data TYPE=\"SPBIANMA\"><SPXX>"
                                        "<R BM=\"2\" MC=\"钢板\" SPFLBM=\"1090101000000000000\" SL=\"0.13\"/>"
                                        "<R BM=\"3\" MC=\"大米\" SPFLBM=\"10101010\" SL=\"0.09\"/>"
                                        "</SPXX></Data>");
        // The queued Yes is consumed by a question asked during the import or the save.
        fx.prompts.answers << Answer::Yes;
        whenStaged<TForm_shangpin>(f, true);
        f->menu_SPBMClick();
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 1);
        QCOMPARE(column(parts(f).cxGrid1TableView2, 2), QStringList({"钢板", "大米"}));
        // Column 4 shows the tax-category short names, which are also stored in SSFLBMMC.
        QCOMPARE(column(parts(f).cxGrid1TableView2, 4), QStringList({"钢材", "谷物"}));
        QCOMPARE(libRows("select SSFLBMMC from qyspbm order by ID"), QStringList({"钢材", "谷物"}));
    }

    void customerImportCancelled()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        libExec("insert into khxx(MC) values('老客户')");
        fx.prompts.files << fx.writeGbk("kh.xml", "<Data TYPE=\"KEHUBIANMA\"><KHXX><R MC=\"新客户\"/></KHXX></Data>");
        // Clearing DataLst first proves that the cancelled import still refills it from the table.
        parts(f).DataLst.clear();
        whenStaged<TForm_khxx>(f, false);
        f->menu_KHXXClick();
        QCOMPARE(fx.prompts.dialogs[0].dialog.filter, QStringLiteral("税务Ukey客户编码文件(*.xml)|*.xml|所有文件 (*.*)|*.*"));
        // Cancelling the import window shows no message and writes nothing to khxx.
        QVERIFY(fx.prompts.shown.isEmpty());
        QCOMPARE(libRows("select MC from khxx"), QStringList({"老客户"}));
        // The tab is reloaded and made active all the same.
        QCOMPARE(parts(f).cxGrid1->currentIndex(), 2);
        QCOMPARE(column(parts(f).cxGrid1TableView3, 1), QStringList({"老客户"}));
        QCOMPARE(parts(f).DataLst, QStringList({"老客户"}));
    }
};

QTEST_MAIN(TestCodeLibsMainForm)
#include "tst_codelibs_mainform.moc"

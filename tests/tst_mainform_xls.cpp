// The grid's "save as Excel table" and the template button, through the main
// window.

#include "app/database.h"
#include "gui/mainform.h"
#include "mainformfixture.h"
#include "openrecorder.h"
#include "xlsreadback.h"
#include "mainformparts.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace qm;
using qm::test::XlsBook;
using qm::test::OpenRecorder;


// Saves go through Excel1Click or the Excel1 action, with file names queued in fx.prompts.files.
// XlsBook reads the workbook back: text cells carry a "t:" prefix, numeric cells match
// XlsBook::number, and unwritten cells give an empty string.
class TestMainFormXls : public QObject {
    Q_OBJECT

private slots:
    // After a click on the goods-name header the saved workbook holds the
    // rows as shown, sorted by name, under the chosen name made ".xls".
    void savesInvoiceTabInDisplayOrder()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        f->show();
        // The window must be exposed so the header's section positions are real for the mouse
        // click below.
        QVERIFY(QTest::qWaitForWindowExposed(f));
        InvoiceTable *t = f->invoiceTable();
        const QStringList names{"钢笔", "A4纸", "订书机"};
        t->beginUpdate();
        t->setRecordCount(3);
        for (int r = 0; r < 3; ++r) {
            t->setValue(r, ItemSeq, r + 1);
            t->setValue(r, ItemName, names[r]);
            t->setValue(r, ItemQuantity, QString::number(r + 2));
            // Amounts 10.25, 20.5 and 30.75 are doubles and come back as number cells. The
            // quantities "2", "3" and "4" are text and come back with "t:".
            t->setValue(r, ItemAmount, 10.25 * (r + 1));
            t->setValue(r, ItemRate, QStringLiteral("0.13"));
        }
        t->endUpdate();

        QTableView *view = parts(f).cxGrid1TableView1;
        QHeaderView *header = view->horizontalHeader();
        // x is the middle of the ItemName section in viewport coordinates; one click there sorts
        // by that column.
        const int x = header->sectionViewportPosition(ItemName) + header->sectionSize(ItemName) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(view->model()->index(0, ItemName).data().toString(), QStringLiteral("A4纸"));

        // The chosen name ends in .txt. The workbook is written as 清单.xls, and nothing is created
        // under the chosen name.
        const QString chosen = fx.path("清单.txt");
        fx.prompts.files << chosen;
        f->Excel1Click();
        QCOMPARE(fx.prompts.dialogs.size(), 1);
        const FileDialog &d = fx.prompts.dialogs[0].dialog;
        QCOMPARE(d.title, QStringLiteral("将表格中的内容另存为..."));
        // The filter is given as description, '|', then pattern.
        QCOMPARE(d.filter, QStringLiteral("Excel文件(*.xls)|*.xls"));
        QVERIFY(!QFile::exists(chosen));

        XlsBook book(fx.path("清单.xls"));
        QVERIFY(book.ok());
        QVERIFY(book.select(0));
        QCOMPARE(book.cell(0, ItemSeq), QStringLiteral("t:序号"));
        QCOMPARE(book.cell(0, ItemName), QStringLiteral("t:商品名称"));
        // Sorted by name: A4纸 (record 1), 订书机 (2), 钢笔 (0) in Qt's order.
        QStringList shown;
        // The names are read in the order the view shows them. names.indexOf maps each back to its
        // record, so A4纸 (record 1) expects sequence 2, quantity "3" and amount 20.5.
        for (int r = 0; r < 3; ++r)
            shown << view->model()->index(r, ItemName).data().toString();
        for (int r = 0; r < 3; ++r) {
            const int record = names.indexOf(shown[r]);
            QCOMPARE(book.cell(r + 1, ItemName), QStringLiteral("t:") + shown[r]);
            QCOMPARE(book.cell(r + 1, ItemSeq), XlsBook::number(record + 1));
            QCOMPARE(book.cell(r + 1, ItemQuantity), QStringLiteral("t:%1").arg(record + 2));
            QCOMPARE(book.cell(r + 1, ItemAmount), XlsBook::number(10.25 * (record + 1)));
            QCOMPARE(book.cell(r + 1, ItemRate), QStringLiteral("t:0.13"));
            // ItemCode was never set, so its cell stays empty.
            QCOMPARE(book.cell(r + 1, ItemCode), QString());
        }
        QCOMPARE(fx.prompts.shown.size(), 0); // no message follows
    }

    // With the goods-code tab active its table is saved, not the invoice lines.
    void savesTheActiveTab()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        f->invoiceTable()->setRecordCount(2);
        parts(f).cxGrid1->setCurrentIndex(1);
        // The goods view gets a one-row model, so the expected sheet is 2 by 2 (a header row and a
        // data row) rather than the invoice's two records.
        QStandardItemModel goods(0, 2);
        goods.setHorizontalHeaderLabels({"商品名称", "税收分类编码"});
        goods.appendRow({new QStandardItem("大米"), new QStandardItem("1010101010000000000")});
        parts(f).cxGrid1TableView2->setModel(&goods);
        fx.prompts.files << fx.path("goods");
        f->Excel1Click();
        XlsBook book(fx.path("goods.xls"));
        QVERIFY(book.select(0));
        QCOMPARE(book.dimensions(), qMakePair(2u, 2u));
        QCOMPARE(book.cell(0, 1), QStringLiteral("t:税收分类编码"));
        QCOMPARE(book.cell(1, 0), QStringLiteral("t:大米"));
        QCOMPARE(book.cell(1, 1), QStringLiteral("t:1010101010000000000"));
        // The model is a local; detaching it before the scope ends keeps the view from holding a
        // destroyed model.
        parts(f).cxGrid1TableView2->setModel(nullptr);
    }

    // The library tabs as the window loads them from "custom.dll": captions
    // and every cell, in the view's order, with the cell's own type.
    void savesEachLibraryTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name"); // a name the tab must show
        QTest::newRow("goods codes") << 1 << QStringLiteral("大米");
        QTest::newRow("customers") << 2 << QStringLiteral("乙公司");
    }
    void savesEachLibraryTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, name);
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // One goods row has no SSFLBMMC and one customer has only a name, so empty cells occur in
        // the saved tab.
        execSql(libraryDb(), QStringLiteral("insert into qyspbm(BM,MC,SSFLBM,SL,SSFLBMMC) values(?,?,?,?,?)"),
                {QStringLiteral("10"), QStringLiteral("钢板"), QStringLiteral("1090101"), QStringLiteral("0.13"),
                 QStringLiteral("钢材")});
        execSql(libraryDb(), QStringLiteral("insert into qyspbm(BM,MC,SSFLBM,SL) values(?,?,?,?)"),
                {QStringLiteral("9"), QStringLiteral("大米"), QStringLiteral("1010101"), QStringLiteral("0.09")});
        execSql(libraryDb(), QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                {QStringLiteral("甲公司"), QStringLiteral("91320000"), QStringLiteral("南京 025"),
                 QStringLiteral("工行 6222")});
        execSql(libraryDb(), QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("乙公司")});
        f->invoiceTable()->setRecordCount(3); // must not be what is saved
        parts(f).cxGrid1->setCurrentIndex(tab);
        const QTableView *view = tab == 1 ? parts(f).cxGrid1TableView2 : parts(f).cxGrid1TableView3;
        const QAbstractItemModel *m = view->model();
        // Both rows must reach the tab's model, and it must have more than one column, for the
        // comparison to mean anything.
        QVERIFY(m && m->rowCount() == 2 && m->columnCount() > 1);

        fx.prompts.files << fx.path("库");
        f->Excel1Click();
        QVERIFY(fx.prompts.shown.isEmpty());
        XlsBook book(fx.path("库.xls"));
        QVERIFY(book.ok());
        QVERIFY(book.select(0));
        QList<int> columns;
        // Visual positions are mapped to logical columns and hidden ones skipped, so the expected
        // columns follow the order on screen.
        for (int v = 0; v < view->horizontalHeader()->count(); ++v) {
            const int c = view->horizontalHeader()->logicalIndex(v);
            if (!view->isColumnHidden(c))
                columns << c;
        }
        QCOMPARE(book.dimensions(), qMakePair(unsigned(m->rowCount() + 1), unsigned(columns.size())));
        QStringList texts;
        for (int i = 0; i < columns.size(); ++i) {
            QCOMPARE(book.cell(0, i), QStringLiteral("t:") + m->headerData(columns[i], Qt::Horizontal).toString());
            for (int r = 0; r < m->rowCount(); ++r) {
                const QVariant v = m->index(r, columns[i]).data(Qt::EditRole);
                QString expected;
                // Int, LongLong and Double values are expected as number cells. Any other
                // non-empty value is expected as "t:" text.
                if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
                    expected = XlsBook::number(v.toDouble());
                else if (!v.toString().isEmpty()) // an empty text leaves the cell empty
                    expected = QStringLiteral("t:") + v.toString();
                QCOMPARE(book.cell(r + 1, i), expected);
                texts << book.cell(r + 1, i);
            }
        }
        // The name check shows that the tab really holds the library rows. On failure it prints
        // every cell text.
        QVERIFY2(texts.contains(QStringLiteral("t:") + name), qPrintable(texts.join(u',')));
    }

    // A file that cannot be written: the default handler's error box, and
    // nothing else changes.
    void writeErrorGoesToTheDefaultHandler()
    {
        // The target lies in a folder that does not exist. Triggering the Excel1 action gives
        // exactly one Error message naming the file. No file appears, and the invoice table keeps
        // its two records.
        MainFormFixture fx;
        TmainForm *f = fx.create();
        f->invoiceTable()->setRecordCount(2);
        const QString target = fx.path("no such folder/清单.xls");
        fx.prompts.files << target;
        parts(f).Excel1->trigger();
        QCOMPARE(fx.prompts.shown.size(), 1);
        QCOMPARE(fx.prompts.shown[0].kind, MsgKind::Error);
        QVERIFY2(fx.prompts.shown[0].text.contains(QStringLiteral("清单.xls")), qPrintable(fx.prompts.shown[0].text));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(f->invoiceTable()->recordCount(), 2);
    }

    void cancelledSaveWritesNothing()
    {
        MainFormFixture fx;
        TmainForm *f = fx.create();
        // An empty name from the file dialog counts as a cancel: no .xls file appears in the
        // fixture folder.
        fx.prompts.files << QString();
        f->Excel1Click();
        QVERIFY(QDir(fx.dir()).entryList({"*.xls"}).isEmpty());
    }

    void templateButton()
    {
        // The template 开票清单模板.xlsx is written with known bytes, and two clicks follow with Yes
        // queued for each. The first click saves to out/mine.xlsx; for the second the dialog
        // returns an empty name.
        MainFormFixture fx;
        TmainForm *f = fx.create();
        QFile tpl(fx.path(QStringLiteral("开票清单模板.xlsx")));
        QVERIFY(tpl.open(QIODevice::WriteOnly));
        tpl.write("xlsx template");
        tpl.close();
        OpenRecorder opened;
        QDir().mkpath(fx.path("out"));
        fx.prompts.answers << Answer::Yes << Answer::Yes;
        fx.prompts.files << fx.path("out/mine.xlsx") << QString();
        f->Btn_DirClick();
        f->Btn_DirClick();
        QFile copy(fx.path("out/mine.xlsx"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("xlsx template"));
        // Exactly one URL is opened, the copy, so the cancelled second click opens nothing.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(fx.path("out/mine.xlsx"))});
        QCOMPARE(fx.prompts.dialogs.size(), 2);
        // The second dialog starts in the cleaned path of the folder used by the first save.
        QCOMPARE(fx.prompts.dialogs[1].dialog.initialDir, QDir::cleanPath(fx.path("out")));
    }
};

QTEST_MAIN(TestMainFormXls)
#include "tst_mainform_xls.moc"

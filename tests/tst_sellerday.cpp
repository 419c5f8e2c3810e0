// A seller's working day through the main window: template copy, code
// files, a sales list of fifteen lines, codes typed and assigned, a buyer
// from the customer tab, paper and electronic files, the result monitor,
// the table saved, and a restart. The written files are read back and
// their amounts added up. With QM_SHOTS set to a folder, pictures of the
// windows are left there.

#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "gui/unit_options.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "exportfixture.h"
#include "gui/unit_plkpmonitor.h"
#include "mainformfixture.h"
#include "preimportdriver.h"
#include "resultfilefixture.h"
#include "workbookmaker.h"
#include "xlsreadback.h"
#include "mainformparts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <cmath>

using namespace qm;

namespace {

// Saves a PNG of the widget into the folder named by QM_SHOTS. It does nothing when the variable
// is unset or empty, or when the widget is null, so a normal run writes no files.
void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("QM_SHOTS");
    if (dir.isEmpty() || !w)
        return;
    // Pending paints and layout changes are handled first, so the grab shows the widget's current
    // state.
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Runs fn on the first visible top-level dialog of type W once it is up.
template <class W> void whenShown(std::function<void(W *)> fn)
{
    // The timer has no parent. It deletes itself through deleteLater once a match is found.
    // Because it is started before the click that opens the dialog, its ticks are served by
    // whatever event loop runs next, including one the dialog runs.
    auto *poll = new QTimer;
    // Each tick scans every top-level widget. It checks the widget itself and then its children,
    // so a W placed inside another window is found too.
    QObject::connect(poll, &QTimer::timeout, [poll, fn] {
        for (QWidget *t : QApplication::topLevelWidgets()) {
            W *w = qobject_cast<W *>(t);
            if (!w)
                w = t->findChild<W *>();
            if (w && w->isVisible()) {
                // The timer is stopped before fn runs, so fn is called once even if fn spins the
                // event loop or closes the dialog.
                poll->stop();
                poll->deleteLater();
                fn(w);
                return;
            }
        }
    });
    poll->start(20);
}

// Waits for a W child of the main window that is visible, not staging, and whose Timer1 has
// stopped. Then it takes the picture and presses save. The timer is parented to the main window,
// so it is destroyed with the window.
template <class W> void saveWhenStaged(TmainForm *f, const QString &picture)
{
    auto *poll = new QTimer(f);
    QObject::connect(poll, &QTimer::timeout, f, [f, poll, picture] {
        W *w = f->findChild<W *>();
        // Any unmet condition returns and waits for the next 20 ms tick. The save click therefore
        // only happens after staging and Timer1 have both finished.
        if (!w || !w->isVisible() || w->isStaging() || w->Timer1->isActive())
            return;
        poll->stop();
        poll->deleteLater();
        shot(w, picture);
        w->Btn_SaveClick();
    });
    poll->start(20);
}

// Imports "goods.xml" and "cust.xml" of the program folder through the
// main window's menu, saving each once it is staged.
void importCodeFiles(MainFormFixture &fx, TmainForm *w, const QString &goodsPicture, const QString &customerPicture)
{
    // For each import, the file path and the Yes answer are queued and the save watcher is armed
    // before the menu action fires. The prompts those actions raise consume the queue in that
    // order.
    fx.prompts.clear();
    fx.prompts.files.enqueue(fx.path("goods.xml"));
    fx.prompts.answers << Answer::Yes;
    saveWhenStaged<TForm_shangpin>(w, goodsPicture);
    parts(w).menu_SPBM->trigger();
    fx.prompts.files.enqueue(fx.path("cust.xml"));
    fx.prompts.answers << Answer::Yes;
    saveWhenStaged<TForm_khxx>(w, customerPicture);
    parts(w).menu_KHXX->trigger();
}

// je is the sum of line amounts and se the sum of line taxes. lines counts amount elements and
// invoices counts invoice elements.
struct Sums {
    double je = 0, se = 0;
    int invoices = 0, lines = 0;
};

// Adds up the line amounts and taxes of written invoice files.
Sums addUp(const QStringList &files, const QString &jePath, const QString &sePath, const QString &invoicePath)
{
    // Element paths are compared exactly. A path that never occurs adds nothing, so passing a path
    // that never matches gives invoices = 0.
    Sums s;
    for (const QString &file : files) {
        QString error;
        const QList<XmlElementText> els = readXmlElements(file, &error);
        // A read error is only logged. Whatever elements were returned are still added up.
        if (!error.isEmpty())
            qWarning() << file << error;
        for (const XmlElementText &e : els) {
            if (e.path == jePath) {
                s.je += e.text.toDouble();
                ++s.lines;
            } else if (e.path == sePath) {
                s.se += e.text.toDouble();
            } else if (e.path == invoicePath) {
                ++s.invoices;
            }
        }
    }
    return s;
}

// Rounds to cents before formatting, so totals compare as text without floating-point noise.
// Example: 4264.456 × 100 = 426445.6, which rounds to 426446 and gives "4264.46".
QString cents(double v) { return QString::number(std::round(v * 100) / 100, 'f', 2); }

// Two overloads let fillSalesList write text cells through whichever call each sheet kind offers.
inline void setTextCell(test::XlsxSheet &s, int r, int c, const QString &t) { s.setTextCell(r, c, t); }
inline void setTextCell(test::XlsSheet &s, int r, int c, const QString &t) { s.setString(r, c, t); }

// The sales list of the day, fifteen lines as a seller fills in the
// template: goods and services at four rates, codes given or not, two
// discounts, a blank rate and a code Excel shows in scientific notation.
template <class Sheet> void fillSalesList(Sheet &s)
{
    // Row 0 holds the template header. The columns used below are name, spec, unit, quantity,
    // price, amount, rate, code and discount, numbered 0 to 8.
    const QStringList head = test::salesListHeader();
    for (int c = 0; c < head.size(); ++c)
        s.setString(0, c, head[c]);
    struct L {
        const char *name, *ggxh, *unit;
        double qty, price, amount, rate;
        const char *code;
        double discount;
    };
    // -1 marks a cell left empty. No real value in the table equals -1, so the sentinel is
    // unambiguous.
    const double none = -1;
    const L lines[] = {
        {"大米", "5kg", "袋", 10, 56.5, 565, 0.09, "101010101", none},
        {"小麦粉", "25kg", "袋", 4, 120, 480, 0.09, "", none},
        {"玉米", "散装", "吨", 2.5, 2860, 7150, 0.09, "101010103", none},
        {"笔记本电脑", "ThinkPad E14", "台", 3, 4999, 14997, 0.13, "109051103", none},
        {"A4打印纸", "70g", "箱", 20, 135, 2700, 0.13, "1060103", none},
        {"咨询服务费", "", "次", 1, 5000, 5000, 0.06, "30499", none},
        {"餐费", "", "次", none, none, 1280.5, 0.06, "3070401", none},
        {"住宿费", "标准间", "晚", 3, 398, 1194, 0.06, "3070402", none},
        {"预付卡充值", "", "张", 10, 500, 5000, 0, "601", none},
        {"燕麦片", "1kg", "袋", 36, 23.8, 856.8, 0.09, "", none},
        {"高粱米", "5kg", "袋", 12, 45.9, 550.8, 0.09, "", 50.8},
        {"荞麦面", "500g", "包", 100, 6.66, 666, 0.09, "1010101090000000000", none},
        {"办公椅", "人体工学", "把", 5, 699, 3495, 0.13, "", none},
        {"技术服务费", "", "项", none, none, 8888.88, 0.06, "30499", 888.88},
        {"黑麦", "散装", "千克", 150.5, 8.6, 1294.3, none, "1.01010108E18", none},
    };
    // Data starts under the header, so record i of the table later lands on sheet row i + 1.
    int r = 1;
    for (const L &l : lines) {
        s.setString(r, 0, QString::fromUtf8(l.name));
        // An empty spec string leaves the cell blank instead of writing an empty string.
        if (*l.ggxh)
            s.setString(r, 1, QString::fromUtf8(l.ggxh));
        s.setString(r, 2, QString::fromUtf8(l.unit));
        // Lines without quantity or price, such as the two fee lines, carry only an amount. A
        // blank rate is only on the last line.
        if (l.qty != none)
            s.setNumber(r, 3, l.qty);
        if (l.price != none)
            s.setNumber(r, 4, l.price);
        s.setNumber(r, 5, l.amount);
        if (l.rate != none)
            s.setNumber(r, 6, l.rate);
        const QString code = QString::fromUtf8(l.code);
        // A code containing 'E' is stored as a number, not text, matching a column Excel shows in
        // scientific notation. The import must still give row 14 the code checked in the import
        // loop.
        if (code.contains(QLatin1Char('E')))
            s.setNumber(r, 7, code.toDouble()); // a code column left as numbers
        else if (!code.isEmpty())
            setTextCell(s, r, 7, code);
        if (l.discount != none)
            s.setNumber(r, 8, l.discount);
        ++r;
    }
}

} // namespace

class TestSellerDay : public QObject {
    Q_OBJECT

private slots:
    // One long scenario. Later steps depend on the state earlier ones leave: the imported table,
    // the codes, the buyer and the saved settings.
    void day()
    {
        MainFormFixture fx;
        // Tax codes are registered before the window is created. Codes typed or matched later are
        // looked up against these.
        fx.addTaxCode("109051103", "便携式计算机", "计算机", "0.13");
        fx.addTaxCode("1060103", "纸制品", "纸制品", "0.13");
        fx.addTaxCode("105010201", "座椅", "家具", "0.13");
        fx.addTaxCode("101010102", "小麦", "谷物", "0.09");
        fx.addTaxCode("101010105", "高粱", "谷物", "0.09");
        fx.addTaxCode("101010107", "燕麦", "谷物", "0.09");
        fx.addTaxCode("30499", "其他现代服务", "现代服务", "0.06");
        fx.addTaxCode("3070401", "餐饮服务", "餐饮服务", "0.06");
        fx.addTaxCode("601", "预付卡销售和充值", "", "0");
        // The two templates are copied from the build folder named by QM_BIN_DIR into the fixture
        // folder, where the template-copy step reads them.
        const QString bin = qEnvironmentVariable("QM_BIN_DIR");
        for (const QString &t : {QStringLiteral("开票清单模板.xlsx"), QStringLiteral("开票清单模板.xls")})
            QFile::copy(bin + QLatin1Char('/') + t, fx.path(t));
        TmainForm *w = fx.create();
        w->resize(1200, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        shot(w, "01-start");

        // Template copy.
        fx.prompts.clear();
        fx.prompts.answers << Answer::Yes; // Excel 2007 or newer
        fx.prompts.files.enqueue(fx.path("我的清单.xlsx"));
        // The queued Yes and file name feed the prompt and save dialog the button raises. The
        // transcript records what was asked.
        parts(w).Btn_Dir->click();
        qInfo().noquote() << "template:" << fx.prompts.transcript().join(" / ");
        QVERIFY(QFile::exists(fx.path("我的清单.xlsx")));

        // Goods codes and customers from the invoicing software.
        fx.writeGbk("goods.xml",
                    "<Data TYPE=\"SPBIANMA\"><SPXX>"
                    "<Row BM=\"001\" MC=\"小麦粉\" JM=\"XMF\" SPSM=\"\" SL=\"0.09\" GGXH=\"25kg\" JLDW=\"袋\" DJ=\"120\" SPFLBM=\"1010101020000000000\"/>"
                    "<Row BM=\"002\" MC=\"燕麦\" JM=\"YM\" SPSM=\"\" SL=\"0.09\" GGXH=\"\" JLDW=\"袋\" DJ=\"\" SPFLBM=\"1010101070000000000\"/>"
                    "<Row BM=\"003\" MC=\"高粱\" JM=\"GL\" SPSM=\"\" SL=\"0.09\" GGXH=\"\" JLDW=\"袋\" DJ=\"\" SPFLBM=\"1010101050000000000\"/>"
                    "<Row BM=\"004\" MC=\"王老五's面条\" JM=\"MT\" SPSM=\"\" SL=\"0.09\" GGXH=\"\" JLDW=\"包\" DJ=\"\" SPFLBM=\"1010101990000000000\"/>"
                    "</SPXX></Data>");
        // The third customer's name contains an apostrophe, and the check below expects it in
        // DataLst.
        fx.writeGbk("cust.xml",
                    "<Data TYPE=\"KEHUBIANMA\"><KHXX>"
                    "<Row BM=\"K01\" MC=\"上海示例科技有限公司\" JM=\"SHSL\" NSRSBH=\"91310000MA1FL0XX1X\" DZ=\"上海市浦东新区张江路88号 021-50001234\" YHZH=\"招商银行上海张江支行 121900000000001\" YJDZ=\"cw@example.cn\"/>"
                    "<Row BM=\"K02\" MC=\"杭州西湖餐饮管理有限公司\" JM=\"HZXH\" NSRSBH=\"91330106MA2XX0000Y\" DZ=\"杭州市西湖区文三路1号\" YHZH=\"工商银行杭州文三路支行 1202\" YJDZ=\"\"/>"
                    "<Row BM=\"K03\" MC=\"O'Neil贸易（深圳）有限公司\" JM=\"\" NSRSBH=\"91440300MA5XX00001\" DZ=\"深圳市南山区\" YHZH=\"\" YJDZ=\"\"/>"
                    "</KHXX></Data>");
        importCodeFiles(fx, w, "02-goods-import", "03-customer-import");
        qInfo().noquote() << "code files:" << fx.prompts.transcript().join(" / ");
        // Tab 1 shows goods, tab 2 customers and tab 0 the invoice table.
        parts(w).cxGrid1->setCurrentIndex(1);
        shot(w, "04-goods-tab");
        QCOMPARE(parts(w).cxGrid1TableView2->model()->rowCount(), 3); // 王老五's面条 has a code the table lacks
        parts(w).cxGrid1->setCurrentIndex(2);
        shot(w, "05-customer-tab");
        QCOMPARE(parts(w).cxGrid1TableView3->model()->rowCount(), 3);
        QVERIFY(parts(w).DataLst.contains(QStringLiteral("O'Neil贸易（深圳）有限公司")));

        // The sales list, as the seller fills in the template.
        {
            // The same fifteen lines are written to both workbook kinds, so the import loop can
            // compare them.
            test::XlsxMaker maker;
            fillSalesList(maker.addSheet("Sheet1"));
            QVERIFY(maker.save(fx.path("销货清单.xlsx")));
            test::XlsMaker xls;
            fillSalesList(xls.addSheet("Sheet1"));
            QVERIFY(xls.save(fx.path("销货清单.xls")));
        }

        // Both readings of both workbook kinds give the same table and totals.
        QStringList firstTotals;
        // Four passes: .xls normal, .xls fast, .xlsx normal and .xlsx fast. The third value queued
        // to the pre-import driver is the fast flag.
        for (const auto &[fast, file] : {std::pair{false, QStringLiteral("销货清单.xls")}, std::pair{true, QStringLiteral("销货清单.xls")},
                                        std::pair{false, QStringLiteral("销货清单.xlsx")}, std::pair{true, QStringLiteral("销货清单.xlsx")}}) {
            fx.prompts.clear();
            qmtest::PreImportDriver pre;
            pre.answers.enqueue({false, true, fast});
            pre.onShown = [](bool, bool) { shot(QApplication::activeModalWidget(), "05b-preimport"); };
            // The default rate is reset before each pass, so every reading starts from the same
            // settings.
            parts(w).Edit_DefaultSlv->setText("0.09");
            fx.prompts.files.enqueue(fx.path(file));
            parts(w).Btn_import->click();
            qInfo().noquote() << file << (fast ? "fast" : "normal") << "import:" << fx.prompts.transcript().join(" / ");
            // Each pass yields fifteen records, so a new import replaces the table rather than
            // appending to it.
            QCOMPARE(w->invoiceTable()->recordCount(), 15);
            const QStringList totals{parts(w).Edit_JeHJ->text(), parts(w).Edit_JeBhsHJ->text(), parts(w).Edit_SeHJ->text()};
            // The first pass's totals become the reference that the other three must match
            // exactly.
            if (firstTotals.isEmpty())
                firstTotals = totals;
            QCOMPARE(totals, firstTotals);
            QCOMPARE(w->invoiceTable()->value(14, ItemCode).toString(), QStringLiteral("101010108000000"));
        }
        // Amounts add to 54118.28. Minus the discounts 50.8 and 888.88 this gives 53178.60, which
        // equals 48914.14 plus 4264.46.
        QCOMPARE(firstTotals, QStringList({"53178.60", "48914.14", "4264.46"}));
        parts(w).cxGrid1->setCurrentIndex(0);
        shot(w, "06-imported");
        InvoiceTable *t = w->invoiceTable();
        // Codes matched from the goods library on import.
        QCOMPARE(t->value(1, ItemCode).toString(), QStringLiteral("101010102"));
        QCOMPARE(t->value(9, ItemCode).toString(), QStringLiteral("101010107"));
        QCOMPARE(t->value(10, ItemCode).toString(), QStringLiteral("101010105"));
        QVERIFY(t->value(12, ItemCode).toString().isEmpty());

        // A code typed into the table, then one cleared and assigned again.
        fx.prompts.clear();
        // A long code with trailing zeros resolves to the name registered above under its shorter
        // form.
        QVERIFY(t->setData(t->index(12, ItemCode), QStringLiteral("1050102010000000000")));
        QCOMPARE(t->value(12, ItemCodeName).toString(), QStringLiteral("座椅"));
        // The code is cleared, then the button assigns codes again. Its two prompts are answered
        // Yes and the library code comes back.
        QVERIFY(t->setData(t->index(9, ItemCode), QString()));
        fx.prompts.answers << Answer::Yes << Answer::Yes;
        parts(w).btn_ZDFM->click();
        qInfo().noquote() << "codes:" << fx.prompts.transcript().join(" / ");
        QCOMPARE(t->value(9, ItemCode).toString(), QStringLiteral("101010107"));
        shot(w, "07-coded");

        // The buyer from the customer tab, and remarks.
        parts(w).cxGrid1->setCurrentIndex(2);
        fx.prompts.clear();
        fx.prompts.answers << Answer::Yes;
        {
            // A click and then a double-click on the first customer's row. The queued Yes answers
            // the prompt, and the buyer's tax number fills in.
            QTableView *customers = parts(w).cxGrid1TableView3;
            const QPoint at = customers->visualRect(customers->model()->index(0, 2)).center();
            QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(customers->viewport(), Qt::LeftButton, {}, at);
        }
        qInfo().noquote() << "customer tab:" << fx.prompts.transcript().join(" / ");
        QCOMPARE(parts(w).Edit_GFSH->text(), QStringLiteral("91310000MA1FL0XX1X"));
        parts(w).Memo_Beizhu->setPlainText("合同号：HT-2026-118\n含运费");
        parts(w).cxGrid1->setCurrentIndex(0);
        shot(w, "08-buyer");

        // Paper invoices, split automatically at the limit 9999.99.
        FPSetup.KPR = QStringLiteral("王会计");
        FPSetup.XSF_MC = QStringLiteral("南京金禾商贸有限公司");
        FPSetup.XSF_NSRSBH = QStringLiteral("91320100MA1XX00002");
        FPSetup.XSF_DZDH = QStringLiteral("南京市鼓楼区中山路1号 025-80000000");
        FPSetup.method_ZDFP = 2;
        // With method 2 and index 1, the paper export splits at the limit named in the comment
        // above.
        parts(w).Combo_KPXE->setCurrentIndex(1);
        fx.prompts.clear();
        fx.prompts.files.enqueue(fx.path("纸质.xml"));
        fx.prompts.answers << Answer::Yes << Answer::Yes << Answer::Yes;
        parts(w).MenuItem_zzfp->trigger();
        qInfo().noquote() << "paper:" << fx.prompts.transcript().join(" / ");
        // The paper file holds every invoice. Amounts and taxes are summed per line element, and
        // invoices are counted per Fp element.
        const Sums paper = addUp({fx.path("纸质.xml")}, "Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Je", "Kp/Fpxx/Fpsj/Fp/Spxx/Sph/Se",
                                 "Kp/Fpxx/Fpsj/Fp");
        qInfo().noquote() << "paper sums" << cents(paper.je) << cents(paper.se) << paper.invoices << paper.lines;
        // 53178.60 split at 9999.99 needs at least six invoices, since 53178.60 / 9999.99 ≈ 5.3.
        QVERIFY(paper.invoices > 5);

        // Electronic invoices of at most eight lines each, no amount split.
        parts(w).Combo_KPXE->setCurrentIndex(2);
        FPSetup.Max_Line = 8;
        fx.prompts.clear();
        fx.prompts.files.enqueue(fx.path("电子.xml"));
        fx.prompts.answers << Answer::Yes << Answer::Yes;
        parts(w).MenuItem_dzfp->trigger();
        qInfo().noquote() << "electronic:" << fx.prompts.transcript().join(" / ");
        QStringList efiles;
        // Electronic files are numbered with a four-digit, zero-padded suffix from 0001. The scan
        // stops at the first missing number.
        for (int i = 1; QFile::exists(fx.path(QStringLiteral("电子_%1.xml").arg(i, 4, 10, QLatin1Char('0')))); ++i)
            efiles << fx.path(QStringLiteral("电子_%1.xml").arg(i, 4, 10, QLatin1Char('0')));
        const Sums el = addUp(efiles, "business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_XMXXS/COMMON_FPKJ_XMXX/XMJE",
                              "business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_XMXXS/COMMON_FPKJ_XMXX/SE",
                              "business/REQUEST_COMMON_FPKJ");
        // Sums the head totals of the same files. The "none" path matches nothing, so no invoices
        // are counted there.
        const Sums eh = addUp(efiles, "business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_FPT/HJJE",
                              "business/REQUEST_COMMON_FPKJ/COMMON_FPKJ_FPT/HJSE", "none");
        qInfo().noquote() << "electronic sums" << cents(el.je) << cents(el.se) << efiles.size() << el.lines << "heads"
                          << cents(eh.je) << cents(eh.se);
        // Line sums equal head sums in the electronic files, and both formats carry the same
        // money.
        QCOMPARE(cents(el.je), cents(eh.je));
        QCOMPARE(cents(el.se), cents(eh.se));
        QCOMPARE(cents(paper.je), cents(el.je));
        QCOMPARE(cents(paper.se), cents(el.se));
        // The files differ from the window's totals only by the discount
        // lines' own rounding of their tax.
        QVERIFY(std::abs(el.je + el.se - 53178.60) < 0.005);
        shot(w, "09-exported");

        // Settings dialog.
        whenShown<TForm_options>([](TForm_options *d) {
            shot(d, "10-settings");
            d->reject();
        });
        parts(w).Btn_Setup->click();

        // Result monitor over a folder of result files.
        const QString results = fx.path("results");
        QDir().mkpath(results);
        // Two well-formed result files and one truncated file, so the scan meets both a success
        // and a failure as well as a parse problem.
        QVERIFY(qmtest::writeKpjgFile(results + "/a.xml", qmtest::kpjgXml(qmtest::kpjgValues("0000", "开具成功")).toUtf8()));
        QVERIFY(qmtest::writeKpjgFile(results + "/b.xml",
                                      qmtest::kpjgXml(qmtest::kpjgValues("1001", "购方税号错误", "QM20261210000002")).toUtf8()));
        QVERIFY(qmtest::writeKpjgFile(results + "/c.xml", QByteArray("<business><broken")));
        FPSetup.Dir_Result = results;
        whenShown<TForm_plkpMonitor>([](TForm_plkpMonitor *d) {
            d->cxButton_scanClick();
            shot(d, "11-monitor");
            d->reject();
        });
        fx.prompts.clear();
        parts(w).Btn_kptool->click();
        qInfo().noquote() << "monitor:" << fx.prompts.transcript().join(" / ");

        // The table saved as .xls.
        fx.prompts.clear();
        // The name is queued without an extension, and the check reads it back as .xls.
        fx.prompts.files.enqueue(fx.path("清单备份"));
        parts(w).Excel1->trigger();
        {
            test::XlsBook book(fx.path("清单备份.xls"));
            QVERIFY(book.ok() && book.select(0));
            // 16 rows are the header plus fifteen records, across 12 columns. Cells are addressed
            // with the header as row 0, so table row 12 is sheet row 13.
            QCOMPARE(book.dimensions(), qMakePair(16u, 12u));
            QCOMPARE(book.cell(1, 1), QStringLiteral("t:大米"));
            QCOMPARE(book.cell(13, 8), QStringLiteral("t:1050102010000000000"));
            QCOMPARE(book.cell(11, 11), QStringLiteral("t:50.8"));
            qInfo().noquote() << "saved row 14:" << book.cell(14, 0) << book.cell(14, 4) << book.cell(14, 5) << book.cell(14, 6)
                              << book.cell(14, 7);
        }
        // The customer tab saved too.
        parts(w).cxGrid1->setCurrentIndex(2);
        fx.prompts.files.enqueue(fx.path("客户.xls"));
        parts(w).Excel1->trigger();
        {
            test::XlsBook book(fx.path("客户.xls"));
            QVERIFY(book.ok() && book.select(0));
            qInfo().noquote() << "customers saved:" << book.dimensions() << book.cell(0, 0) << book.cell(1, 0) << book.cell(3, 0);
            // Four rows: the header plus the three imported customers.
            QCOMPARE(book.dimensions().first, 4u);
        }
        // Neither save raised a message box.
        QVERIFY(fx.prompts.shown.isEmpty());

        // Restart: the settings stay.
        parts(w).Edit_DefaultSlv->setText("0.06");
        fx.destroy();
        qInfo().noquote() << fx.iniText();
        w = fx.create();
        w->show();
        QCOMPARE(parts(w).Edit_DefaultSlv->text(), QStringLiteral("0.06"));
        QCOMPARE(parts(w).Combo_KPXE->currentIndex(), 2);
        QCOMPARE(FPSetup.Max_Line, 8);
        QCOMPARE(FPSetup.method_ZDFP, 2);
        // The open dialog starts where the last list was.
        fx.prompts.clear();
        parts(w).Btn_import->click();
        QCOMPARE(fx.prompts.dialogs.size(), 1);
        // After restart, the import's file dialog opens in the folder of the last list.
        QCOMPARE(QDir(fx.prompts.dialogs[0].dialog.initialDir).absolutePath(), QDir(fx.dir()).absolutePath());
        shot(w, "12-restart");
        // The window is shrunk to its minimum size for a layout picture only. Nothing is asserted.
        w->resize(w->minimumSize());
        QCoreApplication::processEvents();
        shot(w, "13-smallest");
        fx.destroy();
    }
    // The keyboard: a code typed into its cell, the buyer picked from the
    // search list, goods entries deleted from their tab.
    void keyboard()
    {
        MainFormFixture fx;
        fx.addTaxCode("105010201", "座椅", "家具", "0.13");
        TmainForm *w = fx.create();
        w->resize(1200, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window is made active so key clicks reach the focused table and editors.
        QApplication::setActiveWindow(w);
        // Rows are written straight into the library database. FillData then rebuilds the buyer
        // name list from it, and that list is set on DataLst.
        execSql(libraryDb(), "insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)",
                {QStringLiteral("上海示例科技有限公司"), QStringLiteral("91310000MA1FL0XX1X"), QStringLiteral("上海"), QStringLiteral("招行")});
        execSql(libraryDb(), "insert into khxx(MC,SH) values(?,?)", {QStringLiteral("上海第二贸易有限公司"), QStringLiteral("913100002")});
        execSql(libraryDb(), "insert into qyspbm(BM,MC,SSFLBM,SL) values(?,?,?,?)",
                {QStringLiteral("1"), QStringLiteral("钢板"), QStringLiteral("1090101"), QStringLiteral("0.13")});
        execSql(libraryDb(), "insert into qyspbm(BM,MC,SSFLBM,SL) values(?,?,?,?)",
                {QStringLiteral("2"), QStringLiteral("大米"), QStringLiteral("1010101"), QStringLiteral("0.09")});
        QStringList names;
        w->FillData(names);
        parts(w).DataLst = names;
        InvoiceTable *t = w->invoiceTable();
        // The two records are filled between beginUpdate and endUpdate, so the view refreshes
        // once.
        t->beginUpdate();
        t->setRecordCount(2);
        for (int r = 0; r < 2; ++r) {
            t->setValue(r, ItemSeq, r + 1);
            t->setValue(r, ItemName, r ? QStringLiteral("办公椅") : QStringLiteral("钢板"));
            t->setValue(r, ItemAmount, 113.0);
            t->setValue(r, ItemRate, QStringLiteral("0.13"));
            t->setValue(r, ItemCode, QString()); // as the import leaves a blank code
        }
        t->endUpdate();

        QTableView *view = parts(w).cxGrid1TableView1;
        view->setFocus();
        fx.prompts.clear();
        view->setCurrentIndex(view->model()->index(1, ItemCode));
        // F2 opens the cell editor, which takes focus. Return commits what was typed.
        QTest::keyClick(view, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != view);
        QTest::keyClicks(editor, "105010201");
        shot(w, "20-typing");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        qInfo().noquote() << "typed:" << fx.prompts.transcript().join(" / ");
        QCOMPARE(t->value(1, ItemCode).toString(), QStringLiteral("105010201"));
        QCOMPARE(t->value(1, ItemCodeName).toString(), QStringLiteral("座椅"));
        // An unknown code.
        view->setCurrentIndex(view->model()->index(0, ItemCode));
        QTest::keyClick(view, Qt::Key_F2);
        editor = QApplication::focusWidget();
        // The unknown code's prompt is only logged. A later check shows "999" stays in the record.
        QTest::keyClicks(editor, "999");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        qInfo().noquote() << "unknown:" << fx.prompts.transcript().join(" / ");
        shot(w, "21-unknown");

        // Sorted by name, descending: the edited cell is still the record shown.
        view->horizontalHeader()->setSortIndicator(ItemName, Qt::DescendingOrder);
        QCOMPARE(view->model()->index(0, ItemName).data().toString(), QStringLiteral("钢板"));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, ItemCode));
        QTest::keyClick(view, Qt::Key_F2);
        editor = QApplication::focusWidget();
        // Ctrl+A selects the old code, so the typed code replaces it instead of being appended.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "1090101");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        shot(w, "21b-sorted");
        QCOMPARE(t->value(1, ItemCode).toString(), QStringLiteral("1090101"));
        QCOMPARE(t->value(1, ItemCodeName).toString(), QStringLiteral("钢材"));
        QCOMPARE(t->value(0, ItemCode).toString(), QStringLiteral("999"));

        // The buyer: typing part of the name offers the search list.
        fx.prompts.clear();
        parts(w).Edit_GFMC->setFocus();
        {
            // Chinese text arrives from the input method as one commit.
            QInputMethodEvent ime;
            ime.setCommitString(QStringLiteral("上海"));
            QApplication::sendEvent(parts(w).Edit_GFMC->lineEdit(), &ime);
        }
        QCoreApplication::processEvents();
        shot(w, "22-search");
        qInfo() << "search list visible" << parts(w).lbSerach->isVisible() << parts(w).lbSerach->count();
        QVERIFY(parts(w).lbSerach->isVisible());
        QCOMPARE(parts(w).lbSerach->count(), 2);
        // Down moves into the list, and Return there picks the first customer and closes the list.
        QTest::keyClick(parts(w).Edit_GFMC, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        shot(w, "23-buyer");
        qInfo().noquote() << "buyer:" << parts(w).Edit_GFMC->currentText() << parts(w).Edit_GFSH->text()
                          << fx.prompts.transcript().join(" / ");
        QCOMPARE(parts(w).Edit_GFMC->currentText(), QStringLiteral("上海示例科技有限公司"));
        QCOMPARE(parts(w).Edit_GFSH->text(), QStringLiteral("91310000MA1FL0XX1X"));
        QVERIFY(!parts(w).lbSerach->isVisible());
        // The drop-down button offers every customer.
        {
            QComboBox *box = parts(w).Edit_GFMC;
            // A click 8 px inside the right edge hits the combo's drop-down button. That shows the
            // full list rather than a filtered one.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 8, box->height() / 2));
            QCoreApplication::processEvents();
            shot(w, "23a-dropdown");
            qInfo() << "drop-down:" << parts(w).lbSerach->isVisible() << parts(w).lbSerach->count();
            QVERIFY(parts(w).lbSerach->isVisible());
            QCOMPARE(parts(w).lbSerach->count(), 2);
            QListWidget *list = parts(w).lbSerach;
            const QPoint at = list->visualItemRect(list->item(1)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            QCOMPARE(box->currentText(), QStringLiteral("上海第二贸易有限公司"));
            QCOMPARE(parts(w).Edit_GFSH->text(), QStringLiteral("913100002"));
            // The second customer has no address stored, so the address field is cleared rather
            // than keeping the first buyer's.
            QCOMPARE(parts(w).Edit_GFDZDH->text(), QString());
            QVERIFY(!list->isVisible());
        }

        // Goods entries deleted from their tab, through its context menu.
        parts(w).cxGrid1->setCurrentIndex(1);
        {
            QTableView *goods = parts(w).cxGrid1TableView2;
            // A mouse context-menu event at (20, 20) in the viewport opens the tab's popup. Only
            // its visible actions are logged.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), goods->viewport()->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(goods->viewport(), &menuEvent);
            QCoreApplication::processEvents();
            QVERIFY(parts(w).PopupMenu1->isVisible());
            QVERIFY(parts(w).menu_Del->isVisible());
            shot(parts(w).PopupMenu1, "24a-menu");
            QStringList items;
            for (QAction *a : parts(w).PopupMenu1->actions())
                if (a->isVisible())
                    items << a->text();
            qInfo().noquote() << "menu:" << items.join(" | ");
            // The popup is hidden so it does not hold focus or input during the delete below.
            parts(w).PopupMenu1->hide();
        }
        // With every goods row selected and the prompt answered Yes, both library rows are
        // removed.
        parts(w).cxGrid1TableView2->selectAll();
        fx.prompts.clear();
        fx.prompts.answers << Answer::Yes;
        parts(w).menu_Del->trigger();
        qInfo().noquote() << "delete:" << fx.prompts.transcript().join(" / ");
        QCOMPARE(parts(w).cxGrid1TableView2->model()->rowCount(), 0);
        shot(w, "24-deleted");
        fx.destroy();
    }
    // The settings dialog filled in by hand and saved: the export button
    // follows the invoice kind, and the values survive a restart.
    void settingsByHand()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Before the settings change, the export button carries a menu.
        QVERIFY(parts(w).Btn_Export->menu());
        whenShown<TForm_options>([](TForm_options *d) {
            // Each field is selected first, so the committed text replaces it. Text goes in as an
            // input method commit, as with Chinese typing.
            auto type = [d](const char *name, const QString &text) {
                auto *e = d->findChild<QLineEdit *>(name);
                e->selectAll();
                QInputMethodEvent ime;
                ime.setCommitString(text);
                QApplication::sendEvent(e, &ime);
            };
            type("Edit_XFMC", QStringLiteral("南京金禾商贸有限公司"));
            type("Edit_XFNSRSBH", QStringLiteral("91320100MA1XX00002"));
            type("Edit_KPR", QStringLiteral("王会计"));
            d->findChild<QRadioButton *>("radio_zdcf")->click();
            d->findChild<QCheckBox *>("CheckBox_SlZs")->click();
            d->findChild<QComboBox *>("cxComboBox_FPZL")->setCurrentIndex(2);
            QSpinBox *lines = d->findChild<QSpinBox *>("cxSpinEdit_MaxLine");
            lines->setFocus();
            lines->selectAll();
            // The spin box's text is selected, so typing "100" replaces the old maximum.
            QTest::keyClicks(lines, "100");
            shot(d, "30-settings-filled");
            d->findChild<QPushButton *>("Btn_Save")->click();
        });
        parts(w).Btn_Setup->click();
        QCOMPARE(FPSetup.XSF_MC, QStringLiteral("南京金禾商贸有限公司"));
        QCOMPARE(FPSetup.KPR, QStringLiteral("王会计"));
        QCOMPARE(FPSetup.method_ZDFP, 2);
        QCOMPARE(FPSetup.ZDFP_ZDCF_SLZS, false);
        QCOMPARE(FPSetup.FPZL, 2);
        QCOMPARE(FPSetup.Max_Line, 100);
        // After invoice kind 2 is saved, the export button loses its menu.
        QVERIFY(!parts(w).Btn_Export->menu());
        shot(w, "31-electronic-only");
        fx.destroy();
        // The global is reset to defaults before re-creating the window. The checks that follow
        // can only pass if the values were read back from stored settings.
        FPSetup = TFPSetup();
        w = fx.create();
        QCOMPARE(FPSetup.XSF_MC, QStringLiteral("南京金禾商贸有限公司"));
        QCOMPARE(FPSetup.FPZL, 2);
        QCOMPARE(FPSetup.Max_Line, 100);
        QCOMPARE(FPSetup.ZDFP_ZDCF_SLZS, false);
        QVERIFY(!parts(w).Btn_Export->menu());
        fx.destroy();
    }
    // Code files imported while both library tabs show many rows: the
    // import window's own connection must still be able to write.
    void codeFilesWhileTabsShown()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        w->show();
        QSqlDatabase db = libraryDb();
        // The 1000 inserts run in one transaction, so filling the library stays quick.
        db.transaction();
        for (int i = 0; i < 500; ++i) {
            execSql(libraryDb(), "insert into qyspbm(BM,MC,SSFLBM,SL) values(?,?,?,?)",
                    {QString::number(i), QStringLiteral("谷物%1").arg(i), QStringLiteral("1010101"), QStringLiteral("0.09")});
            execSql(libraryDb(), "insert into khxx(MC) values(?)", {QStringLiteral("客户%1").arg(i)});
        }
        db.commit();
        // Visiting both library tabs loads their many rows into views before the import writes to
        // the same database.
        parts(w).cxGrid1->setCurrentIndex(1);
        parts(w).cxGrid1->setCurrentIndex(2);
        parts(w).cxGrid1->setCurrentIndex(0);
        fx.writeGbk("goods.xml", "<Data TYPE=\"SPBIANMA\"><SPXX>"
                                 "<Row BM=\"001\" MC=\"小麦粉\" SL=\"0.09\" SPFLBM=\"1010101000000000000\"/>"
                                 "</SPXX></Data>");
        fx.writeGbk("cust.xml", "<Data TYPE=\"KEHUBIANMA\"><KHXX><Row MC=\"新客户\" NSRSBH=\"9131\"/></KHXX></Data>");
        importCodeFiles(fx, w, "40-goods-import", "41-customer-import");
        qInfo().noquote() << fx.prompts.transcript().join(" / ");
        QCOMPARE(selectText(libraryDb(), "select count(*) from qyspbm where MC=?", {QStringLiteral("小麦粉")}), QStringLiteral("1"));
        QCOMPARE(selectText(libraryDb(), "select SH from khxx where MC=?", {QStringLiteral("新客户")}), QStringLiteral("9131"));
        QVERIFY(parts(w).DataLst.contains(QStringLiteral("新客户")));
        // The same files again, changed, with "覆盖" left checked: replaced, not doubled.
        fx.writeGbk("goods.xml", "<Data TYPE=\"SPBIANMA\"><SPXX>"
                                 "<Row BM=\"001\" MC=\"小麦粉\" SL=\"0.13\" SPFLBM=\"1010101000000000000\"/>"
                                 "</SPXX></Data>");
        fx.writeGbk("cust.xml", "<Data TYPE=\"KEHUBIANMA\"><KHXX><Row MC=\"新客户\" NSRSBH=\"9132\"/></KHXX></Data>");
        importCodeFiles(fx, w, "42-goods-again", "43-customer-again");
        // The count and the maximum are joined in one string. "1/0.13" shows a single row carrying
        // the new rate.
        QCOMPARE(selectText(libraryDb(), "select count(*)||'/'||max(SL) from qyspbm where MC=?", {QStringLiteral("小麦粉")}), QStringLiteral("1/0.13"));
        QCOMPARE(selectText(libraryDb(), "select count(*)||'/'||max(SH) from khxx where MC=?", {QStringLiteral("新客户")}), QStringLiteral("1/9132"));
        // The customer name list is not duplicated after the second import.
        QCOMPARE(parts(w).DataLst.count(QStringLiteral("新客户")), 1);
        fx.destroy();
    }
    // Clicks on empty things: a first day with nothing imported yet.
    void emptyClicks()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        w->show();
        fx.prompts.clear();
        parts(w).btn_ZDFM->click();
        fx.prompts.answers << Answer::Yes;
        parts(w).MenuItem_zzfp->trigger();
        parts(w).MenuItem_dzfp->trigger();
        for (int tab : {0, 1, 2}) {
            parts(w).cxGrid1->setCurrentIndex(tab);
            w->cxGrid1TableView3DblClick();
            fx.prompts.answers << Answer::Yes;
            parts(w).menu_Del->trigger();
            fx.prompts.files.enqueue(fx.path(QStringLiteral("empty%1.xls").arg(tab)));
            parts(w).Excel1->trigger();
            test::XlsBook book(fx.path(QStringLiteral("empty%1.xls").arg(tab)));
            // A book that failed to open is reported as size (0, 0).
            qInfo() << "tab" << tab << "saved" << book.ok() << (book.ok() && book.select(0) ? book.dimensions() : qMakePair(0u, 0u));
        }
        // One character typed into the buyer box with no customers stored.
        parts(w).Edit_GFMC->setEditText(QStringLiteral("上"));
        qInfo().noquote() << fx.prompts.transcript().join(" / ");
        fx.destroy();
    }
};


// Creates the application object and runs each private slot in declaration order.
QTEST_MAIN(TestSellerDay)
#include "tst_sellerday.moc"

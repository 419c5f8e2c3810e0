/*
 * Drives the goods window (TForm_shangpin) and the customer window (TForm_khxx) end to end against
 * a CodeLibsFixture library. It covers both goods layouts, tax-code name look-ups, refused files,
 * the replace-or-keep Save merge, cancelling and modal interruption, another connection's locks,
 * and window geometry. Each test writes an XML file, builds a window and calls Timer1Timer itself
 * so the whole import runs before the next line. ScriptedPrompts records every message shown and
 * supplies the answers. LockHolder and ShowHook put another connection's lock in place at chosen
 * moments.
 */
#include "app/database.h"
#include "app/sqlitestatement.h"
#include "codelibs/texttablemodel.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "codelibsfixture.h"
#include "scriptedprompts.h"
#include "ui_unit_khxx.h"
#include "ui_unit_shangpin.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace qm;

namespace {

// Every element-layout file starts with this declaration; gb2312DeclaredFiles rewrites the
// encoding attribute in the declarations it builds.
const QString GbkDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n");

using test::goodsAttrFile;

// Wraps the children in a business element with id SPBM; rejectedFiles shows that another id, such
// as FPKJ, is refused.
QString goodsElemFile(const QStringList &children)
{
    return GbkDecl + "<business id=\"SPBM\" comment=\"x\">\n <body>\n  " + children.join("\n  ") + "\n </body>\n</business>\n";
}

using test::customerFile;

// The three header children that a goods-code file of the element layout
// has before its records.
const QStringList ElemHeader = {"<BBH>30.0</BBH>", "<SJ>2020-01-01</SJ>", "<SL>2</SL>"};

// Builds one BMXX record, with defaults filling every field. A null argument leaves its element
// out, while "" gives an empty element: bmxx("乙", "10301", "J2", "") gives <GGXH></GGXH>.
QString bmxx(const QString &spmc, const QString &scbm, const QString &jm = "J", const QString &ggxh = "G",
             const QString &jldw = "个", const QString &dj = "1.5", const QString &zzssl = "0.13")
{
    // isNull tells QString() apart from "", which is what lets a caller choose between a missing
    // element and an empty one.
    auto el = [](const QString &name, const QString &v) { return v.isNull() ? QString() : "<" + name + ">" + v + "</" + name + ">"; };
    return "<BMXX>" + el("SPMC", spmc) + el("SCBM", scbm) + el("JM", jm) + el("GGXH", ggxh) + el("JLDW", jldw) +
           el("DJ", dj) + el("ZZSSL", zzssl) + "</BMXX>";
}

// Reads one column of the window's preview model, one entry per model row, empty rows included.
QStringList previewColumn(const CodeFileImportWindow &w, int col)
{
    QStringList out;
    for (int r = 0; r < w.previewModel()->rowCount(); ++r)
        out << w.previewModel()->text(r, col);
    return out;
}

// Another program holding the library file for a while: a read
// transaction, or a write lock, taken on a connection of its own in a
// thread of its own.
class LockHolder {
public:
    // The thread starts while the object is being built. The connection name comes from this, so
    // two holders at once don't clash, and the 5 s busy timeout lets the holder wait its turn for
    // the lock.
    LockHolder(const QString &file, bool write, int holdMillis)
        : m_thread([file, write, holdMillis, this] {
              const QString name = QStringLiteral("LockHolder.%1").arg(quintptr(this));
              {
                  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                  db.setDatabaseName(file);
                  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
                  if (db.open()) {
                      QSqlQuery q(db);
                      bool ok = false;
                      if (write) {
                          // begin immediate takes the write lock at once rather than at the first
                          // write.
                          ok = q.exec(QStringLiteral("begin immediate"));
                      } else {
                          // A plain begin takes no lock in SQLite; the select, stepped with
                          // next(), is what puts the shared read lock in place for the rest of the
                          // hold.
                          ok = q.exec(QStringLiteral("begin")) && q.exec(QStringLiteral("select count(*) from ls_qyspbm")) &&
                               q.next();
                      }
                      // Set only after the lock is in place, so a caller that waits on held knows
                      // the lock exists.
                      held = ok;
                      QThread::msleep(holdMillis);
                      // Finishing the query first keeps an active statement from holding up the
                      // commit.
                      q.finish();
                      q.exec(QStringLiteral("commit"));
                  }
                  db.close();
              }
              // The inner block has ended by now, so no QSqlDatabase copy of this connection is
              // left when it is removed.
              QSqlDatabase::removeDatabase(name);
          })
    {
    }
    // Joining here means that resetting a holder waits until its lock is released and its
    // connection is gone.
    ~LockHolder() { m_thread.join(); }
    // Declared before m_thread, so it is set to false before the thread that writes it starts. The
    // test thread polls it.
    std::atomic<bool> held{false};

private:
    std::thread m_thread;
};

// Runs an action when a widget is shown.
class ShowHook : public QObject {
public:
    // The filter runs the action inside the Show event, before show() returns to its caller, and
    // returns false so the event still reaches the widget.
    ShowHook(QWidget *widget, std::function<void()> action) : m_action(std::move(action)) { widget->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            seen = true;
            m_action();
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

// The goods or the customer import window for a file.
std::unique_ptr<CodeFileImportWindow> importWindow(bool goods, const QString &file, const test::CodeLibsFixture &fx)
{
    // Only the goods window takes the tax database, which it needs for code-name look-ups.
    if (goods)
        return std::make_unique<TForm_shangpin>(nullptr, file, fx.taxDb());
    return std::make_unique<TForm_khxx>(nullptr, file);
}

} // namespace

class TestCodeImport : public QObject {
    Q_OBJECT
private slots:
    // Staged and preview values are checked for a record placed between two plain ones. Trailing
    // zeros leave the stored code ("1030100" becomes "10301", "0000" becomes empty). &apos; is
    // decoded, apostrophes are stored as they stand, and spaces are kept. A missing or empty MC,
    // or a missing SPFLBM, leaves the record out.
    void goodsAttributeLayout_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("staged");  // BM|MC|SSFLBM|SSFLBMMC|SL|JM|SPSM|GGXH|JLDW|DJ, or "" when not staged
        QTest::addColumn<QString>("preview"); // preview positions 0,1,2,3,4,5,6,7,11,13 joined by "|", "" for no row
        QTest::newRow("22-character code") << "<Row BM=\"1\" MC=\"大米\" SPFLBM=\"1030101010000000000000\" SL=\"0.09\"/>"
                                           << "1|大米|103010101|稻谷名|0.09|||||" << "1|大米|||0.09||||103010101|稻谷名";
        QTest::newRow("short code whole") << "<Row BM=\"2\" MC=\"面\" SPFLBM=\"1030100\"/>"
                                          << "2|面|10301|||||||" << "2|面|||||||10301|";
        QTest::newRow("all zeros") << "<Row BM=\"3\" MC=\"零\" SPFLBM=\"0000\"/>" << "3|零||||||||" << "3|零||||||||";
        QTest::newRow("every field") << "<X BM=\"4\" MC=\"笔\" JM=\"BI\" SPSM=\"税目\" SL=\"0.13\" GGXH=\"黑\" JLDW=\"支\" DJ=\"2.50\" SPFLBM=\"1030101010000000000\"/>"
                                     << "4|笔|103010101|稻谷名|0.13|BI|税目|黑|支|2.50" << "4|笔|BI|税目|0.13|黑|支|2.50|103010101|稻谷名";
        QTest::newRow("values untrimmed") << "<Row BM=\" 5\" MC=\" 盐 \" SPFLBM=\"10301\"/>" << " 5| 盐 |10301|||||||" << " 5| 盐 |||||||10301|";
        QTest::newRow("apostrophe in name") << "<Row BM=\"6\" MC=\"O'Neil&apos;s 茶\" GGXH=\"a'b\" SPFLBM=\"10301\"/>"
                                            << "6|O'Neil's 茶|10301|||||a'b||" << "6|O'Neil's 茶||||a'b|||10301|";
        QTest::newRow("apostrophe in code") << "<Row BM=\"7'\" MC=\"码\" SPFLBM=\"1'2\"/>" << "7'|码|1'2|||||||" << "7'|码|||||||1'2|";
        QTest::newRow("no name") << "<Row BM=\"8\" SPFLBM=\"10301\"/>" << "" << "";
        QTest::newRow("empty name") << "<Row BM=\"8\" MC=\"\" SPFLBM=\"10301\"/>" << "" << "";
        QTest::newRow("no code") << "<Row BM=\"9\" MC=\"无码\"/>" << "" << "";
    }
    void goodsAttributeLayout()
    {
        QFETCH(QString, record);
        QFETCH(QString, staged);
        QFETCH(QString, preview);
        test::CodeLibsFixture fx;
        // Only 103010101 has a tax entry, so it is the only code that gets a name and its SSFLBMMC
        // filled.
        fx.addTaxCode("103010101", "稻谷名", "稻谷", "0.09");
        // The record sits between two plain ones, so a row left out moves
        // the last one up.
        const QString file = fx.writeFile("sp.xml", goodsAttrFile({"<Row MC=\"首\" SPFLBM=\"1\"/>", record,
                                                                   "<Row MC=\"尾\" SPFLBM=\"1\"/>"}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_shangpin w(nullptr, file, fx.taxDb());
        // Called directly, the timer slot runs the whole import before returning, so the checks
        // below see the finished result.
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        const QStringList rows = fx.rows("select BM,MC,SSFLBM,SSFLBMMC,SL,JM,SPSM,GGXH,JLDW,DJ from ls_qyspbm order by rowid");
        QStringList expectedRows = {"|首|1|||||||"};
        if (!staged.isEmpty())
            expectedRows << staged;
        expectedRows << "|尾|1|||||||";
        QCOMPARE(rows, expectedRows);

        // The preview keeps three rows and 17 columns even when the middle record is left out.
        QCOMPARE(w.previewModel()->rowCount(), 3);
        QCOMPARE(w.previewModel()->columnCount(), 17);
        QStringList cells;
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 11, 13})
            cells << w.previewModel()->text(1, c);
        // With the middle record left out, 尾 moves up to row 1 and the last row stays empty.
        if (preview.isEmpty()) {
            QCOMPARE(previewColumn(w, 1), QStringList({"首", "尾", ""}));
        } else {
            QCOMPARE(cells.join('|'), preview);
            QCOMPARE(previewColumn(w, 1).last(), QStringLiteral("尾"));
        }
    }

    // Three header children come first. The OTHER element is skipped, and ZZSSL gives SL 0.13
    // instead of the tax entry's 0.09. An empty GGXH or a JLDW that isn't plain text stages JM,
    // GGXH, JLDW and DJ all empty. A missing SCBM or SPMC leaves the record out, and 戊 without
    // ZZSSL keeps SL empty.
    void goodsElementLayout()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("10301", "谷物", "谷", "0.09");
        QStringList children = ElemHeader;
        children << bmxx("甲", "1030100000000000000000")   // longer than 19: never cut
                 << "<OTHER><SPMC>跳过</SPMC><SCBM>1</SCBM></OTHER>"
                 << bmxx("乙", "10301", "J2", "")           // empty GGXH empties the group
                 << bmxx("丙", QString())                   // no SCBM: not staged
                 << bmxx("丁", "10301", "J4", "G4", "<b/>") // JLDW not plain text
                 << bmxx(QString(), "10301")                // no SPMC
                 << "<BMXX><SPMC>戊</SPMC><SCBM>1</SCBM><JM>J5</JM><GGXH>G5</GGXH><JLDW>件</JLDW><DJ>9</DJ></BMXX>";
        // Ten children in all: the 3 header ones and 7 under the body.
        const QString file = fx.writeFile("spbm.xml", goodsElemFile(children));
        TForm_shangpin w(nullptr, file, fx.taxDb());
        w.Timer1Timer();
        QCOMPARE(fx.rows("select BM,MC,SSFLBM,SSFLBMMC,SL,JM,GGXH,JLDW,DJ,SPSM from ls_qyspbm order by rowid"),
                 QStringList({"|甲|10301|谷物|0.13|J|G|个|1.5|", "|乙|10301|谷物|0.13|||||",
                              "|丁|10301|谷物|0.13|||||", "|戊|1|||J5|G5|件|9|"}));
        // Sized as children minus 3 = 7 rows; four filled from the top.
        QCOMPARE(previewColumn(w, 1), QStringList({"甲", "乙", "丁", "戊", "", "", ""}));
        // 甲's 22-character code loses its trailing zeros and becomes 10301, which the tax entry
        // names.
        QCOMPARE(previewColumn(w, 11).mid(0, 4), QStringList({"10301", "10301", "10301", "1"}));
    }

    // Five children give an initial size of 5 - 3 = 2, so the preview must add rows to show every
    // record.
    void goodsElementPreviewGrows()
    {
        // No header children: more records than "children minus 3".
        test::CodeLibsFixture fx;
        QStringList children;
        for (int i = 0; i < 5; ++i)
            children << bmxx(QString("品%1").arg(i), "1");
        TForm_shangpin w(nullptr, fx.writeFile("spbm.xml", goodsElemFile(children)), fx.taxDb());
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(previewColumn(w, 1), QStringList({"品0", "品1", "品2", "品3", "品4"}));
        QCOMPARE(fx.rows("select count(*) from ls_qyspbm"), QStringList({"5"}));
    }

    // The code names staged are what the statement "select SPMC from ssflbm
    // where spbm=?" gives for each code, also when the look-ups of a run are
    // spread over several staging groups; the borrowed tax-code connection
    // is left free afterwards.
    void codeNameLookups_data()
    {
        // When false, ssflbm is rebuilt with untyped columns, so numbers inserted into it stay
        // numbers.
        QTest::addColumn<bool>("typedColumns"); // the table's columns declared as text
        QTest::addColumn<QStringList>("taxRows"); // SPBM|SPMC, in table order
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        // Of two rows with code 101, the first one's name is used; 103 has no row and gets an
        // empty name.
        QTest::newRow("first row of a code wins") << true << QStringList({"101|甲", "102|乙", "101|丙"})
                                                  << QStringList({"101", "102", "103"})
                                                  << QStringList({"甲", "乙", ""});
        // "10a" doesn't match "10A", and "10" doesn't match "10 ": the look-up is exact.
        QTest::newRow("exact and case-sensitive") << true << QStringList({"10A|大", "10 |空格"})
                                                  << QStringList({"10a", "10A", "10"}) << QStringList({"", "大", ""});
        // 70 and 700 lose their trailing zeros and become 7 before the look-up, so all three get
        // 七.
        QTest::newRow("same code again") << true << QStringList({"7|七"}) << QStringList({"7", "70", "700"})
                                         << QStringList({"七", "七", "七"});
        // Untyped columns keep numbers as numbers: a number never equals the
        // code's text, and a floating-point name reads as the driver shows it.
        QTest::newRow("untyped columns") << false << QStringList({"#101|甲", "102|#1.0", "103|#2.5"})
                                         << QStringList({"101", "102", "103"}) << QStringList({"", "1", "2.5"});
    }
    void codeNameLookups()
    {
        QFETCH(bool, typedColumns);
        QFETCH(QStringList, taxRows);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        test::CodeLibsFixture fx;
        if (!typedColumns) {
            execSql(fx.taxDb(), "drop table ssflbm");
            execSql(fx.taxDb(), "create table ssflbm(SPBM, SPMC, SPJC, SL)");
        }
        // "#" marks a value stored as a number.
        auto value = [](const QString &v) {
            // Values marked with "#" are bound as doubles; all others are bound as text.
            return v.startsWith('#') ? QVariant(v.mid(1).toDouble()) : QVariant(v);
        };
        for (const QString &row : taxRows) {
            const QStringList f = row.split('|');
            execSql(fx.taxDb(), "insert into ssflbm(SPBM,SPMC) values(?,?)", {value(f[0]), value(f[1])});
        }
        QStringList records;
        for (int i = 0; i < codes.size(); ++i)
            records << QString("<R MC=\"品%1\" SPFLBM=\"%2\"/>").arg(i).arg(codes[i]);
        TForm_shangpin w(nullptr, fx.writeFile("f.xml", goodsAttrFile(records)), fx.taxDb());
        // A pause longer than a staging group before the last record, so
        // its look-up runs in a group of its own.
        connect(&w, &CodeFileImportWindow::recordProcessed, &w, [&](int n) {
            if (n == codes.size() - 1)
                QThread::msleep(250);
        });
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(fx.rows("select SSFLBMMC from ls_qyspbm order by rowid"), names);
        QCOMPARE(previewColumn(w, 13), names);
        QSqlDatabase tax = fx.taxDb();
        // transaction() succeeds only when the connection has no transaction open, so this shows
        // the borrowed connection was left free.
        QVERIFY2(tax.transaction(), qPrintable(tax.lastError().text()));
        tax.rollback();
    }

    // The UTF-8 declaration and encoding show the customer reader isn't bound to GBK. K2 has no MC
    // and is left out, the record named Other is staged whatever its tag, and BZ and SFZJY stay
    // NULL.
    void customerFileStaging()
    {
        test::CodeLibsFixture fx;
        const QString file = fx.writeFile(
            "kh.xml", customerFile({"<Row BM=\"K1\" MC=\"甲公司\" JM=\"JGS\" NSRSBH=\"9111\" DZ=\"北京 010\" YHZH=\"工行 1\" YJDZ=\"a@b\"/>",
                                    "<Row BM=\"K2\" NSRSBH=\"x\"/>",
                                    "<Other MC=\"Tom's\" DZ=\"O'St\" YHZH=\"B'k\" YJDZ=\"t'@x\"/>",
                                    "<Row MC=\"只有名称\"/>"})
                           .replace("encoding=\"GBK\"", "encoding=\"UTF-8\""),
            "UTF-8");
        TForm_khxx w(nullptr, file);
        w.Timer1Timer();
        QCOMPARE(fx.rows("select BM,MC,JM,SH,DZDH,YHZH,YJDZ,BZ,SFZJY from ls_khxx order by rowid"),
                 QStringList({"K1|甲公司|JGS|9111|北京 010|工行 1|a@b|<null>|<null>", "|Tom's|||O'St|B'k|t'@x|<null>|<null>",
                              "|只有名称||||||<null>|<null>"}));
        QCOMPARE(w.previewModel()->columnCount(), 11);
        // The preview is sized for all four records, so the row for the left-out one stays empty
        // at the end.
        QCOMPARE(previewColumn(w, 1), QStringList({"甲公司", "Tom's", "只有名称", ""}));
        QStringList first;
        for (int c = 0; c < 11; ++c)
            first << w.previewModel()->text(0, c);
        // The first row shows BM, MC, the tax number, the address, the bank and the e-mail
        // address, then five empty columns; JM is staged but not shown.
        QCOMPARE(first.join('|'), QStringLiteral("K1|甲公司|9111|北京 010|工行 1|a@b|||||"));
    }

    // A missing file, a wrong business id, broken or non-XML text, or a file of the other kind
    // must each give exactly one warning.
    void rejectedFiles_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::addColumn<QString>("content"); // empty: the file does not exist
        QTest::addColumn<QString>("warning");
        const QString sp = "warning: 文件格式不正确！请检查是否是从【税控开票软件】导出的自定义商品文件！";
        const QString kh = "warning: 文件格式不正确！请检查是否是从【开票软件】导出的客户编码文件！";
        QTest::newRow("goods: customer file") << true << customerFile({"<R MC=\"x\"/>"}) << sp;
        QTest::newRow("goods: wrong id") << true << GbkDecl + "<business id=\"FPKJ\"><body/></business>" << sp;
        QTest::newRow("goods: missing") << true << QString() << sp;
        QTest::newRow("goods: broken") << true << "<Data TYPE=\"SPBIANMA\"><SPXX>" << sp;
        QTest::newRow("customers: goods file") << false << goodsAttrFile({"<R MC=\"x\" SPFLBM=\"1\"/>"}) << kh;
        QTest::newRow("customers: no TYPE") << false << GbkDecl + "<Data><KHXX/></Data>" << kh;
        QTest::newRow("customers: not xml") << false << "MC,SH\n甲,1\n" << kh;
    }
    void rejectedFiles()
    {
        QFETCH(bool, goods);
        QFETCH(QString, content);
        QFETCH(QString, warning);
        test::CodeLibsFixture fx;
        fx.exec("insert into ls_qyspbm(MC) values('旧商品')");
        fx.exec("insert into ls_khxx(MC) values('旧客户')");
        // An empty content means no file is written, so the window is handed a path that doesn't
        // exist.
        const QString file = content.isEmpty() ? fx.dir() + "/none.xml" : fx.writeFile("f.xml", content);
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        std::unique_ptr<CodeFileImportWindow> w = importWindow(goods, file, fx);
        w->Timer1Timer();
        QCOMPARE(p.transcript(), QStringList({warning}));
        QCOMPARE(w->previewModel()->rowCount(), 0);
        // Both staging tables keep their old rows, so a refused file clears nothing.
        QCOMPARE(fx.rows("select MC from ls_qyspbm"), QStringList({"旧商品"}));
        QCOMPARE(fx.rows("select MC from ls_khxx"), QStringList({"旧客户"}));
        // Rows left by an earlier window are not this window's to merge.
        QVERIFY(!w->ownsStaging());
        p.answers << Answer::Yes;
        w->Btn_SaveClick();
        // Save with Yes merges nothing, because this window never owned the old rows.
        QCOMPARE(fx.rows(goods ? "select MC from qyspbm" : "select MC from khxx"), QStringList());
    }

    // The TYPE is right but only a KHXX container is present. No prompt is shown, and the old
    // goods staging row is deleted, unlike with a refused file, while the customer staging table
    // stays untouched.
    void noContainer()
    {
        test::CodeLibsFixture fx;
        fx.exec("insert into ls_qyspbm(MC) values('旧')");
        fx.exec("insert into ls_khxx(MC) values('旧客户')");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_shangpin w(nullptr, fx.writeFile("f.xml", GbkDecl + "<Data TYPE=\"SPBIANMA\"><KHXX/></Data>"), fx.taxDb());
        w.show();
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        QVERIFY(!w.ui()->cxProgressBar1->isVisible());
        QCOMPARE(fx.rows("select count(*) from ls_qyspbm"), QStringList({"0"}));
        // The other kind's staging table is untouched.
        QCOMPARE(fx.rows("select MC from ls_khxx"), QStringList({"旧客户"}));
        p.answers << Answer::Yes;
        w.Btn_SaveClick();
        // Save still closes the window after Yes, with nothing to merge.
        QVERIFY(!w.isVisible());
        QCOMPARE(fx.rows("select count(*) from qyspbm"), QStringList({"0"}));
    }

    // Same refusal as in the engine test, here through the customer window: the refused record is
    // marked and the rest of its group is still staged.
    void stagingFailureMarksError()
    {
        test::CodeLibsFixture fx;
        fx.exec("create trigger refuse before insert on ls_khxx when new.MC = '坏' "
                "begin select raise(abort, 'refused'); end");
        TForm_khxx w(nullptr, fx.writeFile("kh.xml", customerFile({"<R MC=\"好\"/>", "<R MC=\"坏\"/>", "<R MC=\"也好\"/>"})));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(previewColumn(w, 1), QStringList({"好", "Error:坏", "也好"}));
        QCOMPARE(fx.rows("select MC from ls_khxx order by rowid"), QStringList({"好", "也好"}));
    }

    // " 乙 " and "乙" are alike once trimmed, so only the first of them is merged. A library name
    // matches a staged one after trimming: replace deletes the library entry and keep skips the
    // staged row. &#9; becomes a tab that the database's trim doesn't remove, so 乙 and 乙\t both
    // stay.
    void save_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("library"); // name|code before
        QTest::addColumn<QStringList>("expected"); // name|code after, by ID
        QTest::addColumn<QStringList>("staged");   // name|code, in file order
        // "乙"|3 is the second staged row of one trimmed name.
        const QStringList repeats = {"甲|1", " 乙 |2", "乙|3", "丙|4"};
        QTest::newRow("goods replace") << true << true << QStringList{"乙|9", "丁|9"}
                                       << QStringList{"丁|9", "甲|1", " 乙 |2", "丙|4"} << repeats;
        QTest::newRow("goods keep") << true << false << QStringList{"乙 |9", "丁|9"}
                                    << QStringList{"乙 |9", "丁|9", "甲|1", "丙|4"} << repeats;
        QTest::newRow("customers replace") << false << true << QStringList{"  甲|9"}
                                           << QStringList{"甲|1", " 乙 |2", "丙|4"} << repeats;
        QTest::newRow("customers keep") << false << false << QStringList{"  甲|9"}
                                        << QStringList{"  甲|9", " 乙 |2", "丙|4"} << repeats;
        // No two staged names alike: every staged row is added.
        QTest::newRow("goods replace, names distinct")
            << true << true << QStringList{" 乙|9", "丁|9"} << QStringList{"丁|9", "丙|1", "乙|2", "甲|3"}
            << QStringList{"丙|1", "乙|2", "甲|3"};
        QTest::newRow("customers replace, names distinct")
            << false << true << QStringList{"甲 |9"} << QStringList{"甲|1", "乙|2"} << QStringList{"甲|1", "乙|2"};
        // A tab is no blank to the database: both names are kept.
        QTest::newRow("goods replace, names apart by a tab")
            << true << true << QStringList{"乙|9"} << QStringList{"乙|1", "乙\t|2"}
            << QStringList{"乙|1", "乙&#9;|2"};
    }
    void save()
    {
        QFETCH(bool, goods);
        QFETCH(bool, replace);
        QFETCH(QStringList, library);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, staged);
        test::CodeLibsFixture fx;
        for (const QString &entry : library) {
            const QStringList f = entry.split('|');
            if (goods)
                fx.addGoods(f[0], f[1]);
            else
                fx.addCustomer(f[0], f[1]);
        }
        QStringList records;
        for (const QString &s : staged) {
            const QStringList f = s.split('|');
            // Goods records carry their code in SPFLBM and customer records in NSRSBH, which is
            // merged as SH.
            records << (goods ? QString("<R MC=\"%1\" SPFLBM=\"%2\"/>") : QString("<R MC=\"%1\" NSRSBH=\"%2\"/>")).arg(f[0], f[1]);
        }
        std::unique_ptr<CodeFileImportWindow> w;
        QCheckBox *box = nullptr;
        if (goods) {
            auto sp = std::make_unique<TForm_shangpin>(nullptr, fx.writeFile("f.xml", goodsAttrFile(records)), fx.taxDb());
            box = sp->ui()->cxCheckBox_SP;
            w = std::move(sp);
        } else {
            auto kh = std::make_unique<TForm_khxx>(nullptr, fx.writeFile("f.xml", customerFile(records)));
            box = kh->ui()->cxCheckBox_SP;
            w = std::move(kh);
        }
        // The replace box starts ticked, and the test then sets it from its data row.
        QVERIFY(box->isChecked()); // ticked in the layout
        box->setChecked(replace);
        w->show();
        w->Timer1Timer();

        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::No;
        w->Btn_SaveClick();
        // After No, the library's row count must still equal the number of library entries added
        // before.
        QVERIFY(w->isVisible()); // No keeps the window open and changes nothing
        QCOMPARE(fx.rows(goods ? "select count(*) from qyspbm" : "select count(*) from khxx"),
                 QStringList({QString::number(library.size())}));
        p.answers << Answer::Yes;
        w->Btn_SaveClick();
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        const QString question = goods ? "question: 将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？"
                                       : "question: 保存表中的客户编码信息？";
        // Exactly two prompts: the same question for the No and for the Yes.
        QCOMPARE(p.transcript(), QStringList({question, question}));
        QCOMPARE(fx.rows(goods ? "select MC||'|'||SSFLBM from qyspbm order by ID" : "select MC||'|'||SH from khxx order by ID"),
                 expected);
    }

    void cancelChangesNothing()
    {
        test::CodeLibsFixture fx;
        fx.addCustomer("甲", "1");
        TForm_khxx w(nullptr, fx.writeFile("kh.xml", customerFile({"<R MC=\"甲\" NSRSBH=\"2\"/>", "<R MC=\"乙\"/>"})));
        w.show();
        w.Timer1Timer();
        // Cancel closes the window with Rejected, merges nothing and leaves both staged rows in
        // ls_khxx.
        w.Btn_cancelClick();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(fx.rows("select MC||'|'||SH from khxx"), QStringList({"甲|1"}));
        QCOMPARE(fx.rows("select count(*) from ls_khxx"), QStringList({"2"}));
    }

    void modalRunInterrupted_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("merged");
        // A Save pressed after the third record merges only the three records staged by then.
        QTest::newRow("save") << "save" << int(QDialog::Accepted) << QStringList{"品1", "品2", "品3"};
        QTest::newRow("cancel") << "cancel" << int(QDialog::Rejected) << QStringList{};
        QTest::newRow("close box") << "close" << int(QDialog::Rejected) << QStringList{};
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected) << QStringList{};
    }
    void modalRunInterrupted()
    {
        // The window starts by itself 300 ms after it is created and stays
        // responsive while it stages. Save pressed in the middle merges what
        // is staged so far; whatever closes it, the window closes only once
        // the whole file is staged.
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(QStringList, merged);
        test::CodeLibsFixture fx;
        QStringList records;
        for (int i = 1; i <= 6; ++i)
            records << QString("<R MC=\"品%1\" SPFLBM=\"1\"/>").arg(i);
        TForm_shangpin w(nullptr, fx.writeFile("f.xml", goodsAttrFile(records)), fx.taxDb());
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        p.answers << Answer::Yes;
        QElapsedTimer clock;
        qint64 startedAfter = -1;
        int stillOpenAt = 0;
        QList<int> progress;
        // The bar's value is recorded for each record while the bar is visible.
        connect(&w, &CodeFileImportWindow::recordProcessed, &w, [&](int n) {
            if (w.ui()->cxProgressBar1->isVisible())
                progress << w.ui()->cxProgressBar1->value();
            if (n == 1)
                startedAfter = clock.elapsed();
            if (n == 3) {
                // A zero-time single shot runs the action from the event loop that staging keeps
                // running, after this signal handler has returned.
                QTimer::singleShot(0, &w, [&w, action] {
                    if (action == "save")
                        w.Btn_SaveClick();
                    else if (action == "cancel")
                        w.Btn_cancelClick();
                    else if (action == "close")
                        w.close();
                    else
                        QTest::keyClick(&w, Qt::Key_Escape);
                });
            }
            // Becomes 6 only if the window is still open at the last record, though the action ran
            // after the third.
            if (n == 6 && w.isVisible())
                stillOpenAt = n;
        });
        // A hang ends after 10 s with 99, a result that matches no data row.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &w, [&w] { w.done(99); });
        guard.start(10000);
        clock.start();
        // exec is entered without calling Timer1Timer; the window starts the import by its own
        // timer.
        QCOMPARE(w.exec(), result);
        // 250 leaves some margin below the 300 ms start delay.
        QVERIFY2(startedAfter >= 250, qPrintable(QString::number(startedAfter)));
        QCOMPARE(stillOpenAt, 6);
        // The bar runs to children minus one; the last step is past its end.
        QCOMPARE(progress, QList<int>({1, 2, 3, 4, 5, 5}));
        QVERIFY(!w.ui()->cxProgressBar1->isVisible());
        QCOMPARE(fx.rows("select MC from qyspbm order by ID"), merged);
        // All six records are staged whichever action closed the window.
        QCOMPARE(fx.rows("select count(*) from ls_qyspbm"), QStringList({"6"}));
        QCOMPARE(w.windowTitle(), "导入自定义商品编码文件：" + w.ShangPin_Filename);
    }

    // The tax table is dropped after the first record, so the second record's look-up fails and
    // ends the import with one error prompt while the window stays open.
    void lookupFailureEndsImport()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("101", "甲类");
        TForm_shangpin w(nullptr, fx.writeFile("f.xml", goodsAttrFile({"<R MC=\"一\" SPFLBM=\"101\"/>",
                                                                      "<R MC=\"二\" SPFLBM=\"102\"/>",
                                                                      "<R MC=\"三\" SPFLBM=\"103\"/>"})),
                         fx.taxDb());
        connect(&w, &CodeFileImportWindow::recordProcessed, &w, [&fx](int n) {
            if (n == 1)
                execSql(fx.taxDb(), "drop table ssflbm");
        });
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        w.show();
        w.Timer1Timer();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].kind, MsgKind::Error);
        QVERIFY(w.isVisible());
        QVERIFY(!w.isStaging());
        // What was staged before the failure stays staged, and is seen by
        // the main window's own connection.
        QCOMPARE(fx.rows("select MC||'|'||SSFLBMMC from ls_qyspbm"), QStringList({"一|甲类"}));
        // Only the first record reached the preview; the rows for the other two stay empty.
        QCOMPARE(previewColumn(w, 1), QStringList({"一", "", ""}));
        // The borrowed connection is left without a transaction.
        QSqlDatabase tax = fx.taxDb();
        QVERIFY(tax.transaction());
        tax.rollback();
    }

    // Cancel at 50 ms comes before the 300 ms start. The 400 ms wait passes the start time, and
    // the old row shows that staging never ran, not even its clearing of the table.
    void closedBeforeStartNeverImports()
    {
        test::CodeLibsFixture fx;
        fx.exec("insert into ls_khxx(MC) values('旧客户')");
        TForm_khxx w(nullptr, fx.writeFile("kh.xml", customerFile({"<R MC=\"新\"/>"})));
        QTimer::singleShot(50, &w, &CodeFileImportWindow::Btn_cancelClick);
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QTest::qWait(400);
        QCOMPARE(fx.rows("select MC from ls_khxx"), QStringList({"旧客户"}));
    }

    void lockedLibraryDuringStaging_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read transaction") << false;
        QTest::newRow("write lock") << true;
    }
    void lockedLibraryDuringStaging()
    {
        // Whatever fails and whenever, a record shown plainly is staged and
        // a record marked "Error:" is not.
        QFETCH(bool, write);
        test::CodeLibsFixture fx;
        // Forty records at 15 ms each keep staging going long enough for the lock holders to take
        // part.
        const int count = 40;
        QStringList records;
        // Fields of varying lengths, some empty: a redone record must stage
        // every one of its own values.
        QHash<QString, QString> expected;
        for (int i = 1; i <= count; ++i) {
            // bm repeats the last digit of i, i % 7 times, and jm is set only for odd i. For i = 9
            // that gives bm "99" and jm "J81"; for i = 14 both are empty.
            const QString name = QString("品%1").arg(i), bm = QString(i % 7, QChar('0' + i % 10)),
                          jm = i % 2 ? QString("J%1").arg(i * i) : QString();
            records << QString("<R BM=\"%1\" MC=\"%2\" JM=\"%3\" GGXH=\"规%4\" SPFLBM=\"1\"/>")
                           .arg(bm, name, jm)
                           .arg(i);
            expected.insert(name, QStringList({bm, name, jm, QString("规%1").arg(i), "1"}).join('|'));
        }
        TForm_shangpin w(nullptr, fx.writeFile("f.xml", goodsAttrFile(records)), fx.taxDb());
        // The window's connection is open already: its wait for a lock is
        // shortened on the engine, so the writer outlasts both tries.
        sqlite3_busy_timeout(sqliteHandle(w.connection()), 60);
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        std::unique_ptr<LockHolder> holder;
        // A writer arrives when the staging table has been emptied, before
        // the first record.
        ShowHook hook(w.ui()->cxProgressBar1, [&] {
            // (A long check of the file shows the bar too, in thousandths.)
            if (!write || holder || w.ui()->cxProgressBar1->maximum() != count - 1)
                return;
            holder = std::make_unique<LockHolder>(fx.dir() + "/custom.dll", true, 300);
            QElapsedTimer wait;
            wait.start();
            while (!holder->held && wait.elapsed() < 5000)
                QThread::msleep(1);
        });
        w.show();
        // In read mode a reader joins at the third record. The 15 ms sleep per record spreads the
        // records over several staging groups.
        connect(&w, &CodeFileImportWindow::recordProcessed, &w, [&](int n) {
            // A reader arrives while a group is open and stays past its commit.
            if (n == 3 && !write)
                holder = std::make_unique<LockHolder>(fx.dir() + "/custom.dll", false, 400);
            QThread::msleep(15);
        });
        w.Timer1Timer();
        // Resetting joins the holder's thread, so its lock is gone before the checks.
        holder.reset();
        QVERIFY(p.shown.isEmpty());
        QStringList plain, marked;
        for (const QString &name : previewColumn(w, 1))
            (name.startsWith("Error:") ? marked : plain) << name;
        QCOMPARE(plain.size() + marked.size(), count);
        // The staging table holds exactly the plainly shown names, in preview order.
        QCOMPARE(fx.rows("select MC from ls_qyspbm order by rowid"), plain);
        QVERIFY(!plain.isEmpty());
        QStringList rows;
        for (const QString &name : plain)
            rows << expected.value(name);
        // Each staged row must carry its own record's BM, JM and GGXH, including the empty ones,
        // not values left over from another record.
        QCOMPARE(fx.rows("select BM||'|'||MC||'|'||JM||'|'||GGXH||'|'||SSFLBM from ls_qyspbm order by rowid"), rows);
        if (write) { // the first records met the lock on both tries
            QVERIFY(hook.seen);
            QVERIFY(!marked.isEmpty());
        }
    }

    // The rows a large earlier import left in the staging table are deleted
    // in parts; every one of them goes, however they fall into parts.
    void earlierStagingRowsAllDeleted_data()
    {
        QTest::addColumn<int>("earlier");
        for (int n : {0, 1, 9999, 10000, 10001, 25000})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void earlierStagingRowsAllDeleted()
    {
        QFETCH(int, earlier);
        test::CodeLibsFixture fx;
        // The recursive query always yields i = 1, but the outer i <= ? filter then removes it, so
        // a count of 0 inserts no rows.
        fx.exec("insert into ls_khxx(MC) with recursive c(i) as (select 1 union all select i + 1 from c where i < ?) "
                "select '旧' || i from c where i <= ?",
                {earlier, earlier});
        QCOMPARE(fx.rows("select count(*) from ls_khxx"), QStringList({QString::number(earlier)}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_khxx w(nullptr, fx.writeFile("kh.xml", customerFile({"<R MC=\"甲\"/>", "<R MC=\"乙\"/>"})));
        w.show();
        w.Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        // Only the two new records remain in staging, however many old rows there were.
        QCOMPARE(fx.rows("select MC from ls_khxx order by rowid"), QStringList({"甲", "乙"}));
        p.answers << Answer::Yes;
        w.Btn_SaveClick();
        QCOMPARE(fx.rows("select MC from khxx order by ID"), QStringList({"甲", "乙"}));
    }

    void onlyOwnStagingIsMerged()
    {
        // A goods import cancelled, then a customer file picked through the
        // goods menu: Save must not merge the cancelled rows over the newer
        // library entry.
        test::CodeLibsFixture fx;
        fx.addGoods("笔", "999");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        {
            // This window stages two goods rows and is cancelled, which leaves them in ls_qyspbm.
            TForm_shangpin w(nullptr, fx.writeFile("a.xml", goodsAttrFile({"<R MC=\"笔\" SPFLBM=\"1\"/>", "<R MC=\"纸\" SPFLBM=\"2\"/>"})),
                             fx.taxDb());
            w.show();
            w.Timer1Timer();
            QVERIFY(w.ownsStaging());
            w.Btn_cancelClick();
        }
        QCOMPARE(fx.rows("select count(*) from ls_qyspbm"), QStringList({"2"}));
        {
            // A customer file opened in the goods window is refused with a warning; the replace
            // box is still ticked when Save is pressed.
            TForm_shangpin w(nullptr, fx.writeFile("k.xml", customerFile({"<R MC=\"客户\"/>"})), fx.taxDb());
            w.show();
            w.Timer1Timer();
            QCOMPARE(p.transcript(), QStringList({"warning: 文件格式不正确！请检查是否是从【税控开票软件】导出的自定义商品文件！"}));
            QCOMPARE(w.previewModel()->rowCount(), 0);
            QVERIFY(w.ui()->cxCheckBox_SP->isChecked());
            p.answers << Answer::Yes;
            w.Btn_SaveClick();
            QVERIFY(!w.isVisible());
        }
        {
            // Save before the import has started.
            TForm_shangpin w(nullptr, fx.writeFile("b.xml", goodsAttrFile({"<R MC=\"墨\" SPFLBM=\"3\"/>"})), fx.taxDb());
            w.show();
            p.answers << Answer::Yes;
            w.Btn_SaveClick();
            QVERIFY(!w.isVisible());
        }
        // The library keeps only 笔|999: none of the three Saves merged the cancelled 笔 and 纸 rows.
        QCOMPARE(fx.rows("select MC||'|'||SSFLBM from qyspbm order by ID"), QStringList({"笔|999"}));
    }

    void failedMergeDeletesNothing()
    {
        // The replace and the merge go together: a merge that fails leaves
        // the entries it would have replaced.
        test::CodeLibsFixture fx;
        fx.addCustomer("甲", "1");
        // The trigger refuses every insert into khxx, so the merge fails while replace is ticked.
        fx.exec("create trigger refuse before insert on khxx begin select raise(abort, 'refused'); end");
        TForm_khxx w(nullptr, fx.writeFile("kh.xml", customerFile({"<R MC=\"甲\" NSRSBH=\"2\"/>"})));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        w.show();
        w.Timer1Timer();
        QVERIFY(w.ui()->cxCheckBox_SP->isChecked());
        p.answers << Answer::Yes;
        w.Btn_SaveClick();
        // The window stays open, and the second prompt is an error carrying the trigger's message.
        QVERIFY(w.isVisible());
        QCOMPARE(p.shown.size(), 2);
        QCOMPARE(p.shown[1].kind, MsgKind::Error);
        QVERIFY(p.shown[1].text.contains("refused"));
        // The old 甲|1 survives, so the deletion for replace didn't happen without the insert.
        QCOMPARE(fx.rows("select MC||'|'||SH from khxx"), QStringList({"甲|1"}));
    }

    void gb2312DeclaredFiles_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::addColumn<QString>("encoding");
        // Different spellings of the GB2312 label, all on bytes written as GBK.
        QTest::newRow("goods gb2312") << true << "gb2312";
        QTest::newRow("goods GB_2312-80") << true << "GB_2312-80";
        QTest::newRow("customers gb2312") << false << "gb2312";
        QTest::newRow("customers GB2312") << false << "GB2312";
    }
    void gb2312DeclaredFiles()
    {
        // Names with characters that GBK has and GB2312 lacks.
        QFETCH(bool, goods);
        QFETCH(QString, encoding);
        test::CodeLibsFixture fx;
        const QString names = "喆堃|镕昇";
        const QStringList two = names.split('|');
        QString text = goods ? goodsAttrFile({"<R MC=\"" + two[0] + "\" SPFLBM=\"1\"/>", "<R MC=\"" + two[1] + "\" SPFLBM=\"2\"/>"})
                             : customerFile({"<R MC=\"" + two[0] + "\"/>", "<R MC=\"" + two[1] + "\"/>"});
        text.replace("encoding=\"GBK\"", "encoding=\"" + encoding + "\"");
        const QString file = fx.writeFile("f.xml", text, "GBK");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        std::unique_ptr<CodeFileImportWindow> w = importWindow(goods, file, fx);
        w->Timer1Timer();
        QVERIFY(p.shown.isEmpty());
        // Both names arrive whole, so the declared GB2312 text is decoded as GBK.
        QCOMPARE(fx.rows(goods ? "select MC from ls_qyspbm order by rowid" : "select MC from ls_khxx order by rowid"), two);
        QCOMPARE(previewColumn(*w, 1), two);
    }

    void deepFileIsRejected_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::newRow("goods") << true;
        QTest::newRow("customers") << false;
    }
    void deepFileIsRejected()
    {
        // Nesting this deep crashed the document loader; it is a file of
        // the wrong format.
        QFETCH(bool, goods);
        test::CodeLibsFixture fx;
        fx.exec("insert into ls_qyspbm(MC) values('旧商品')");
        fx.exec("insert into ls_khxx(MC) values('旧客户')");
        // 150000 nested elements inside one record.
        const int levels = 150000;
        const QString deep = QString("<R MC=\"x\" SPFLBM=\"1\">") + QString("<a>").repeated(levels) +
                             QString("</a>").repeated(levels) + "</R>";
        const QString file = fx.writeFile("deep.xml", goods ? goodsAttrFile({deep}) : customerFile({deep}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        std::unique_ptr<CodeFileImportWindow> w = importWindow(goods, file, fx);
        w->Timer1Timer();
        // The deep file gets the same format warning as any refused file, and neither staging
        // table is touched.
        QCOMPARE(p.transcript(), QStringList({goods ? "warning: 文件格式不正确！请检查是否是从【税控开票软件】导出的自定义商品文件！"
                                                    : "warning: 文件格式不正确！请检查是否是从【开票软件】导出的客户编码文件！"}));
        QCOMPARE(w->previewModel()->rowCount(), 0);
        QCOMPARE(fx.rows("select MC from ls_qyspbm"), QStringList({"旧商品"}));
        QCOMPARE(fx.rows("select MC from ls_khxx"), QStringList({"旧客户"}));
    }

    void windowsUseTheirOwnConnection()
    {
        test::CodeLibsFixture fx;
        TForm_khxx a(nullptr, fx.writeFile("a.xml", customerFile({})));
        TForm_khxx b(nullptr, fx.writeFile("b.xml", customerFile({})));
        // Each window opens its own named connection, apart from other windows and from the main
        // library connection.
        QVERIFY(a.connection().connectionName() != b.connection().connectionName());
        QVERIFY(a.connection().connectionName() != libraryDb().connectionName());
        // The connection opens custom.dll in the fixture's directory.
        QCOMPARE(a.connection().databaseName(), fx.dir() + "/custom.dll");
        QCOMPARE(a.windowTitle(), "导入客户编码文件：" + a.khxx_Filename);
    }

    void fixedSizeCentredOnDesktop()
    {
        test::CodeLibsFixture fx;
        QWidget owner;
        owner.setGeometry(10, 10, 300, 200);
        TForm_shangpin w(&owner, fx.writeFile("a.xml", goodsAttrFile({})), fx.taxDb());
        // The start timer is stopped, so no import runs while size and position are checked.
        w.Timer1->stop();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Size, minimum and maximum are all 786×440, so the window can't be resized.
        QCOMPARE(w.size(), QSize(786, 440));
        QCOMPARE(w.minimumSize(), QSize(786, 440));
        QCOMPARE(w.maximumSize(), QSize(786, 440));
        // The window is centred on its screen's available area, within 4 pixels, not on its owner.
        const QPoint centre = w.screen()->availableGeometry().center();
        QVERIFY2((w.geometry().center() - centre).manhattanLength() <= 4,
                 qPrintable(QString("%1,%2").arg(w.geometry().center().x()).arg(w.geometry().center().y())));
    }
};

// A full application is needed because the windows and their widgets are real.
QTEST_MAIN(TestCodeImport)
#include "tst_codeimport.moc"

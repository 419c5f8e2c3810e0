// The code-file import engine driven without a window: what it stages,
// what it shows through its view, the redo of a refused record and what
// Save merges.

#include "codelibs/codefileimporter.h"
#include "codelibs/customercodefile.h"
#include "codelibs/goodscodefile.h"
#include "codelibsfixture.h"
#include "scriptedprompts.h"

#include <QtTest>

using namespace qm;

namespace {

using test::customerFile;
using test::goodsAttrFile;

// A view that keeps the preview as rows of "|"-joined cells and counts
// what it was asked to do.
class RecordingView : public CodeFileImportView {
public:
    // One QStringList per preview row; setPreviewRow grows a row's cells on demand, so rows can
    // have different lengths.
    QList<QStringList> rows;
    // Numbers passed to recordRead, in call order; the goods test expects 1, 2, 3 for three
    // records, the unstaged one included.
    QList<int> recordsRead;
    int events = 0;
    // Both progress values start at -1, so a test can tell whether setProgressRange or setProgress
    // was ever called.
    int progressMaximum = -1;
    int progress = -1;
    bool progressVisible = false;
    bool batchOpen = false;
    bool endedComplete = false;
    // Returned by replaceChosen; saveMergesOnlyWhatWasStaged sets it from its data row to pick
    // replace or keep.
    bool replace = true;

    // Only counted; goodsStagedAndShown expects at least one call per record.
    void processEvents() override { ++events; }
    bool progressShown() const override { return progressVisible; }
    void showProgress(bool shown) override { progressVisible = shown; }
    void setProgressRange(int maximum) override { progressMaximum = maximum; }
    void setProgress(int value) override { progress = value; }
    // Pre-sizes the grid to count empty rows. The goods test gets three rows for three records
    // though only two are staged, so the size follows the count given, not what is staged.
    void beginPreview(int count) override
    {
        batchOpen = true;
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows << QStringList();
    }
    void appendPreviewRow() override { rows << QStringList(); }
    // Values and positions are paired index by index up to the shorter list; a negative position
    // drops its value and the row is padded with empty cells up to the target. Example: values
    // {"a","b","c"} with positions {0,-1,3} on an empty row give {"a","","","c"}.
    void setPreviewRow(int row, const QStringList &values, const QList<int> &positions) override
    {
        QStringList &cells = rows[row];
        for (int i = 0; i < values.size() && i < positions.size(); ++i) {
            const int c = positions.at(i);
            if (c < 0)
                continue;
            while (cells.size() <= c)
                cells << QString();
            cells[c] = values.at(i);
        }
    }
    // Writes through operator[], so the row and the column must already exist.
    void setPreviewCell(int row, int column, const QString &text) override { rows[row][column] = text; }
    // Closes the batch and keeps whether it ended complete; the goods test expects a complete end.
    void endPreview(bool complete) override
    {
        batchOpen = false;
        endedComplete = complete;
    }
    void recordRead(int number) override { recordsRead << number; }
    bool replaceChosen() const override { return replace; }

    // QStringList::value returns an empty string past a row's end, so a row that was never filled
    // reads as "".
    QStringList column(int c) const
    {
        QStringList out;
        for (const QStringList &r : rows)
            out << r.value(c);
        return out;
    }
};

} // namespace

// Each slot builds its own fixture, scripted prompts and RecordingView, and drives
// CodeFileImporter straight through stageFile and save with no window.
class TestCodeFileImporter : public QObject {
    Q_OBJECT
private slots:
    // The 22-character code is stored as "103010101" and gets the fixture's name for it, while
    // "10301" has no tax entry and so no name. The nameless second record is read but not staged.
    void goodsStagedAndShown()
    {
        test::CodeLibsFixture fx;
        fx.addTaxCode("103010101", "稻谷名", "稻谷", "0.09");
        const QString file = fx.writeFile(
            "sp.xml", goodsAttrFile({"<Row BM=\"1\" MC=\"大米\" SPFLBM=\"1030101010000000000000\" SL=\"0.09\"/>",
                                 "<Row BM=\"2\" SPFLBM=\"1\"/>", // no name: read, not staged
                                 "<Row BM=\"3\" MC=\"面\" JM=\"M\" SPFLBM=\"10301\"/>"}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        RecordingView view;
        // The engine takes ownership of the format; the goods format is given the tax database for
        // code-name look-ups.
        CodeFileImporter engine(std::make_unique<GoodsCodeFormat>(fx.taxDb()), &view);
        engine.stageFile(file);
        QVERIFY(p.shown.isEmpty());
        // stageFile has returned, so staging is over, and this engine now owns the staging rows it
        // wrote.
        QVERIFY(!engine.isStaging());
        QVERIFY(engine.ownsStaging());
        QCOMPARE(fx.rows("select BM,MC,SSFLBM,SSFLBMMC,SL,JM from ls_qyspbm order by rowid"),
                 QStringList({"1|大米|103010101|稻谷名|0.09|", "3|面|10301|||M"}));
        // Sized for three records; the one without a name leaves its row empty.
        QCOMPARE(view.rows.size(), 3);
        QCOMPARE(view.column(1), QStringList({"大米", "面", ""}));
        // Preview column 11 holds the stored code and column 13 its looked-up name.
        QCOMPARE(view.column(11), QStringList({"103010101", "10301", ""}));
        QCOMPARE(view.column(13), QStringList({"稻谷名", "", ""}));
        QCOMPARE(view.recordsRead, QList<int>({1, 2, 3}));
        // Three records give a range of 2 and a last progress of 3: the bar runs to the count
        // minus one and the last step goes past it.
        QCOMPARE(view.progressMaximum, 2);
        QCOMPARE(view.progress, 3);
        QVERIFY(!view.progressVisible);
        QVERIFY(!view.batchOpen);
        QVERIFY(view.endedComplete);
        QVERIFY(view.events >= 3); // once a record at least
    }

    // NSRSBH lands in SH and DZ in DZDH. The second record, with only BM and MC, is staged with
    // its other fields empty.
    void customersStagedAndShown()
    {
        test::CodeLibsFixture fx;
        const QString file = fx.writeFile(
            "kh.xml", customerFile({"<R BM=\"1\" MC=\"甲公司\" JM=\"J\" NSRSBH=\"91\" DZ=\"路1号\" YHZH=\"行\" YJDZ=\"a@b\"/>",
                                    "<R BM=\"2\" MC=\"乙公司\"/>"}));
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        RecordingView view;
        CodeFileImporter engine(std::make_unique<CustomerCodeFormat>(), &view);
        engine.stageFile(file);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(fx.rows("select BM,MC,JM,SH,DZDH,YHZH,YJDZ from ls_khxx order by rowid"),
                 QStringList({"1|甲公司|J|91|路1号|行|a@b", "2|乙公司|||||"}));
        // JM is staged but not shown.
        QCOMPARE(view.rows.value(0), QStringList({"1", "甲公司", "91", "路1号", "行", "a@b"}));
        QCOMPARE(view.column(1), QStringList({"甲公司", "乙公司"}));
    }

    // A goods engine handed a customer file shows exactly one warning with its rejectText, takes
    // no ownership and fills no preview row.
    void otherKindRefused()
    {
        test::CodeLibsFixture fx;
        fx.exec("insert into ls_qyspbm(MC) values('旧')");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        RecordingView view;
        CodeFileImporter engine(std::make_unique<GoodsCodeFormat>(fx.taxDb()), &view);
        engine.stageFile(fx.writeFile("kh.xml", customerFile({"<R MC=\"甲\"/>"})));
        QCOMPARE(p.transcript(), QStringList({"warning: " + engine.texts().rejectText}));
        QVERIFY(!engine.ownsStaging());
        QVERIFY(view.rows.isEmpty());
        // Save merges nothing it did not stage, and leaves others' rows be.
        p.answers << Answer::Yes;
        // save still returns true after the Yes answer, but with no owned staging it adds nothing
        // to qyspbm and leaves the old ls_qyspbm row as it was.
        QVERIFY(engine.save());
        QCOMPARE(fx.rows("select count(*) from qyspbm"), QStringList({"0"}));
        QCOMPARE(fx.rows("select MC from ls_qyspbm"), QStringList({"旧"}));
    }

    void refusedRecordMarkedAfterRedo()
    {
        test::CodeLibsFixture fx;
        // The trigger aborts the insert of the record named '坏' only, so the staging group holding
        // it fails.
        fx.exec("create trigger refuse before insert on ls_khxx when new.MC = '坏' "
                "begin select raise(abort, 'refused'); end");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        RecordingView view;
        CodeFileImporter engine(std::make_unique<CustomerCodeFormat>(), &view);
        engine.stageFile(fx.writeFile("kh.xml", customerFile({"<R MC=\"好\"/>", "<R MC=\"坏\"/>", "<R MC=\"也好\"/>"})));
        QVERIFY(p.shown.isEmpty());
        // The group is redone record by record: only the refused one is
        // left out, and it is marked.
        QCOMPARE(view.column(1), QStringList({"好", "Error:坏", "也好"}));
        QCOMPARE(fx.rows("select MC from ls_khxx order by rowid"), QStringList({"好", "也好"}));
        p.answers << Answer::Yes;
        // Only the two staged records reach khxx, in file order.
        QVERIFY(engine.save());
        QCOMPARE(fx.rows("select MC from khxx order by ID"), QStringList({"好", "也好"}));
    }

    // The library already holds 乙|9 and 丁|9, and 甲|1 and 乙|2 are staged. Replace deletes the
    // library's 乙 and appends both staged rows; keep skips the staged 乙 and appends only 甲.
    void saveMergesOnlyWhatWasStaged_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("expected"); // name|code, by ID
        QTest::newRow("replace") << true << QStringList{"丁|9", "甲|1", "乙|2"};
        QTest::newRow("keep") << false << QStringList{"乙|9", "丁|9", "甲|1"};
    }
    void saveMergesOnlyWhatWasStaged()
    {
        QFETCH(bool, replace);
        QFETCH(QStringList, expected);
        test::CodeLibsFixture fx;
        fx.addGoods("乙", "9");
        fx.addGoods("丁", "9");
        // Rows an earlier import left behind are emptied, never merged.
        fx.exec("insert into ls_qyspbm(MC, SSFLBM) values('旧', '8')");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        RecordingView view;
        view.replace = replace;
        CodeFileImporter engine(std::make_unique<GoodsCodeFormat>(fx.taxDb()), &view);
        engine.stageFile(fx.writeFile("sp.xml", goodsAttrFile({"<R MC=\"甲\" SPFLBM=\"1\"/>", "<R MC=\"乙\" SPFLBM=\"2\"/>"})));
        QVERIFY(p.shown.isEmpty());

        // A No answer makes save return false and leaves qyspbm as it was.
        p.answers << Answer::No;
        QVERIFY(!engine.save());
        QCOMPARE(fx.rows("select MC||'|'||SSFLBM from qyspbm order by ID"), QStringList({"乙|9", "丁|9"}));

        p.answers << Answer::Yes;
        QVERIFY(engine.save());
        // The confirmation question is the last prompt, worded by the engine's confirmText.
        QCOMPARE(p.transcript().last(), "question: " + engine.texts().confirmText);
        QCOMPARE(fx.rows("select MC||'|'||SSFLBM from qyspbm order by ID"), expected);
    }
};

// Runs without a widget application, since RecordingView stands in for a window.
QTEST_GUILESS_MAIN(TestCodeFileImporter)
#include "tst_codefileimporter.moc"

#pragma once
// The engine of the code-file imports, without a window: it checks one
// code file, stages its records in a staging table and merges them into
// the library on Save. What it shows (progress, preview, the replace
// choice) and the answering of window messages go through a view that the
// window gives it; its messages go through the prompts service.

#include "app/sqlitestatement.h"
#include "codelibs/codefilereader.h"

#include <QElapsedTimer>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What one format gives the engine for one record.
struct StagingRecord {
    QStringList values; // bound to the staging statement, in its order
};

// The fixed texts and statements of one kind of import.
struct ImportTexts {
    QString captionPrefix;
    QString stagingTable;
    QString insertSql;     // staging insert with "?" placeholders
    QString confirmText;   // asked before the merge
    QString replaceSql;    // removes library entries named like a staged row
    QString mergeSql;      // adds the staged rows whose names are new
    // The same merge right after the replace, when no library entry shares
    // a name with a staged row any more: it leaves the library table out,
    // so the engine need not copy the rows aside before inserting them.
    QString mergeAfterReplaceSql;
    // Copies every staged row in staging order: the merge after the replace
    // when no two staged rows share a trimmed name.
    QString copyStagedSql;
    QString rejectText;    // warning for a file of another kind
    // The preview position of each staged value, in the statement's order;
    // -1 for a value not shown.
    QList<int> previewPositions;
    QStringList previewCaptions;

    // Sets the replace and the three merges from the library table and the
    // columns copied into it from the staging table, so that the merges
    // cannot drift apart.
    void setMergeStatements(const QString &libraryTable, const QString &columns);
};

// One kind of code file: how it is recognised and how its records read.
class CodeFileFormat {
public:
    explicit CodeFileFormat(ImportTexts texts);
    virtual ~CodeFileFormat();
    const ImportTexts &texts() const { return m_texts; }

    // True when a file whose document element is this is of this kind.
    virtual bool recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes) = 0;
    // The name of the record container below the document element.
    virtual QString containerName() const = 0;
    virtual int previewRows(int containerChildren) const = 0;
    // Called once before the first record of a run.
    virtual void beginRun() {}
    // Called once when a run ends, also when it fails.
    virtual void endRun() {}
    // Called when a group of staged records has been committed or redone.
    virtual void groupEnded() {}
    // The record of one child, or nothing when it is not staged.
    virtual std::optional<StagingRecord> readRecord(const RecordNode &child) = 0;

private:
    ImportTexts m_texts;
};

// What the engine shows and asks while it works; every hook does nothing
// unless the window (or a test) gives it something to do.
class CodeFileImportView {
public:
    virtual ~CodeFileImportView();
    // Runs queued window messages.
    virtual void processEvents() {}
    // The window has been asked to close: a long pass stops early.
    virtual bool closeRequested() const { return false; }

    virtual bool progressShown() const { return false; }
    virtual void showProgress(bool shown) { (void)shown; }
    virtual void setProgressRange(int maximum) { (void)maximum; }
    virtual void setProgress(int value) { (void)value; }

    // The preview is sized for a run; its cell changes until endPreview
    // are shown at once.
    virtual void beginPreview(int rows) { (void)rows; }
    virtual void appendPreviewRow() {}
    // values in the staging statement's order; positions as in ImportTexts.
    virtual void setPreviewRow(int row, const QStringList &values, const QList<int> &positions)
    {
        (void)row, (void)values, (void)positions;
    }
    virtual void setPreviewCell(int row, int column, const QString &text) { (void)row, (void)column, (void)text; }
    // complete: the run read the whole file.
    virtual void endPreview(bool complete) { (void)complete; }

    // After each child of the record container (its number, from 1).
    virtual void recordRead(int number) { (void)number; }
    // Whether Save replaces the library entries named like a staged row.
    virtual bool replaceChosen() const { return true; }
};

class CodeFileImporter {
public:
    // Opens the engine's own connection to the library database in the
    // program folder. view may be null: nothing is shown.
    explicit CodeFileImporter(std::unique_ptr<CodeFileFormat> format, CodeFileImportView *view = nullptr);
    ~CodeFileImporter();
    CodeFileImporter(const CodeFileImporter &) = delete;
    CodeFileImporter &operator=(const CodeFileImporter &) = delete;

    const ImportTexts &texts() const { return m_format->texts(); }
    QSqlDatabase connection() const;
    bool isStaging() const { return m_staging; }
    // Whether the staging table holds this engine's records: only those
    // are merged by save.
    bool ownsStaging() const { return m_ownsStaging; }

    // Checks the file and stages its records; a file of another kind, or a
    // damaged one, is refused with a warning and stages nothing. Read and
    // database failures are thrown.
    void stageFile(const QString &fileName);
    // Asks the confirmation; on Yes merges the staged rows into the
    // library. False when the user said No.
    bool save();

private:
    // A first pass over the file: its kind, whether it is well-formed, and
    // the number of children of its record container. False when the
    // window was closed meanwhile.
    bool scanFile(const QString &fileName, CodeFileScan &scan);
    // Empties the staging table; false (and nothing deleted) when the window
    // was closed meanwhile.
    bool emptyStaging();
    // Runs queued window messages now and then during a long pass.
    void keepAnswering();

    // Records are staged in short transactions: one commit per record would
    // make a large file take minutes. A group that cannot be committed (or
    // in which a statement failed) is redone record by record.
    void stageRecord(const QStringList &values, int row);
    bool runInsert(const QStringList &values);
    // One statement alone, run a second time when it fails.
    bool runInsertAlone(const QStringList &values);
    void commitBatch();
    void redoGroup();
    void markError(int row, const QStringList &values);
    // The replace (when asked) and the merge of the staged rows.
    void mergeStaged(bool replace);

    std::unique_ptr<CodeFileFormat> m_format;
    CodeFileImportView *m_view;
    QString m_connectionName;
    bool m_staging = false;
    bool m_ownsStaging = false;
    bool m_batchOpen = false;
    int m_previewRowCount = 0;
    QElapsedTimer m_batchAge;
    QElapsedTimer m_answered;
    QElapsedTimer m_progressShown;
    // The staging insert, prepared once per run on the engine itself: the
    // driver's binding layers cost more than the insert.
    SqliteStatement m_insert;
    // The records of the open group, kept for a redo: their texts go into
    // one buffer that later groups reuse, so a group costs no new memory.
    struct Pending {
        int row;
        int values;
    };
    std::vector<Pending> m_group;
    std::u16string m_groupText;
    std::vector<int> m_groupLengths;
    void clearGroup();
    // A hash of the trimmed name of every record sent to the staging
    // table by this engine: when no two are equal, no two staged rows share
    // a name and Save can copy the rows without looking for repeats.
    std::vector<size_t> m_nameKeys;
    // The index among the staged values of the name, shown in the second
    // preview column; -1 when none is.
    int m_namePosition = -1;
    int m_nameValue = -1; // as m_namePosition, -1 once a record lacks it
    bool namesMayRepeat();
};

} // namespace qm

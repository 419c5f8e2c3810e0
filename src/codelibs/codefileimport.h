#pragma once
// Common frame of the two code-file import windows: a modal window that
// stages the records of one code file in a staging table, shows them in a
// preview and merges them into its library on Save.

#include "app/sqlitestatement.h"
#include "codelibs/codefilereader.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qm {

class TextTableModel;

// What one format gives the frame for one record.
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

class CodeFileImportWindow : public QDialog {
    Q_OBJECT
public:
    ~CodeFileImportWindow() override;

    const QString &fileName() const { return m_fileName; }
    // The window's own connection to the library database.
    QSqlDatabase connection() const;
    TextTableModel *previewModel() const { return m_model; }
    QTableView *previewView() const { return m_grid; }
    QTimer *Timer1 = nullptr;
    bool isStaging() const { return m_staging; }
    // Whether the staging table holds this window's records: only those
    // are merged by Save.
    bool ownsStaging() const { return m_ownsStaging; }

public slots:
    void Timer1Timer();
    void Btn_SaveClick();
    void Btn_cancelClick();
    // A window closed before its first tick never starts its import.
    void done(int result) override;

signals:
    // The first tick: the import of the file starts.
    void importStarted();
    // After each child of the record container (its number, from 1).
    void recordProcessed(int number);
    // The import of the file has ended (also after a rejection or failure).
    void importFinished();

protected:
    CodeFileImportWindow(QWidget *owner, const QString &fileName, ImportTexts texts);

    // Wires the layout's widgets; called by the derived window after setupUi.
    void attachLayout(QTableView *grid, QProgressBar *progress, QCheckBox *replace, QPushButton *save,
                      QPushButton *cancel);

    // The staging frame for one file.
    void InsertFile_BW(const QString &fileName);

    // Format hooks.
    // True when a file whose document element is this is of this window's
    // kind.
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

    // The close box and Escape: during a staging run the window closes
    // once the run has ended.
    void reject() override;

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
    void markError(int row);
    // The replace (when asked) and the merge of the staged rows.
    void mergeStaged(bool replace);
    void requestClose(int result);

    QString m_fileName;
    ImportTexts m_texts;
    QString m_connectionName;
    TextTableModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QProgressBar *m_progress = nullptr;
    QCheckBox *m_replace = nullptr;
    bool m_staging = false;
    std::optional<int> m_pendingClose;
    bool m_ownsStaging = false;
    bool m_batchOpen = false;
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
    // table in this window: when no two are equal, no two staged rows share
    // a name and Save can copy the rows without looking for repeats.
    std::vector<size_t> m_nameKeys;
    int m_nameValue = -1; // index of the name among the staged values
    bool namesMayRepeat();
};

} // namespace qm

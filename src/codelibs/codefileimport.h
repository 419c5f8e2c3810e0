#pragma once
// Common frame of the two code-file import windows: a modal window that
// stages the records of one code file in a staging table, shows them in a
// preview and merges them into its library on Save.

#include <QDialog>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <initializer_list>
#include <optional>
#include <utility>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qm {

class TextTableModel;

// What one format gives the frame for one record.
struct StagingRecord {
    QVariantList values;  // bound to the staging statement, in its order
    QStringList preview;  // preview cells by position

    // A preview row of the given width with the listed cells filled.
    static QStringList previewRow(int columns, std::initializer_list<std::pair<int, QString>> cells);
};

// The fixed texts and statements of one kind of import.
struct ImportTexts {
    QString captionPrefix;
    QString stagingTable;
    QString insertSql;     // staging insert with "?" placeholders
    QString confirmText;   // asked before the merge
    QString replaceSql;    // removes library entries named like a staged row
    QString mergeSql;      // adds the staged rows whose names are new
    QString rejectText;    // warning for a file of another kind
    QStringList previewCaptions;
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

public slots:
    void Timer1Timer();
    void Btn_SaveClick();
    void Btn_cancelClick();
    // A window closed before its first tick never starts its import.
    void done(int result) override;

signals:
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
    // True when the loaded file is of this window's kind.
    virtual bool recognise(const QDomDocument &doc) = 0;
    virtual QDomNode findContainer(const QDomDocument &doc) const = 0;
    virtual int previewRows(const QDomNode &container) const = 0;
    // The record of one child, or nothing when it is not staged.
    virtual std::optional<StagingRecord> readRecord(const QDomNode &child) = 0;

    // The close box and Escape: during a staging run the window closes
    // once the run has ended.
    void reject() override;

private:
    // Statements of a staging run are grouped into short transactions: one
    // commit per record would make a large file take minutes.
    void beginWrite();
    void commitBatch(bool quiet = false);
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
    bool m_batchOpen = false;
    QElapsedTimer m_batchAge;
};

} // namespace qm

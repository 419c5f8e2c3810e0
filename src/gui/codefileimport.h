#pragma once
// Common frame of the two code-file import windows: a modal window that
// runs the import engine on one code file, shows its progress and preview
// and has it merge the staged records into its library on Save.

#include "codelibs/codefileimporter.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>
#include <memory>
#include <optional>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qm {

class TextTableModel;

class CodeFileImportWindow : public QDialog, private CodeFileImportView {
    Q_OBJECT
public:
    ~CodeFileImportWindow() override;

    const QString &fileName() const { return m_fileName; }
    // The window's own connection to the library database.
    QSqlDatabase connection() const { return m_engine->connection(); }
    TextTableModel *previewModel() const { return m_model; }
    QTableView *previewView() const { return m_grid; }
    QTimer *Timer1 = nullptr;
    bool isStaging() const { return m_engine->isStaging(); }
    // Whether the staging table holds this window's records: only those
    // are merged by Save.
    bool ownsStaging() const { return m_engine->ownsStaging(); }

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
    CodeFileImportWindow(QWidget *owner, const QString &fileName, std::unique_ptr<CodeFileFormat> format);

    // Wires the layout's widgets; called by the derived window after setupUi.
    void attachLayout(QTableView *grid, QProgressBar *progress, QCheckBox *replace, QPushButton *save,
                      QPushButton *cancel);

    // The staging of one file, by the engine.
    void InsertFile_BW(const QString &fileName);

    // The close box and Escape: during a staging run the window closes
    // once the run has ended.
    void reject() override;

private:
    // What the engine shows and asks.
    void processEvents() override;
    bool closeRequested() const override { return m_pendingClose.has_value(); }
    bool progressShown() const override;
    void showProgress(bool shown) override;
    void setProgressRange(int maximum) override;
    void setProgress(int value) override;
    void beginPreview(int rows) override;
    void appendPreviewRow() override;
    void setPreviewRow(int row, const QStringList &values, const QList<int> &positions) override;
    void setPreviewCell(int row, int column, const QString &text) override;
    void endPreview(bool complete) override;
    void recordRead(int number) override { emit recordProcessed(number); }
    bool replaceChosen() const override;

    void requestClose(int result);

    QString m_fileName;
    std::unique_ptr<CodeFileImporter> m_engine;
    TextTableModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QProgressBar *m_progress = nullptr;
    QCheckBox *m_replace = nullptr;
    std::optional<int> m_pendingClose;
};

} // namespace qm

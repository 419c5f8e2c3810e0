#include "gui/codefileimport.h"
#include "gui/librarytabs.h"
#include "gui/readonlyview.h"
#include "codelibs/xmlpath.h"
#include "platform/errors.h"
#include "platform/localfiles.h"
#include "gui/screenfit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace qm {

namespace {
constexpr int ClientWidth = 786;
constexpr int ClientHeight = 440;
} // namespace

CodeFileImportWindow::CodeFileImportWindow(QWidget *owner, const QString &fileName,
                                           std::unique_ptr<CodeFileFormat> format)
    : QDialog(owner), m_fileName(fileName),
      m_engine(std::make_unique<CodeFileImporter>(std::move(format), static_cast<CodeFileImportView *>(this)))
{
    setModal(true);
    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &CodeFileImportWindow::Timer1Timer);
    Timer1->start();
}

CodeFileImportWindow::~CodeFileImportWindow()
{
    // The engine ends its work while the preview and the bar still exist.
    m_engine.reset();
}

void CodeFileImportWindow::attachLayout(QTableView *grid, QProgressBar *progress, QCheckBox *replace,
                                        QPushButton *save, QPushButton *cancel)
{
    m_grid = grid;
    m_progress = progress;
    m_replace = replace;
    const ImportTexts &texts = m_engine->texts();
    setWindowTitle(texts.captionPrefix + readablePath(m_fileName));
    // A fixed dialog frame centred on the desktop, not on the main window.
    setFixedSize(ClientWidth, ClientHeight);
    keepOnScreen(this, Placement::CentreOnArea);
    setupReadOnlyView(grid, true);
    // Fitting the columns reads the rows in view and this many more: a
    // large preview would otherwise hold the window at the end of a run.
    grid->horizontalHeader()->setResizeContentsPrecision(200);
    m_model = textModel(grid);
    m_model->setColumns(texts.previewCaptions);
    progress->hide();
    connect(save, &QPushButton::clicked, this, &CodeFileImportWindow::Btn_SaveClick);
    connect(cancel, &QPushButton::clicked, this, &CodeFileImportWindow::Btn_cancelClick);
}

void CodeFileImportWindow::Timer1Timer()
{
    Timer1->stop();
    emit importStarted();
    guarded([this] {
        // A name in GBK bytes opens as the sales-list import opens it.
        const LocalFile local(m_fileName);
        InsertFile_BW(local.path());
    });
    emit importFinished();
    if (m_pendingClose) {
        const int result = *m_pendingClose;
        m_pendingClose.reset();
        done(result);
    }
}

void CodeFileImportWindow::InsertFile_BW(const QString &fileName) { m_engine->stageFile(fileName); }

void CodeFileImportWindow::processEvents() { QCoreApplication::processEvents(); }

bool CodeFileImportWindow::progressShown() const { return m_progress->isVisible(); }

void CodeFileImportWindow::showProgress(bool shown) { m_progress->setVisible(shown); }

void CodeFileImportWindow::setProgressRange(int maximum) { m_progress->setRange(0, maximum); }

void CodeFileImportWindow::setProgress(int value) { m_progress->setValue(value); }

void CodeFileImportWindow::beginPreview(int rows)
{
    m_model->beginBatch();
    m_model->setRowCount(rows);
}

void CodeFileImportWindow::appendPreviewRow() { m_model->appendRow(); }

void CodeFileImportWindow::setPreviewRow(int row, const QStringList &values, const QList<int> &positions)
{
    m_model->setRowCells(row, values, positions);
}

void CodeFileImportWindow::setPreviewCell(int row, int column, const QString &text)
{
    m_model->setCell(row, column, text);
}

void CodeFileImportWindow::endPreview(bool complete)
{
    m_model->endBatch();
    if (complete)
        m_grid->resizeColumnsToContents();
}

bool CodeFileImportWindow::replaceChosen() const { return m_replace->isChecked(); }

void CodeFileImportWindow::Btn_SaveClick()
{
    // Presses while a merge runs wait for it: the merge closes the window.
    guarded([this] {
        if (m_engine->save())
            requestClose(QDialog::Accepted);
    });
}

void CodeFileImportWindow::Btn_cancelClick() { requestClose(QDialog::Rejected); }

void CodeFileImportWindow::requestClose(int result)
{
    // During a staging run the window closes once the run has ended.
    if (m_engine->isStaging())
        m_pendingClose = result;
    else
        done(result);
}

void CodeFileImportWindow::reject() { requestClose(QDialog::Rejected); }

void CodeFileImportWindow::done(int result)
{
    Timer1->stop();
    QDialog::done(result);
}

} // namespace qm

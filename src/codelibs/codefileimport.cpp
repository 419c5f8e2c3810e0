#include "codelibs/codefileimport.h"
#include "app/database.h"
#include "codelibs/librarytabs.h"
#include "codelibs/texttablemodel.h"
#include "codelibs/xmlpath.h"
#include "platform/errors.h"
#include "platform/programfile.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QSqlError>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace qm {

namespace {
int g_connectionSerial = 0;
constexpr qint64 BatchMillis = 200;
} // namespace

QStringList StagingRecord::previewRow(int columns, std::initializer_list<std::pair<int, QString>> cells)
{
    QStringList row(columns, QString());
    for (const auto &[position, text] : cells)
        row[position] = text;
    return row;
}

CodeFileImportWindow::CodeFileImportWindow(QWidget *owner, const QString &fileName, ImportTexts texts)
    : QDialog(owner), m_fileName(fileName), m_texts(std::move(texts))
{
    setModal(true);
    // Each window has a connection of its own to the library database.
    m_connectionName = QStringLiteral("CodeFileImport.ZConnection1.%1").arg(++g_connectionSerial);
    openSqlite(m_connectionName, programDir() + QStringLiteral("custom.dll"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &CodeFileImportWindow::Timer1Timer);
    Timer1->start();
}

CodeFileImportWindow::~CodeFileImportWindow()
{
    commitBatch(true);
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase CodeFileImportWindow::connection() const { return QSqlDatabase::database(m_connectionName, false); }

void CodeFileImportWindow::attachLayout(QTableView *grid, QProgressBar *progress, QCheckBox *replace,
                                        QPushButton *save, QPushButton *cancel)
{
    m_grid = grid;
    m_progress = progress;
    m_replace = replace;
    setWindowTitle(m_texts.captionPrefix + m_fileName);
    setupReadOnlyView(grid, true);
    m_model = textModel(grid);
    m_model->setColumns(m_texts.previewCaptions);
    progress->hide();
    connect(save, &QPushButton::clicked, this, &CodeFileImportWindow::Btn_SaveClick);
    connect(cancel, &QPushButton::clicked, this, &CodeFileImportWindow::Btn_cancelClick);
}

void CodeFileImportWindow::Timer1Timer()
{
    Timer1->stop();
    guarded([this] { InsertFile_BW(m_fileName); });
    emit importFinished();
    if (m_pendingClose) {
        const int result = *m_pendingClose;
        m_pendingClose.reset();
        done(result);
    }
}

void CodeFileImportWindow::InsertFile_BW(const QString &fileName)
{
    m_staging = true;
    struct EndRun {
        CodeFileImportWindow *w;
        bool locked = false;
        ~EndRun()
        {
            w->commitBatch(true);
            if (locked) {
                w->m_model->endBatch();
                w->m_progress->hide();
            }
            w->m_staging = false;
        }
    } endRun{this};

    // The file is loaded once, both to tell its kind and to stage it; one
    // that cannot be loaded is of no kind.
    QDomDocument doc;
    bool loaded = true;
    try {
        doc = LoadXmlFile(fileName);
    } catch (const EReadError &) {
        loaded = false;
    }
    if (!loaded || !recognise(doc)) {
        prompts().warning(m_texts.rejectText);
        return;
    }
    const QSqlDatabase db = connection();
    execSql(db, QStringLiteral("delete from ") + m_texts.stagingTable);

    const QDomNode container = findContainer(doc);
    if (container.isNull())
        return;
    const QDomNodeList children = container.childNodes();
    const int count = children.count();

    m_progress->setRange(0, std::max(count - 1, 0));
    m_progress->setValue(0);
    m_progress->show();
    m_model->beginBatch();
    endRun.locked = true;
    m_model->setRowCount(previewRows(container));

    int nextRow = 0;
    for (int i = 0; i < count; ++i) {
        QCoreApplication::processEvents();
        m_progress->setValue(i + 1);
        std::optional<StagingRecord> record = readRecord(children.at(i));
        if (record) {
            beginWrite();
            if (!execLibraryStatement(db, m_texts.insertSql, record->values))
                record->preview[1] = QStringLiteral("Error:") + record->preview[1];
            // More records than the preview was sized for: it grows.
            if (nextRow >= m_model->rowCount())
                m_model->appendRow();
            for (int col = 0; col < record->preview.size(); ++col)
                m_model->setCell(nextRow, col, record->preview.at(col));
            ++nextRow;
        }
        emit recordProcessed(i + 1);
    }
    commitBatch();
    endRun.locked = false;
    m_model->endBatch();
    m_grid->resizeColumnsToContents();
    m_progress->hide();
}

void CodeFileImportWindow::beginWrite()
{
    if (m_batchOpen && m_batchAge.elapsed() >= BatchMillis)
        commitBatch();
    if (!m_batchOpen) {
        // When no transaction can be begun each statement commits by itself.
        QSqlDatabase db = connection();
        m_batchOpen = db.transaction();
        m_batchAge.start();
    }
}

void CodeFileImportWindow::commitBatch(bool quiet)
{
    if (!m_batchOpen)
        return;
    m_batchOpen = false;
    QSqlDatabase db = connection();
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        if (!quiet)
            throw EDatabaseError(message);
    }
}

void CodeFileImportWindow::Btn_SaveClick()
{
    guarded([this] {
        if (!prompts().confirm(m_texts.confirmText))
            return;
        // Rows staged so far take effect before the merge reads them.
        commitBatch();
        const QSqlDatabase db = connection();
        if (m_replace->isChecked())
            execSql(db, m_texts.replaceSql);
        execSql(db, m_texts.mergeSql);
        requestClose(QDialog::Accepted);
    });
}

void CodeFileImportWindow::Btn_cancelClick() { requestClose(QDialog::Rejected); }

void CodeFileImportWindow::requestClose(int result)
{
    // During a staging run the window closes once the run has ended.
    if (m_staging)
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

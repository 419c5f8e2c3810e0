#include "codelibs/codefileimport.h"
#include "app/database.h"
#include "codelibs/librarytabs.h"
#include "codelibs/texttablemodel.h"
#include "codelibs/xmlpath.h"
#include "platform/errors.h"
#include "platform/localfiles.h"
#include "platform/programfile.h"
#include "platform/screenfit.h"
#include "platform/prompts.h"
#include "platform/xmlfile.h"

#include <QCheckBox>
#include <algorithm>
#include <QCoreApplication>
#include <memory>
#include <QProgressBar>
#include <QSqlError>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <sqlite3.h>

namespace qm {

namespace {
int g_connectionSerial = 0;
constexpr qint64 BatchMillis = 200;
// A group also ends at this many records, so the texts kept for its redo
// fit in buffers that every later group reuses.
constexpr size_t BatchRecords = 2000;
// Longest time a pass over the file goes without running window messages.
constexpr qint64 AnswerMillis = 20;
constexpr int ProgressSteps = 1000;
// Rows of the staging table deleted by one statement: about 10 ms.
constexpr int StagingDeleteRows = 10000;
constexpr int ClientWidth = 786;
constexpr int ClientHeight = 440;
} // namespace

void ImportTexts::setMergeStatements(const QString &libraryTable, const QString &columns)
{
    const QString &staging = stagingTable;
    // Same rows as comparing every pair of trimmed names, without the
    // quadratic scan that made large files slow.
    replaceSql = QStringLiteral("delete from %1 where trim(MC) in (select trim(MC) from %2 where MC is not null)")
                     .arg(libraryTable, staging);
    const QString head = QStringLiteral("insert into %1(%2) select %2 from %3 a ").arg(libraryTable, columns, staging);
    // The first staged row of each trimmed name.
    const QString firstOfName =
        QStringLiteral("a.rowid in (select min(rowid) from %1 where MC is not null group by trim(MC))").arg(staging);
    mergeSql = head +
               QStringLiteral("where a.MC is null or (%1 and trim(a.MC) not in "
                              "(select trim(MC) from %2 where MC is not null)) order by a.rowid")
                   .arg(firstOfName, libraryTable);
    mergeAfterReplaceSql = head + QStringLiteral("where a.MC is null or %1 order by a.rowid").arg(firstOfName);
    copyStagedSql = head + QStringLiteral("order by a.rowid");
}

CodeFileImportWindow::CodeFileImportWindow(QWidget *owner, const QString &fileName, ImportTexts texts)
    : QDialog(owner), m_fileName(fileName), m_texts(std::move(texts))
{
    setModal(true);
    // Each window has a connection of its own to the library database.
    m_connectionName = QStringLiteral("CodeFileImport.ZConnection1.%1").arg(++g_connectionSerial);
    // Group commits then need no sync of the disk each: on a busy disk those
    // syncs held the window for a tenth of a second now and then.
    tuneLibraryConnection(openSqlite(m_connectionName, programDir() + QStringLiteral("custom.dll")));

    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &CodeFileImportWindow::Timer1Timer);
    Timer1->start();
}

CodeFileImportWindow::~CodeFileImportWindow()
{
    commitBatch();
    m_insert.finalize();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // The merge of a Save, and the staged rows of any window, leave
        // the log: the library is one file again while the program runs on.
        checkpointLibrary(db);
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
    setWindowTitle(m_texts.captionPrefix + readablePath(m_fileName));
    // A fixed dialog frame centred on the desktop, not on the main window.
    setFixedSize(ClientWidth, ClientHeight);
    keepOnScreen(this, Placement::CentreOnArea);
    setupReadOnlyView(grid, true);
    // Fitting the columns reads the rows in view and this many more: a
    // large preview would otherwise hold the window at the end of a run.
    grid->horizontalHeader()->setResizeContentsPrecision(200);
    m_model = textModel(grid);
    m_model->setColumns(m_texts.previewCaptions);
    m_nameValue = int(m_texts.previewPositions.indexOf(1));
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

void CodeFileImportWindow::keepAnswering()
{
    if (m_answered.isValid() && m_answered.elapsed() < AnswerMillis)
        return;
    QCoreApplication::processEvents();
    m_answered.start();
}

bool CodeFileImportWindow::scanFile(const QString &fileName, CodeFileScan &scan)
{
    XmlFileStream stream(fileName);
    QElapsedTimer shown;
    shown.start();
    const bool done = scanCodeFile(
        stream, [this](const QString &name, const QXmlStreamAttributes &a) { return recognise(name, a); },
        [this] { return containerName(); }, scan,
        [&] {
            keepAnswering();
            if (m_pendingClose)
                return false;
            // A large file shows its progress while it is checked; the bar
            // moves as often as the eye can follow, as drawing it costs more
            // than reading a record.
            if (shown.elapsed() >= AnswerMillis && stream.size() > 0) {
                if (!m_progress->isVisible()) {
                    m_progress->setRange(0, 1000);
                    m_progress->show();
                }
                m_progress->setValue(int(stream.position() * 1000 / std::max<qint64>(stream.size(), 1)));
                shown.start();
            }
            return true;
        });
    m_progress->hide();
    return done;
}

void CodeFileImportWindow::InsertFile_BW(const QString &fileName)
{
    m_staging = true;
    struct EndRun {
        CodeFileImportWindow *w;
        bool begun = false;
        bool locked = false;
        ~EndRun()
        {
            w->commitBatch();
            w->m_insert.finalize();
            if (begun)
                w->endRun();
            if (locked) {
                w->m_model->endBatch();
                w->m_progress->hide();
            }
            w->m_staging = false;
        }
    } endRun{this};

    // The file is read twice as a stream: once to tell its kind and check it
    // whole, so a damaged file stages nothing, then to stage its records.
    CodeFileScan scan;
    try {
        if (!scanFile(fileName, scan))
            return; // closed while the file was checked
    } catch (const EReadError &) {
    }
    if (scan.textTooLong) {
        prompts().warning(longTextMessage(scan));
        return;
    }
    if (!scan.wellFormed || !scan.recognised) {
        prompts().warning(m_texts.rejectText);
        return;
    }
    if (!emptyStaging())
        return; // closed while the staging table was emptied
    keepAnswering();
    const QSqlDatabase db = connection();
    // From here on the staging table holds this window's records only.
    m_ownsStaging = true;
    m_nameKeys.clear();
    if (!scan.container)
        return;

    XmlFileStream stream(fileName);
    if (!enterCodeContainer(stream, containerName(), [this] { keepAnswering(); }))
        throw EReadError(stream.hasError() ? stream.errorText() : fileName);
    const int count = scan.children;

    if (!m_insert.prepare(sqliteHandle(db), m_texts.insertSql))
        throw EDatabaseError(m_insert.errorText());
    endRun.begun = true;
    beginRun();

    m_progress->setRange(0, std::max(count - 1, 0));
    m_progress->setValue(0);
    m_progress->show();
    m_model->beginBatch();
    endRun.locked = true;
    m_model->setRowCount(previewRows(count));
    // Sizing a large preview takes a while of its own.
    keepAnswering();

    QXmlStreamReader &r = stream.reader();
    RecordNode node;
    int nextRow = 0;
    int number = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = stream.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (stream.hasError())
                throw EReadError(stream.errorText());
            break;
        }
        if (token == QXmlStreamReader::EndElement && stream.depth() == 2)
            break;
        if (!isRecordToken(r))
            continue;
        ++number;
        QCoreApplication::processEvents();
        // Each step of a short file shows; a long one moves the bar as often
        // as the eye can follow, as drawing it costs more than a record.
        if (count <= ProgressSteps || !m_progressShown.isValid() || m_progressShown.elapsed() >= AnswerMillis ||
            number >= count) {
            m_progress->setValue(number);
            m_progressShown.start();
        }
        readRecordNode(stream, node, true);
        std::optional<StagingRecord> record = readRecord(node);
        if (record) {
            // More records than the preview was sized for: it grows.
            if (nextRow >= m_model->rowCount())
                m_model->appendRow();
            m_model->setRowCells(nextRow, record->values, m_texts.previewPositions);
            stageRecord(record->values, nextRow);
            ++nextRow;
        }
        emit recordProcessed(number);
    }
    commitBatch();
    endRun.locked = false;
    m_model->endBatch();
    m_grid->resizeColumnsToContents();
    m_progress->hide();
}

bool CodeFileImportWindow::emptyStaging()
{
    QSqlDatabase db = connection();
    if (!db.isOpen() && !db.open())
        throw EDatabaseError(db.lastError().text());
    // The rows of a large earlier import take a long while to delete in one
    // statement: they go in parts, each committed by itself, the window
    // answering in between. Rows left behind by a window closed meanwhile
    // are never merged: a window merges only what it staged itself.
    const QString sql = QStringLiteral("delete from %1 where rowid in (select rowid from %1 limit ?)")
                            .arg(m_texts.stagingTable);
    for (;;) {
        const int removed = execSql(db, sql, {StagingDeleteRows}).numRowsAffected();
        if (removed < StagingDeleteRows)
            break;
        keepAnswering();
        if (m_pendingClose)
            return false;
    }
    return true;
}

bool CodeFileImportWindow::runInsert(const QStringList &values)
{
    return m_insert.run(values) == SQLITE_DONE;
}

bool CodeFileImportWindow::runInsertAlone(const QStringList &values)
{
    // The values are bound, so quotes in them cannot break the statement;
    // the second run only helps against passing failures such as a lock.
    return runInsert(values) || runInsert(values);
}

void CodeFileImportWindow::markError(int row)
{
    m_model->setCell(row, 1, QStringLiteral("Error:") + m_model->text(row, 1));
}

void CodeFileImportWindow::stageRecord(const QStringList &values, int row)
{
    // Trimming all white space, not only blanks, can only make more names
    // equal: a false repeat costs the slower merge, never a wrong one.
    if (m_nameValue >= 0 && m_nameValue < values.size())
        m_nameKeys.push_back(qHash(values.at(m_nameValue).trimmed()));
    else
        m_nameValue = -1;
    if (m_batchOpen && (m_batchAge.elapsed() >= BatchMillis || m_group.size() >= BatchRecords))
        commitBatch();
    if (!m_batchOpen) {
        QSqlDatabase db = connection();
        m_batchOpen = db.transaction();
        m_batchAge.start();
    }
    if (!m_batchOpen) {
        // No transaction could be begun: the statement commits by itself.
        if (!runInsertAlone(values))
            markError(row);
        groupEnded();
        return;
    }
    m_group.push_back({row, int(values.size())});
    for (const QString &v : values) {
        m_groupText.append(reinterpret_cast<const char16_t *>(v.constData()), size_t(v.size()));
        m_groupLengths.push_back(v.isNull() ? -1 : int(v.size())); // a null text binds as null
    }
    // A failed statement may have taken the whole group's transaction with
    // it: the group is redone record by record.
    if (!runInsert(values))
        redoGroup();
}

void CodeFileImportWindow::commitBatch()
{
    if (!m_batchOpen)
        return;
    QSqlDatabase db = connection();
    if (db.commit()) {
        m_batchOpen = false;
        clearGroup();
        groupEnded();
        return;
    }
    redoGroup();
}

void CodeFileImportWindow::redoGroup()
{
    QSqlDatabase db = connection();
    if (m_batchOpen) {
        db.rollback();
        m_batchOpen = false;
    }
    size_t offset = 0, field = 0;
    for (const Pending &p : m_group) {
        QStringList values;
        values.reserve(p.values);
        for (int i = 0; i < p.values; ++i, ++field) {
            const int length = m_groupLengths[field];
            if (length < 0) {
                values << QString();
                continue;
            }
            values << QString(reinterpret_cast<const QChar *>(m_groupText.data() + offset), length);
            offset += size_t(length);
        }
        if (!runInsertAlone(values))
            markError(p.row);
    }
    // Cleared, not released: the next group reuses the buffers.
    clearGroup();
    groupEnded();
}

void CodeFileImportWindow::clearGroup()
{
    m_group.clear();
    m_groupText.clear();
    m_groupLengths.clear();
}

void CodeFileImportWindow::Btn_SaveClick()
{
    // Presses while a merge runs wait for it: the merge closes the window.
    guarded([this] {
        if (!prompts().confirm(m_texts.confirmText))
            return;
        // Rows staged so far take effect before the merge reads them.
        commitBatch();
        // Rows left in the staging table by another window (a cancelled or
        // earlier import) are never merged from here.
        if (m_ownsStaging)
            mergeStaged(m_replace->isChecked());
        checkpointLibrary(connection());
        requestClose(QDialog::Accepted);
    });
}

void CodeFileImportWindow::mergeStaged(bool replace)
{
    QStringList statements;
    if (replace)
        statements << m_texts.replaceSql
                   << (namesMayRepeat() ? m_texts.mergeAfterReplaceSql : m_texts.copyStagedSql);
    else
        statements << m_texts.mergeSql;
    QSqlDatabase db = connection();
    // The replace and the merge succeed or fail together, so a failed merge
    // leaves no entries deleted.
    try {
        if (!db.transaction())
            throw EDatabaseError(db.lastError().text());
        for (const QString &sql : statements)
            execSql(db, sql);
        if (!db.commit())
            throw EDatabaseError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

bool CodeFileImportWindow::namesMayRepeat()
{
    if (m_nameValue < 0 || m_texts.copyStagedSql.isEmpty())
        return true;
    std::vector<size_t> keys = m_nameKeys;
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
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

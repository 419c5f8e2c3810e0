#include "codelibs/codefileimporter.h"
#include "app/database.h"
#include "platform/errors.h"
#include "platform/programfile.h"
#include "platform/prompts.h"
#include "platform/xmlfile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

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

// The view of an engine that shows nothing.
CodeFileImportView &noView()
{
    static CodeFileImportView view;
    return view;
}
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

CodeFileFormat::CodeFileFormat(ImportTexts texts) : m_texts(std::move(texts)) {}

CodeFileFormat::~CodeFileFormat() = default;

CodeFileImportView::~CodeFileImportView() = default;

CodeFileImporter::CodeFileImporter(std::unique_ptr<CodeFileFormat> format, CodeFileImportView *view)
    : m_format(std::move(format)), m_view(view ? view : &noView())
{
    m_namePosition = int(texts().previewPositions.indexOf(1));
    m_nameValue = m_namePosition;
    // Each engine has a connection of its own to the library database.
    m_connectionName = QStringLiteral("CodeFileImport.ZConnection1.%1").arg(++g_connectionSerial);
    // Group commits then need no sync of the disk each: on a busy disk those
    // syncs held the window for a tenth of a second now and then.
    tuneLibraryConnection(openSqlite(m_connectionName, programDir() + QStringLiteral("custom.dll")));
}

CodeFileImporter::~CodeFileImporter()
{
    commitBatch();
    m_insert.finalize();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // The merge of a Save, and the staged rows of any import, leave
        // the log: the library is one file again while the program runs on.
        checkpointLibrary(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase CodeFileImporter::connection() const { return QSqlDatabase::database(m_connectionName, false); }

void CodeFileImporter::keepAnswering()
{
    if (m_answered.isValid() && m_answered.elapsed() < AnswerMillis)
        return;
    m_view->processEvents();
    m_answered.start();
}

bool CodeFileImporter::scanFile(const QString &fileName, CodeFileScan &scan)
{
    XmlFileStream stream(fileName);
    QElapsedTimer shown;
    shown.start();
    CodeFileFormat &format = *m_format;
    const bool done = scanCodeFile(
        stream, [&format](const QString &name, const QXmlStreamAttributes &a) { return format.recognise(name, a); },
        [&format] { return format.containerName(); }, scan,
        [&] {
            keepAnswering();
            if (m_view->closeRequested())
                return false;
            // A large file shows its progress while it is checked; the bar
            // moves as often as the eye can follow, as drawing it costs more
            // than reading a record.
            if (shown.elapsed() >= AnswerMillis && stream.size() > 0) {
                if (!m_view->progressShown()) {
                    m_view->setProgressRange(1000);
                    m_view->showProgress(true);
                }
                m_view->setProgress(int(stream.position() * 1000 / std::max<qint64>(stream.size(), 1)));
                shown.start();
            }
            return true;
        });
    m_view->showProgress(false);
    return done;
}

void CodeFileImporter::stageFile(const QString &fileName)
{
    m_staging = true;
    struct EndRun {
        CodeFileImporter *e;
        bool begun = false;
        bool locked = false;
        ~EndRun()
        {
            e->commitBatch();
            e->m_insert.finalize();
            if (begun)
                e->m_format->endRun();
            if (locked) {
                e->m_view->endPreview(false);
                e->m_view->showProgress(false);
            }
            e->m_staging = false;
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
        prompts().warning(texts().rejectText);
        return;
    }
    if (!emptyStaging())
        return; // closed while the staging table was emptied
    keepAnswering();
    const QSqlDatabase db = connection();
    // From here on the staging table holds this engine's records only.
    m_ownsStaging = true;
    m_nameKeys.clear();
    if (!scan.container)
        return;

    XmlFileStream stream(fileName);
    const QString container = m_format->containerName();
    if (!enterCodeContainer(stream, container, [this] { keepAnswering(); }))
        throw EReadError(stream.hasError() ? stream.errorText() : fileName);
    const int count = scan.children;

    if (!m_insert.prepare(sqliteHandle(db), texts().insertSql))
        throw EDatabaseError(m_insert.errorText());
    endRun.begun = true;
    m_format->beginRun();

    m_view->setProgressRange(std::max(count - 1, 0));
    m_view->setProgress(0);
    m_view->showProgress(true);
    m_previewRowCount = m_format->previewRows(count);
    m_view->beginPreview(m_previewRowCount);
    endRun.locked = true;
    // Sizing a large preview takes a while of its own.
    keepAnswering();

    const QList<int> &positions = texts().previewPositions;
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
        m_view->processEvents();
        // Each step of a short file shows; a long one moves the bar as often
        // as the eye can follow, as drawing it costs more than a record.
        if (count <= ProgressSteps || !m_progressShown.isValid() || m_progressShown.elapsed() >= AnswerMillis ||
            number >= count) {
            m_view->setProgress(number);
            m_progressShown.start();
        }
        readRecordNode(stream, node, true);
        std::optional<StagingRecord> record = m_format->readRecord(node);
        if (record) {
            // More records than the preview was sized for: it grows.
            if (nextRow >= m_previewRowCount) {
                m_view->appendPreviewRow();
                ++m_previewRowCount;
            }
            m_view->setPreviewRow(nextRow, record->values, positions);
            stageRecord(record->values, nextRow);
            ++nextRow;
        }
        m_view->recordRead(number);
    }
    commitBatch();
    endRun.locked = false;
    m_view->endPreview(true);
    m_view->showProgress(false);
}

bool CodeFileImporter::emptyStaging()
{
    QSqlDatabase db = connection();
    if (!db.isOpen() && !db.open())
        throw EDatabaseError(db.lastError().text());
    // The rows of a large earlier import take a long while to delete in one
    // statement: they go in parts, each committed by itself, the window
    // answering in between. Rows left behind by an import closed meanwhile
    // are never merged: an engine merges only what it staged itself.
    const QString sql = QStringLiteral("delete from %1 where rowid in (select rowid from %1 limit ?)")
                            .arg(texts().stagingTable);
    for (;;) {
        const int removed = execSql(db, sql, {StagingDeleteRows}).numRowsAffected();
        if (removed < StagingDeleteRows)
            break;
        keepAnswering();
        if (m_view->closeRequested())
            return false;
    }
    return true;
}

bool CodeFileImporter::runInsert(const QStringList &values) { return m_insert.run(values) == SQLITE_DONE; }

bool CodeFileImporter::runInsertAlone(const QStringList &values)
{
    // The values are bound, so quotes in them cannot break the statement;
    // the second run only helps against passing failures such as a lock.
    return runInsert(values) || runInsert(values);
}

void CodeFileImporter::markError(int row, const QStringList &values)
{
    // The name, as the second preview column shows it, is marked.
    const QString name = m_namePosition >= 0 && m_namePosition < values.size() ? values.at(m_namePosition)
                                                                                : QString();
    m_view->setPreviewCell(row, 1, QStringLiteral("Error:") + name);
}

void CodeFileImporter::stageRecord(const QStringList &values, int row)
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
            markError(row, values);
        m_format->groupEnded();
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

void CodeFileImporter::commitBatch()
{
    if (!m_batchOpen)
        return;
    QSqlDatabase db = connection();
    if (db.commit()) {
        m_batchOpen = false;
        clearGroup();
        m_format->groupEnded();
        return;
    }
    redoGroup();
}

void CodeFileImporter::redoGroup()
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
            markError(p.row, values);
    }
    // Cleared, not released: the next group reuses the buffers.
    clearGroup();
    m_format->groupEnded();
}

void CodeFileImporter::clearGroup()
{
    m_group.clear();
    m_groupText.clear();
    m_groupLengths.clear();
}

bool CodeFileImporter::save()
{
    if (!prompts().confirm(texts().confirmText))
        return false;
    // Rows staged so far take effect before the merge reads them.
    commitBatch();
    // Rows left in the staging table by another import (a cancelled or
    // earlier one) are never merged from here.
    if (m_ownsStaging)
        mergeStaged(m_view->replaceChosen());
    checkpointLibrary(connection());
    return true;
}

void CodeFileImporter::mergeStaged(bool replace)
{
    const ImportTexts &t = texts();
    QStringList statements;
    if (replace)
        statements << t.replaceSql << (namesMayRepeat() ? t.mergeAfterReplaceSql : t.copyStagedSql);
    else
        statements << t.mergeSql;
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

bool CodeFileImporter::namesMayRepeat()
{
    if (m_nameValue < 0 || texts().copyStagedSql.isEmpty())
        return true;
    std::vector<size_t> keys = m_nameKeys;
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

} // namespace qm

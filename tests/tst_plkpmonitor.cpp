/*
 * Tests the batch result monitor dialog against real result files written into a temporary folder.
 * initTestCase writes two files once, one with the current modification time and one backdated, so
 * the date range decides which of them a scan lists. Each test gets a new dialog filled from
 * settings whose result folder is /from/settings, sets the folder box, clicks scan, then checks
 * the file list, the log and error memos, any scripted prompts and the folder stored back into the
 * settings. Further tests cover the folder browser, the date boxes' width and their handling of
 * empty or partial dates.
 */
#include "gui/unit_plkpmonitor.h"
#include "gui/datebox.h"
#include "scriptedprompts.h"
#include "resultfilefixture.h"
#include "wholetext.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

using namespace qm;
using namespace qmtest;

namespace {

QStringList listed(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

class TestPlkpMonitor : public QObject {
    Q_OBJECT

    ScriptedPrompts m_prompts;
    ScopedPrompts m_scope{&m_prompts};
    QTemporaryDir m_dir;
    TFPSetup m_setup;
    std::unique_ptr<TForm_plkpMonitor> m_form;

    // Unlike the options test, a missing widget simply yields null here.
    template <class W> W *w(const char *name) { return m_form->findChild<W *>(QLatin1String(name)); }
    DateBox *begin() { return w<DateBox>("cxDateEdit_begin"); }
    DateBox *end() { return w<DateBox>("cxDateEdit_end"); }
    QLineEdit *folderBox() { return w<QLineEdit>("cxTextEdit_Result"); }
    QListWidget *fileList() { return w<QListWidget>("cxListBox_file"); }
    QString logText() { return w<QPlainTextEdit>("cxMemo_log")->toPlainText(); }
    QString errorText() { return w<QPlainTextEdit>("cxMemo_Error")->toPlainText(); }
    void scan() { w<QPushButton>("cxButton_scan")->click(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QByteArray ok = kpjgXml(kpjgValues("0000", "ok")).toUtf8();
        // Written with the current time, so it falls inside the default range that starts and ends
        // today; scans report it as a successful result.
        QVERIFY(writeKpjgFile(m_dir.filePath("today.xml"), ok));
        // Backdated so that only a range with no start includes it; its result carries the message
        // "no", which then appears in the error memo.
        QVERIFY(writeKpjgFile(m_dir.filePath("old.xml"), kpjgXml(kpjgValues("1", "no")).toUtf8(),
                              QDateTime(QDate(2020, 5, 1), QTime(12, 0))));
    }

    void init()
    {
        // The prompts object lives for the whole test class, so its record of shown prompts is
        // cleared before each test.
        m_prompts.clear();
        m_setup = TFPSetup();
        m_setup.Dir_Result = QStringLiteral("/from/settings");
        m_form = std::make_unique<TForm_plkpMonitor>();
        // Filling before every test makes the folder box start as /from/settings each time.
        m_form->fillFrom(m_setup);
    }

    void cleanup() { m_form.reset(); }

    void opensWithTodayAndTheSettingsFolder()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("扫描&检测批量开票结果"));
        QCOMPARE(begin()->date(), QDate::currentDate());
        QCOMPARE(end()->date(), QDate::currentDate());
        QCOMPARE(begin()->placeholderText(), QStringLiteral("开始时间"));
        QCOMPARE(end()->placeholderText(), QStringLiteral("截止时间"));
        // At least the layout's width, and fixed.
        for (DateBox *box : {begin(), end()}) {
            // The actual width is printed when the check fails.
            QVERIFY2(box->minimumWidth() >= 90, qPrintable(QString::number(box->minimumWidth())));
            // Equal minimum and maximum widths mean the layout can neither stretch nor shrink the
            // box.
            QCOMPARE(box->maximumWidth(), box->minimumWidth());
        }
        QCOMPARE(folderBox()->text(), QStringLiteral("/from/settings"));
        QCOMPARE(fileList()->count(), 0);
        QVERIFY(logText().isEmpty());
        QVERIFY(errorText().isEmpty());
    }

    // A date box shows every date whole: in the font it has, in a larger
    // one, and with the year's first digit the widest of the font.
    void datesShowWhole_data()
    {
        QTest::addColumn<int>("pointSize"); // 0: the window's own font
        QTest::newRow("own font") << 0;
        QTest::newRow("12 points") << 12;
        QTest::newRow("16 points") << 16;
    }
    void datesShowWhole()
    {
        QFETCH(int, pointSize);
        // A point size of 0 keeps the font the window already has.
        if (pointSize > 0) {
            QFont f = m_form->font();
            f.setPointSize(pointSize);
            m_form->setFont(f);
        }
        m_form->show();
        // Waiting for exposure lets the layout assign real widths before they are measured.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        for (DateBox *box : {begin(), end()}) {
            QVERIFY(box->width() >= 90);
            // Today's date in the box's own format is checked alongside the widest candidate
            // texts.
            const QStringList dates = test::widestDateTexts() << QDate::currentDate().toString(DateBox::format());
            for (const QString &date : dates)
                QVERIFY2(test::showsWholeText(box, date),
                         qPrintable(QStringLiteral("%1 in %2 pixels").arg(date).arg(box->width())));
        }
    }

    void scanTodayStoresFolder()
    {
        folderBox()->setText(m_dir.path());
        // With both dates set to today, only today.xml passes the date filter.
        scan();
        QCOMPARE(listed(fileList()), QStringList{"today.xml"});
        // Each listed file is logged with a running number starting at 1, followed by its full
        // path.
        QVERIFY(logText().startsWith("1、" + m_dir.path() + "/today.xml\n"));
        QVERIFY(logText().contains(QStringLiteral("开票成功！")));
        QVERIFY(errorText().isEmpty());
        // A successful scan stores the scanned folder into the settings.
        QCOMPARE(m_setup.Dir_Result, m_dir.path());
        QVERIFY(m_prompts.shown.isEmpty());
    }

    void emptyFirstDateHasNoLowerBound()
    {
        folderBox()->setText(m_dir.path());
        // Clearing the start date removes the lower bound, so the backdated file is listed too and
        // its failure goes to the error memo.
        begin()->clear();
        scan();
        QCOMPARE(listed(fileList()), (QStringList{"old.xml", "today.xml"}));
        QCOMPARE(errorText(), "开票失败：" + m_dir.path() + "/old.xml\n出错信息：no");
    }

    // A result folder and file named in GBK bytes (copied from a Windows
    // share): the folder as a dialog gives it (Qt's lossy name) is scanned,
    // and the file is listed by its readable name.
    void gbkNames()
    {
        QStringEncoder gbk("GBK");
        // The folder name is built as raw bytes because Qt would encode a QString name in the
        // local 8-bit encoding, not GBK.
        const QByteArray folder = QFile::encodeName(m_dir.path()) + '/' + gbk.encode(QStringLiteral("开票结果"));
        // POSIX mkdir takes the bytes as they are.
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QString made = m_dir.filePath("made.xml");
        // The file is written under a plain name first and then given its GBK name with a raw
        // rename.
        QVERIFY(writeKpjgFile(made, kpjgXml(kpjgValues("1", "no")).toUtf8()));
        const QByteArray file = folder + '/' + gbk.encode(QStringLiteral("结果.xml"));
        QCOMPARE(::rename(QFile::encodeName(made).constData(), file.constData()), 0);

        // decodeName of bytes that are not valid in the local encoding gives the lossy name a
        // folder dialog would return.
        folderBox()->setText(QFile::decodeName(folder));
        scan();
        // On failure the message lists every prompt that was shown.
        QVERIFY2(m_prompts.shown.isEmpty(), qPrintable(m_prompts.transcript().join(u'\n')));
        QCOMPARE(listed(fileList()), QStringList{"结果.xml"});
        QCOMPARE(errorText(), "开票失败：" + QFile::decodeName(folder) + "/结果.xml\n出错信息：no");
    }

    void missingFolderKeepsList()
    {
        folderBox()->setText(m_dir.path());
        // A first good scan fills the list and stores the folder in the settings.
        scan();
        const QString missing = m_dir.filePath("nowhere");
        folderBox()->setText(missing);
        scan();
        // A missing folder raises exactly one plain message that names it.
        QCOMPARE(m_prompts.transcript(),
                 QStringList{"plain: " + missing + " 该文件夹不存在！请设置好开票结果文件目录。"});
        // The failed scan empties the log and error memos left by the first scan, yet the file
        // list and the stored folder stay as they were.
        QVERIFY(logText().isEmpty());
        QVERIFY(errorText().isEmpty());
        QCOMPARE(listed(fileList()), QStringList{"today.xml"});
        QCOMPARE(m_setup.Dir_Result, m_dir.path());
    }

    void browseFolder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen") << "/srv/results" << "/srv/results";
        QTest::newRow("cancelled") << QString() << "/from/settings";
    }

    void browseFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        // The scripted service answers the next file or folder request with this text; an empty
        // string acts as a cancelled dialog.
        m_prompts.files.enqueue(answer);
        w<QToolButton>("cxButton_seledir")->click();
        QCOMPARE(m_prompts.dialogs.size(), 1);
        // The request must be a folder browse with this title, starting on the desktop.
        QVERIFY(m_prompts.dialogs[0].folder);
        QCOMPARE(m_prompts.dialogs[0].dialog.title, QStringLiteral("选择开票结果文件夹"));
        QCOMPARE(m_prompts.dialogs[0].dialog.initialDir,
                 QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        QCOMPARE(folderBox()->text(), expected);
        // A chosen folder goes into the box and the settings at once and becomes the box's
        // tooltip; cancelling keeps /from/settings in both.
        QCOMPARE(m_setup.Dir_Result, expected);
        if (!answer.isEmpty())
            QCOMPARE(folderBox()->toolTip(), expected);
    }

    void leavingAnEmptyDate_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("first empty") << true << QString() << QStringList{"plain: 开始日期不能为空！"};
        QTest::newRow("last empty") << false << QString() << QStringList{"plain: 截止日期不能为空！"};
        // A partly typed date is treated the same as an empty one.
        QTest::newRow("last half typed") << false << "2026-1" << QStringList{"plain: 截止日期不能为空！"};
        QTest::newRow("first a date") << true << "2026-12-01" << QStringList();
    }

    void leavingAnEmptyDate()
    {
        QFETCH(bool, first);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        DateBox *box = first ? begin() : end();
        box->setText(text);
        // Emitting exited directly runs the dialog's check without moving focus or showing the
        // window.
        emit box->exited();
        QCOMPARE(m_prompts.transcript(), shown);
    }

    void dateBoxTakesOnlyDates()
    {
        DateBox box;
        // The typed 'x' is refused, so the text reads as a date; February 31 is kept as text but
        // yields an invalid date().
        QTest::keyClicks(&box, "2026-0x2-31");
        QCOMPARE(box.text(), QStringLiteral("2026-02-31"));
        QVERIFY(!box.date().isValid());
        box.setDate(QDate(2026, 2, 28));
        QCOMPARE(box.text(), QStringLiteral("2026-02-28"));
        // Setting an invalid date empties the box.
        box.setDate(QDate());
        QVERIFY(box.text().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the dialog and date boxes need.
QTEST_MAIN(TestPlkpMonitor)
#include "tst_plkpmonitor.moc"

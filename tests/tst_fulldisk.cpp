// Every file the program replaces, on a disk that fills up while it is
// written: the old file stays byte for byte, nothing is left beside it, and
// the failure reaches the user instead of a success message.

#include "gui/mainform.h"
#include "app/tablesave.h"
#include "invoicefiles/exportkpwj.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/savefile.h"
#include "scriptedprompts.h"
#include "exportfixture.h"
#include "mainformfixture.h"
#include "openrecorder.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qm;

namespace {

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The files of a folder, so a temporary file left behind shows.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A real short write from the kernel: files of this process cannot grow
// past `bytes` (EFBIG instead of ENOSPC, but the same failing write()).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

using Writer = std::function<void(const QString &file, ScriptedPrompts &shown)>;
Q_DECLARE_METATYPE(Writer)

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    // The replacement itself, on failures the kernel reports.
    void kernelShortWrite_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("nothing fits") << 0;
        QTest::newRow("part fits") << 100;
        QTest::newRow("all but the last byte") << 4095;
    }

    void kernelShortWrite()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("清单.xml"));
        QVERIFY(writeFile(file, "old contents"));
        const QByteArray fresh(4096, 'x');
        QString error;
        bool ok = true;
        {
            FileSizeLimit full(limit);
            ok = saveFileAtomically(file, fresh, &error);
        }
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(file), QByteArray("old contents"));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("清单.xml")});
        QVERIFY(saveFileAtomically(file, fresh, &error));
        QCOMPARE(readAll(file), fresh);
    }

    // A real full file system, where the test may mount one.
    void fullTmpfs()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("tmpfs cannot be mounted here");
        auto unmount = qScopeGuard([&] { ::umount(mountPoint.constData()); });
        const QString file = dir.filePath(QStringLiteral("quillmarch.ini"));
        QVERIFY(writeFile(file, "[FPSetup]\r\nXSF_MC=甲公司\r\n"));
        // Fill what is left.
        QFile filler(dir.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QString error;
        QVERIFY(!saveFileAtomically(file, QByteArray(8192, 'n'), &error));
        QVERIFY2(error.contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(readAll(file), QByteArray("[FPSetup]\r\nXSF_MC=甲公司\r\n"));
        QCOMPARE(filesIn(dir.path()), (QStringList{QStringLiteral("filler"), QStringLiteral("quillmarch.ini")}));
    }

    // Each writer of the program on a full disk. `run` writes over `file`
    // and reports to `shown`; `report` is part of the error that must show.
    void writers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Writer>("run");
        QTest::addColumn<QString>("report");

        QTest::newRow("settings") << "quillmarch.ini" << Writer([](const QString &file, ScriptedPrompts &shown) {
            ScopedPrompts scope(&shown);
            IniFile ini(file);
            guarded([&] { ini.writeString(QStringLiteral("FPSetup"), QStringLiteral("XSF_MC"), QStringLiteral("乙公司")); });
        }) << "Unable to write to";

        // With several invoices the electronic files are named after the
        // chosen one: 清单_0001.xml is written for 清单.xml.
        auto exportTo = [](int kind, int invoices = 1) {
            return Writer([kind, invoices](const QString &file, ScriptedPrompts &shown) {
                ExportFixture f;
                QList<ExportRow> rows;
                for (int i = 0; i < invoices; ++i)
                    rows << exportRow(QStringLiteral("鼠标"), QStringLiteral("2"), QStringLiteral("113"), 226);
                f.setRows(rows);
                f.setup.Max_Line = 1;
                f.prompts.files << QString(file).remove(QStringLiteral("_0001"));
                ExportResult r;
                {
                    ScopedPrompts scope(&f.prompts);
                    guarded([&] { r = ExportKPWJ(kind, f.in); });
                }
                QVERIFY(!r.completed);
                shown.shown = f.prompts.shown;
            });
        };
        QTest::newRow("paper invoice file") << "清单.xml" << exportTo(PaperInvoice) << "清单.xml";
        QTest::newRow("electronic invoice file") << "清单.xml" << exportTo(ElectronicInvoice) << "清单.xml";
        QTest::newRow("electronic invoice files") << "清单_0001.xml" << exportTo(ElectronicInvoice, 2) << "清单_0001.xml";

        QTest::newRow("table as .xls") << "表格.xls" << Writer([](const QString &file, ScriptedPrompts &shown) {
            ScopedPrompts scope(&shown);
            QStandardItemModel model(2, 2);
            model.setData(model.index(0, 0), QStringLiteral("钢笔"));
            model.setData(model.index(1, 1), 12.5);
            guarded([&] { SaveModelAsXls(model, file, QStringLiteral("Sheet1")); });
        }) << "表格.xls";

        QTest::newRow("template copy") << "开票清单模板.xlsx" << Writer([](const QString &file, ScriptedPrompts &shown) {
            ScopedPrompts scope(&shown);
            QTemporaryDir program;
            QVERIFY(writeFile(program.filePath(TemplateCopy::newTemplateName()), QByteArray(2048, 't')));
            shown.answers << Answer::Yes;
            shown.files << file;
            qm::test::OpenRecorder opened;
            TemplateCopy copy;
            guarded([&] { copy.run(program.path() + QLatin1Char('/')); });
            QVERIFY(opened.urls.isEmpty()); // the old file is not opened as if new
        }) << "开票清单模板.xlsx";
    }

    void writers()
    {
        QFETCH(QString, name);
        QFETCH(Writer, run);
        QFETCH(QString, report);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        const QByteArray old("old bytes \r\n\x00\xff kept", 19);
        QVERIFY(writeFile(file, old));
        ScriptedPrompts scripted;
        {
            SimulatedFullDisk full(10);
            run(file, scripted);
        }
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readAll(file), old);
        QCOMPARE(filesIn(dir.path()), QStringList{name});
        bool reported = false;
        for (const auto &s : std::as_const(scripted.shown)) {
            QVERIFY2(!s.text.contains(QStringLiteral("成功")), qPrintable(s.text));
            reported = reported || (s.kind == MsgKind::Error && s.text.contains(report));
        }
        QVERIFY2(reported, qPrintable(scripted.transcript().join(u'\n')));
    }

    // Closing the program with the disk full: the settings file keeps what
    // it held and the user is told.
    void closingWithFullDisk()
    {
        MainFormFixture fixture;
        fixture.writeIni(QStringLiteral("[FPSetup]\r\nXSF_MC=甲公司\r\nKPR=王五\r\n"));
        const QByteArray old = readAll(fixture.iniPath());
        fixture.create();
        fixture.prompts.clear();
        {
            SimulatedFullDisk full;
            fixture.destroy();
        }
        QCOMPARE(readAll(fixture.iniPath()), old);
        QCOMPARE(fixture.prompts.shown.size(), 1);
        QCOMPARE(fixture.prompts.shown[0].kind, MsgKind::Error);
        QVERIFY(fixture.prompts.shown[0].text.contains(QStringLiteral("Unable to write to")));
        QVERIFY(fixture.prompts.shown[0].text.contains(fixture.iniPath()));
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"

// The prompts service without windows: the fallback that nobody needs to
// answer, and which service is in force.

#include "platform/prompts.h"
#include "scriptedprompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace qm;

// Registering both enums lets QTest hold them in data columns and QFETCH read them back.
Q_DECLARE_METATYPE(qm::Buttons)
Q_DECLARE_METATYPE(qm::Answer)

namespace {

// What the code under test writes to stderr while f runs.
template <typename F>
QByteArray stderrOf(const QString &file, F f)
{
    // Flushing first keeps output buffered earlier out of the capture file.
    std::fflush(stderr);
    // The original stderr descriptor is duplicated so it can be put back after f runs.
    const int saved = dup(STDERR_FILENO);
    FILE *out = std::fopen(QFile::encodeName(file).constData(), "w");
    dup2(fileno(out), STDERR_FILENO);
    f();
    // Flushing again before restoring makes sure everything f wrote reaches the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(out);
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

} // namespace

class TestPrompts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void unattendedAnswersWhatChangesNothing_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("ok") << Buttons::Ok << Answer::Ok;
        QTest::newRow("yes no") << Buttons::YesNo << Answer::No;
        QTest::newRow("yes no cancel") << Buttons::YesNoCancel << Answer::Cancel;
        QTest::newRow("ok cancel") << Buttons::OkCancel << Answer::Cancel;
    }
    void unattendedAnswersWhatChangesNothing()
    {
        QFETCH(Buttons, buttons);
        QFETCH(Answer, answer);
        // Yes is no row's expected answer, so got only matches if the call sets it.
        Answer got = Answer::Yes;
        const QByteArray err = stderrOf(m_dir.filePath(QStringLiteral("err.txt")), [&] {
            // No prompts service is installed here, so prompts() is the unattended fallback: it
            // prints kind, title and text to stderr and picks the answer that changes nothing, Ok
            // when it is the only button, No for yes/no and Cancel otherwise.
            got = prompts().message(MsgKind::Warning, QStringLiteral("文件已存在"), buttons, QStringLiteral("保存"));
        });
        QCOMPARE(got, answer);
        QCOMPARE(QString::fromUtf8(err), QStringLiteral("warning 保存: 文件已存在\n"));
    }

    void unattendedCancelsDialogs()
    {
        FileDialog dialog;
        dialog.kind = FileDialog::Save;
        dialog.fileName = QStringLiteral("x.xml");
        // The fallback declines file dialogs, folder browsing and confirmations, leaving the
        // passed name and folder untouched.
        QVERIFY(!prompts().execute(dialog));
        QCOMPARE(dialog.fileName, QStringLiteral("x.xml"));
        QString folder = QStringLiteral("/tmp");
        QVERIFY(!prompts().browseFolder(folder, QStringLiteral("选择文件夹")));
        QCOMPARE(folder, QStringLiteral("/tmp"));
        QVERIFY(!prompts().confirm(QStringLiteral("是否继续？")));
    }

    void serviceInForce()
    {
        ScriptedPrompts fallback, scripted;
        fallback.answers << Answer::Yes;
        // The default replaces the unattended fallback as what prompts() returns.
        setDefaultPrompts(&fallback);
        QVERIFY(&prompts() == &fallback);
        {
            ScopedPrompts scoped(&scripted);
            QVERIFY(&prompts() == &scripted);
        }
        // Restoring gives back the default, not the unattended fallback.
        QVERIFY(&prompts() == &fallback);
        // fallback.answers holds Yes, so this confirmation is accepted.
        QVERIFY(prompts().confirm(QStringLiteral("是否继续？")));
        // Clearing the default brings back the unattended fallback, which declines the
        // confirmation below.
        setDefaultPrompts(nullptr);
        QVERIFY(&prompts() != &fallback);
        QVERIFY(!prompts().confirm(QStringLiteral("是否继续？")));
    }
};

// No windows are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPrompts)
#include "tst_prompts.moc"

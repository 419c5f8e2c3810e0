#include "scenariorun.h"
#include "app/database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>

namespace qm::test {

QString scenarioProgram() { return qEnvironmentVariable("QM_BIN_DIR") + QStringLiteral("/scenario"); }

QStringList runScenario(const QString &workDir, const QString &scenario)
{
    const QDir work(workDir);
    const QString folder = work.filePath(QStringLiteral("prog"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        QSqlDatabase db = openSqlite(QStringLiteral("runScenario"), folder + QStringLiteral("/data.dll"));
        execSql(db, QStringLiteral("create table ssflbm(SPBM text, SPMC text, SPJC text, SL text)"));
        execSql(db, QStringLiteral("insert into ssflbm(SPBM,SPMC,SPJC,SL) values(?,?,?,?)"),
                {QStringLiteral("1010101"), QStringLiteral("谷物"), QStringLiteral("谷物"), QStringLiteral("0.09")});
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("runScenario"));
    const QString script = work.filePath(QStringLiteral("s.txt"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {QStringLiteral("cannot write ") + script};
    f.write(scenario.toUtf8());
    f.close();

    QProcess p;
    p.start(scenarioProgram(), {folder, script});
    if (!p.waitForFinished(60000))
        return {QStringLiteral("timed out")};
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (p.exitCode() != 0) {
        const QStringList err =
            QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines << QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(err.isEmpty() ? QString() : err.last());
    }
    return lines;
}

} // namespace qm::test

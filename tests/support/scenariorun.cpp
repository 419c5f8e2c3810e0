#include "scenariorun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace qm::test {

QString scenarioProgram() { return qEnvironmentVariable("QM_BIN_DIR") + QStringLiteral("/scenario"); }

QStringList runScenario(const QString &workDir, const QString &scenario)
{
    const QDir work(workDir);
    const QString folder = work.filePath(QStringLiteral("prog"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("runScenario"));
        db.setDatabaseName(folder + QStringLiteral("/data.dll"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table ssflbm(SPBM text, SPMC text, SPJC text, SL text)"));
        q.exec(QStringLiteral("insert into ssflbm values('1010101','谷物','谷物','0.09')"));
        q = QSqlQuery();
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

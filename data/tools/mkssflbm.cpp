// Builds the tax-code database "data.dll" from the tab-separated table
// ssflbm.tsv: mkssflbm <table.tsv> <data.dll>
//
// The table's columns are SPBM (code without its trailing zeros), SPMC
// (name), SPJC (short name) and SL (rate; empty for a heading that cannot
// be invoiced). The first line names the columns; lines starting with '#'
// and blank lines are skipped. The database is written beside the target
// and renamed over it at the end, so a failed run leaves the old one.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "mkssflbm: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: mkssflbm <table.tsv> <data.dll>"));
    const QString source = args[1];
    const QString target = args[2];

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));

    struct Row { QString spbm, spmc, spjc, sl; };
    QList<Row> rows;
    QSet<QString> seen;
    bool header = true;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        const QString where = QStringLiteral("%1:%2").arg(source).arg(n + 1);
        if (header) {
            header = false;
            if (cols != QStringList{QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SPJC"),
                                    QStringLiteral("SL")})
                return fail(where + QStringLiteral(": the first line must be SPBM, SPMC, SPJC, SL"));
            continue;
        }
        if (cols.size() != 4)
            return fail(where + QStringLiteral(": 4 columns expected, %1 found").arg(cols.size()));
        Row r{cols[0].trimmed(), cols[1].trimmed(), cols[2].trimmed(), cols[3].trimmed()};
        bool digits = !r.spbm.isEmpty() && r.spbm.size() <= 19;
        for (QChar c : r.spbm)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits || r.spbm.endsWith(QLatin1Char('0')))
            return fail(where + QStringLiteral(": code '%1' is not 1 to 19 digits without trailing zeros")
                                    .arg(r.spbm));
        if (r.spmc.isEmpty())
            return fail(where + QStringLiteral(": code %1 has no name").arg(r.spbm));
        if (seen.contains(r.spbm))
            return fail(where + QStringLiteral(": code %1 appears twice").arg(r.spbm));
        seen.insert(r.spbm);
        rows.append(r);
    }
    if (rows.isEmpty())
        return fail(source + QStringLiteral(": no rows"));

    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    int result = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("out"));
        db.setDatabaseName(temp);
        if (!db.open())
            return fail(QStringLiteral("cannot create %1: %2").arg(temp, db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE ssflbm(SPBM TEXT, SPMC TEXT, SPJC TEXT, SL TEXT)"))
            || !q.exec(QStringLiteral("CREATE INDEX idx_ssflbm ON ssflbm(SPBM)")) || !db.transaction()) {
            result = fail(q.lastError().text());
        } else {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO ssflbm(SPBM, SPMC, SPJC, SL) VALUES (?, ?, ?, ?)"));
            for (const Row &r : rows) {
                ins.addBindValue(r.spbm);
                ins.addBindValue(r.spmc);
                ins.addBindValue(r.spjc);
                ins.addBindValue(r.sl);
                if (!ins.exec()) {
                    result = fail(ins.lastError().text());
                    break;
                }
            }
            if (result == 0 && !db.commit())
                result = fail(db.lastError().text());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("out"));
    if (result != 0) {
        QFile::remove(temp);
        return result;
    }
    QFile::remove(target);
    if (!QFile::rename(temp, target))
        return fail(QStringLiteral("cannot write %1").arg(target));
    std::printf("mkssflbm: %lld codes written to %s\n", static_cast<long long>(rows.size()), qPrintable(target));
    return 0;
}

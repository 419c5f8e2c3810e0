#include "app/codelookup.h"
#include "app/database.h"
#include "platform/errors.h"
#include "platform/trimtext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qm {

QString StripTrailingZeros(const QString &code)
{
    qsizetype n = code.size();
    while (n > 0 && code.at(n - 1) == QLatin1Char('0'))
        --n;
    return code.left(n);
}

QString TrimCodeZeros(const QString &code) { return StripTrailingZeros(TrimText(code)); }

TaxCodeInfo LookupTaxCode(const QSqlDatabase &taxCodeDb, const QString &code)
{
    return TaxCodeLookup(taxCodeDb)(code);
}

TaxCodeInfo TaxCodeLookup::operator()(const QString &code)
{
    // Rows without a rate are not valid codes for an invoice line.
    QString key = TrimText(TrimCodeZeros(code));
    if (key.isNull())
        key = QLatin1String(""); // the empty key is a text, not NULL
    const QString sql = QStringLiteral("select SPMC,SPJC from ssflbm where SL<>'' and SPBM = ?");
    if (!m_query) {
        m_query = execSql(m_db, sql, {key});
    } else {
        m_query->bindValue(0, key);
        if (!m_query->exec())
            throw EDatabaseError(m_query->lastError().text());
    }
    QSqlQuery &q = *m_query;
    TaxCodeInfo info;
    if (q.next()) {
        info.found = true;
        info.name = columnText(q, 0);
        info.shortName = columnText(q, 1);
    }
    q.finish(); // no read left open between look-ups
    return info;
}

namespace {

GoodsMatch firstGoodsMatch(QSqlQuery &q)
{
    GoodsMatch m;
    if (q.next()) {
        m.found = true;
        m.code = columnText(q, 0);
        m.name = columnText(q, 1);
        m.shortName = columnText(q, 2);
    }
    return m;
}

} // namespace

GoodsMatch MatchGoodsCode(const QSqlDatabase &libraryDb, const QString &goodsName)
{
    // Exact name first (the database's trim removes blanks only), then the
    // longest library name contained in the goods name under LIKE rules.
    const QString head = QStringLiteral("select a.SSFLBM,b.SPMC,b.SPJC from qyspbm a,data.ssflbm b "
                                        "where (a.SL is not null) and a.SSFLBM=b.SPBM and ");
    QSqlQuery exact = execSql(libraryDb, head + QStringLiteral("?=trim(a.MC) "), {goodsName});
    GoodsMatch m = firstGoodsMatch(exact);
    if (m.found)
        return m;
    QSqlQuery contained = execSql(libraryDb,
                                  head + QStringLiteral("? like '%'||trim(a.MC)||'%' and trim(a.MC)<>'' "
                                                        "order by length(a.MC) desc"),
                                  {goodsName});
    return firstGoodsMatch(contained);
}

} // namespace qm

#include "app/customernames.h"
#include "app/database.h"
#include "platform/errors.h"
#include "platform/prompts.h"
#include "platform/trimtext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

bool containsIgnoringCase(const QStringList *list, const QString &name)
{
    if (!list)
        return false;
    for (const QString &entry : *list)
        if (entry.size() == name.size() && QString::compare(entry, name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Bound as a text even when empty (a null QString would bind NULL).
QString customerText(const QString &s)
{
    const QString t = TrimText(s);
    return t.isNull() ? QString(QLatin1String("")) : t;
}

void FillData(const QSqlDatabase &libraryDb, QStringList &datas)
{
    datas.clear();
    QSqlQuery q = execSql(libraryDb, QStringLiteral("select MC from khxx order by MC "));
    while (q.next())
        datas.append(columnText(q, 0));
    if (q.lastError().isValid())
        throw EDatabaseError(q.lastError().text());
}

void SaveKhxx(const QSqlDatabase &libraryDb, QStringList *dataLst, const BuyerTexts &buyer)
{
    const QString name = customerText(buyer.name);
    if (name.isEmpty())
        return;
    const QString taxNumber = customerText(buyer.taxNumber);
    const QString address = customerText(buyer.address);
    const QString bank = customerText(buyer.bank);

    // The name list alone decides between a new and a known buyer.
    if (!containsIgnoringCase(dataLst, name)) {
        if (dataLst)
            dataLst->append(name);
        execSql(libraryDb, QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                {name, taxNumber, address, bank});
        return;
    }
    // A null column never counts as changed (NULL<>x is not true).
    QSqlQuery changed = execSql(libraryDb,
                                QStringLiteral("select 1 from khxx where MC=? and (SH<>? or DZDH<>? or YHZH<>?)"),
                                {name, taxNumber, address, bank});
    if (!changed.next())
        return;
    changed.finish();
    if (!prompts().confirm(name + QStringLiteral("\r\n\r\n") +
                           QStringLiteral("该客户的信息跟以前保存的内容有变化！请问是否保存更新？")))
        return;
    execSql(libraryDb, QStringLiteral("update khxx set SH=?,DZDH=?,YHZH=? where MC=?"), {taxNumber, address, bank, name});
}

} // namespace qm

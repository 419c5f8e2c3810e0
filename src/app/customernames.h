#pragma once
// The customer-name list and saving the buyer into the customer library.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qm {

// Fills datas with the customer names of khxx ordered by name (a null name
// gives an empty text). Throws EDatabaseError; datas then keeps the names
// read so far.
void FillData(const QSqlDatabase &libraryDb, QStringList &datas);

struct BuyerTexts {
    QString name, taxNumber, address, bank; // GFMC, GFSH, DZDH, YHZH
};

// Saves the buyer (texts are trimmed here): a name not in dataLst (compared
// without case) is appended to it and inserted; a known name whose stored
// details differ is updated after the user agrees. dataLst may be null (an
// absent list holds nothing). Throws EDatabaseError.
void SaveKhxx(const QSqlDatabase &libraryDb, QStringList *dataLst, const BuyerTexts &buyer);

// A buyer box's text as it is stored and looked up: trimmed, and empty
// rather than null.
QString customerText(const QString &text);

} // namespace qm

#pragma once
// Layout of the library database "custom.dll" and the attach of the
// tax-code database "data.dll".

#include <QSqlDatabase>
#include <QString>

namespace qm {

// Opens the library connection, creates the goods tables when the goods
// library is missing, and attaches programDir + "data.dll" as "data"
// (error box when the attach fails). Throws EDatabaseError otherwise.
void CheckQyspbmDB(const QSqlDatabase &libraryDb, const QString &programDir);
// Creates the customer tables that are missing. Throws EDatabaseError.
void CheckKhxxDB(const QSqlDatabase &libraryDb);
// Whether the tax-code table can be read through schema "data".
bool TaxCodeDbAttached(const QSqlDatabase &libraryDb);
// Attaches programDir + "data.dll" as schema "data"; throws EDatabaseError.
void AttachTaxCodeDb(const QSqlDatabase &libraryDb, const QString &programDir);

} // namespace qm

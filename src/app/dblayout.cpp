#include "app/dblayout.h"

namespace qm {

// Placeholders until the database layout lands.
void CheckQyspbmDB(const QSqlDatabase &, const QString &) {}
void CheckKhxxDB(const QSqlDatabase &) {}
void AttachTaxCodeDb(const QSqlDatabase &, const QString &) {}

} // namespace qm

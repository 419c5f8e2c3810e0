#include "app/codelookup.h"

namespace qm {

// Placeholders until the look-ups land.
QString TrimCodeZeros(const QString &code) { return code.trimmed(); }
TaxCodeInfo LookupTaxCode(const QSqlDatabase &, const QString &) { return {}; }
GoodsMatch MatchGoodsCode(const QSqlDatabase &, const QString &) { return {}; }

} // namespace qm

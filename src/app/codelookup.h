#pragma once
// The tax-code text rule, the tax-code look-up and the goods-library
// matching rule, shared by the code entry, the on-demand assignment and the
// sales-list import.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

namespace qm {

// Trimmed code without its trailing "0" characters ("101040100" -> "1010401";
// "000" and blanks -> "").
QString TrimCodeZeros(const QString &code);
// The code with every trailing "0" removed, without trimming blanks
// ("000" -> ""); code files take their codes this way.
QString StripTrailingZeros(const QString &code);

struct TaxCodeInfo {
    bool found = false;
    QString shortName; // ssflbm.SPJC
    QString name;      // ssflbm.SPMC
};

// Looks a code up in ssflbm of the tax-code database (rows with a rate only).
// Throws EDatabaseError.
TaxCodeInfo LookupTaxCode(const QSqlDatabase &taxCodeDb, const QString &code);

// The same look-up for many codes in a row through one prepared statement.
// The look-ups of one object share one read of the database: from the
// first until the object goes, the file stays read-locked (writers of other
// processes wait), unless the connection was already in a transaction.
class TaxCodeLookup {
public:
    explicit TaxCodeLookup(const QSqlDatabase &taxCodeDb);
    ~TaxCodeLookup();
    TaxCodeLookup(const TaxCodeLookup &) = delete;
    TaxCodeLookup &operator=(const TaxCodeLookup &) = delete;
    // Throws EDatabaseError.
    TaxCodeInfo operator()(const QString &code);

private:
    bool lookUpDirect(const QString &key, TaxCodeInfo &info);
    void endRead();

    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_query;
    struct Direct;
    std::unique_ptr<Direct> m_direct;
    bool m_directTried = false;
};

struct GoodsMatch {
    bool found = false;
    QString code;      // qyspbm.SSFLBM as stored
    QString shortName; // ssflbm.SPJC
    QString name;      // ssflbm.SPMC
};

// Matches a trimmed, non-empty goods name against the goods library of the
// library database (with "data.dll" attached as "data"): exact name first,
// else the longest contained library name. Throws EDatabaseError.
GoodsMatch MatchGoodsCode(const QSqlDatabase &libraryDb, const QString &goodsName);

} // namespace qm

#pragma once

#include <QRandomGenerator>
// Small SQLite databases for the table and buyer tests: a tax-code
// database "data.dll" with ssflbm, and a library database "custom.dll" with
// the goods and customer libraries and "data.dll" attached as "data".

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace qmtest {

// Test tables write NULL as this mark.
inline const QString nullMark = QStringLiteral("<null>");
inline QVariant nullable(const QString &s) { return s == nullMark ? QVariant() : QVariant(s); }
inline QString markNull(const QVariant &v) { return v.isNull() ? nullMark : v.toString(); }

class CodeTables {
public:
    CodeTables();
    ~CodeTables();
    CodeTables(const CodeTables &) = delete;
    CodeTables &operator=(const CodeTables &) = delete;

    QString dir() const; // ends in '/'
    QSqlDatabase taxDb() const;
    QSqlDatabase libraryDb() const;

    // A null QVariant stores NULL.
    void addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc, const QVariant &sl = QStringLiteral("0.13"));
    void addGoods(const QVariant &mc, const QVariant &sl, const QVariant &ssflbm);
    void addCustomer(const QVariant &mc, const QVariant &sh, const QVariant &dzdh, const QVariant &yhzh);
    // Rows "MC|SL|SSFLBM" and "MC|SH|DZDH|YHZH", nullMark for NULL.
    void addGoodsRows(const QStringList &rows);
    void addCustomerRows(const QStringList &rows);
    void clearGoods();

    // Runs a statement on the library connection; fails the test on error.
    void exec(const QString &sql, const QVariantList &binds = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_taxName, m_libName;
};

// A random goods-name-like text of minLen to maxLen characters drawn from a
// few hundred common CJK characters (benchmarks).
QString randomWord(QRandomGenerator &rng, int minLen, int maxLen);

} // namespace qmtest

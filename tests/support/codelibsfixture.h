#pragma once
// A program folder in a temporary directory with a small tax-code database
// "data.dll" and a library database "custom.dll" laid out as at start, both
// connections open as the main window has them. For the code-library tests
// and benchmark, without a main window.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

namespace qm::test {

// Writes text to path in the given encoding (replacing the file) and
// returns the path.
QString writeTextFile(const QString &path, const QString &text, const char *encoding = "GBK");

// The text of a goods-code file of the attribute layout, and of a customer
// code file, GBK declared, with these record elements.
QString goodsAttrFile(const QStringList &records);
QString customerFile(const QStringList &records);

class CodeLibsFixture {
public:
    CodeLibsFixture();
    ~CodeLibsFixture();
    CodeLibsFixture(const CodeLibsFixture &) = delete;
    CodeLibsFixture &operator=(const CodeLibsFixture &) = delete;

    QString dir() const { return m_dir.path(); }
    QSqlDatabase taxDb() const;
    QSqlDatabase libraryDb() const;

    void addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc = QString(),
                    const QString &sl = QString());
    void addGoods(const QString &mc, const QString &ssflbm, const QString &bm = QString(),
                  const QString &sl = QString(), const QString &ssflbmmc = QString());
    void addCustomer(const QString &mc, const QString &sh = QString(), const QString &dzdh = QString(),
                     const QString &yhzh = QString(), const QString &yjdz = QString());

    // Runs a statement on the library database.
    void exec(const QString &sql, const QVariantList &binds = {}) const;
    // Rows of a select on the library database, the columns of each row
    // joined by "|" (NULL as "<null>").
    QStringList rows(const QString &sql) const;

    // Writes a text file into the program folder in the given encoding and
    // returns its path.
    QString writeFile(const QString &name, const QString &text, const char *encoding = "GBK") const;

private:
    QTemporaryDir m_dir;
};

} // namespace qm::test

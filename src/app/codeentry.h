#pragma once
// Code entry: after the user has changed a line's tax classification code,
// the code is looked up in the tax-code table and the line's short name and
// name are filled in, or the user is told the code is unknown.

#include <QObject>
#include <QSqlDatabase>
#include <functional>

namespace qm {

class InvoiceTable;

class CodeEntry : public QObject {
    Q_OBJECT
public:
    // fitNames fits the widths of the short-name and name columns. The
    // tax-code connection is fetched at each look-up (it may be reopened).
    CodeEntry(InvoiceTable *table, std::function<QSqlDatabase()> taxCodeDb, std::function<void()> fitNames = {},
              QObject *parent = nullptr);
    CodeEntry(InvoiceTable *table, const QSqlDatabase &taxCodeDb, std::function<void()> fitNames = {},
              QObject *parent = nullptr);

    // A stored change of a record's cell; only the code item starts a
    // look-up.
    void recordChanged(int record, int item);

    // Runs after the unknown-code message has closed (the window puts the
    // focus back into the table).
    void setAfterMessage(std::function<void()> afterMessage) { m_afterMessage = std::move(afterMessage); }

    // "未找到该税收分类编码 "<code>"！"
    static QString unknownCodeMessage(const QString &code);

private:
    InvoiceTable *m_table;
    std::function<QSqlDatabase()> m_taxCodeDb;
    std::function<void()> m_fitNames;
    std::function<void()> m_afterMessage;
};

} // namespace qm

#pragma once
// The goods-library and customer-library tabs of the main window: their
// loads, the tab change, deleting entries and taking a customer as buyer.

#include <QSqlDatabase>
#include <QString>
#include <optional>

class QTableView;

namespace qm {

enum class LibraryKind { Goods, Customers };

// Item numbers of the name column in the two library views.
inline constexpr int GoodsNameItem = 2;
inline constexpr int CustomerNameItem = 1;

// Fills the goods view from qyspbm joined with the attached data.ssflbm.
// The query runs before the view is touched, so a failure (EDatabaseError)
// leaves the view as it was.
void LoadGoodsTab(QTableView *goodsView, const QSqlDatabase &libraryDb);

// Rebuilds the customer view: its columns come from the query; no rows
// gives no columns at all. A failure (EDatabaseError) leaves the view
// without columns.
void LoadCustomerTab(QTableView *customerView, const QSqlDatabase &libraryDb);

// Number of records a library view holds.
int libraryRecordCount(const QTableView *view);

// The goods tab's load on a tab change: only while the view holds no
// record. True when it queried.
bool loadGoodsTabOnActivation(QTableView *goodsView, const QSqlDatabase &libraryDb);

// The customer tab's own load on a tab change: failures are reported as
// "未找到客户信息！！" instead of reaching the caller. True when it loaded.
bool loadCustomerTabOnActivation(QTableView *customerView, const QSqlDatabase &libraryDb);

// Asks about and deletes the selected entries of a library view by name.
// False (nothing done) when nothing is selected or the answer is not Yes;
// true after the deletions, whatever they did: the caller then refreshes
// the customer-name list (customers) and reloads the tab.
bool DeleteLibraryEntries(LibraryKind kind, QTableView *view, const QSqlDatabase &libraryDb);

struct BuyerFields {
    QString name;
    QString taxNumber;
    QString addressPhone;
    QString bankAccount;
};

// Offers the topmost selected customer as the invoice's buyer; the buyer's
// four fields after a Yes, nothing otherwise.
std::optional<BuyerFields> PickBuyerFromCustomerView(const QTableView *customerView);

// Runs a library statement with bound values, once more when it fails.
// False when both runs failed.
bool execLibraryStatement(const QSqlDatabase &db, const QString &sql, const QVariantList &binds);

} // namespace qm

#include "gui/librarytabs.h"
#include "app/database.h"
#include "gui/readonlyview.h"
#include "codelibs/xmlpath.h"
#include "platform/errors.h"
#include "platform/prompts.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

namespace qm {

namespace {

QVariant cellText(const QVariant &v)
{
    return v.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(v.toString());
}

// A cell of a library view as text.
QString viewText(const QAbstractItemModel *model, int row, int item)
{
    return cellText(model->index(row, item).data()).toString();
}

} // namespace

void LoadGoodsTab(QTableView *goodsView, const QSqlDatabase &libraryDb)
{
    // Fetch everything first: a failing query must not touch the view.
    QSqlQuery q = execSql(libraryDb,
                          QStringLiteral("select BM,MC,SSFLBM,SSFLBMMC,a.SL,SPJC from qyspbm a,data.ssflbm b "
                                         "where a.SSFLBM=b.SPBM order by BM"));
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        // View order: BM, MC, SSFLBM, SSFLBMMC, SPJC, SL.
        rows.append({cellText(q.value(0)), cellText(q.value(1)), cellText(q.value(2)),
                     cellText(q.value(3)), cellText(q.value(5)), cellText(q.value(4))});
    }
    q.finish();

    setupReadOnlyView(goodsView, true, true);
    TextTableModel *model = textModel(goodsView);
    static const QStringList captions = {
        QStringLiteral("序号"),         QStringLiteral("自定义编码"),   QStringLiteral("商品名称"),
        QStringLiteral("税收分类编码"), QStringLiteral("税收分类名称"), QStringLiteral("税收分类简称"),
        QStringLiteral("税率")};
    model->beginBatch();
    model->setColumns(captions);
    model->setColumnAlignment(5, Qt::AlignCenter);
    model->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        model->setCell(i, 0, i + 1);
        for (int j = 0; j < 6; ++j)
            model->setCell(i, j + 1, rows[i][j]);
    }
    model->endBatch();
    goodsView->resizeColumnsToContents();
}

void LoadCustomerTab(QTableView *customerView, const QSqlDatabase &libraryDb)
{
    setupReadOnlyView(customerView, true, true);
    TextTableModel *model = textModel(customerView);
    model->beginBatch();
    model->clear();
    struct EndBatch {
        TextTableModel *m;
        ~EndBatch() { m->endBatch(); }
    } endBatch{model};

    QSqlQuery q = execSql(libraryDb,
                          QStringLiteral("select MC as 客户名称,SH as 客户税号,DZDH as 地址电话,"
                                         "YHZH as 开户行账号,YJDZ as 邮件地址 from khxx"));
    const QSqlRecord record = q.record();
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> row;
        for (int j = 0; j < record.count(); ++j)
            row << cellText(q.value(j));
        rows << row;
    }
    q.finish();
    if (!rows.isEmpty()) {
        QStringList captions{QStringLiteral("序号")};
        for (int j = 0; j < record.count(); ++j)
            captions << record.fieldName(j);
        model->setColumns(captions);
        model->setColumnAlignment(0, Qt::AlignCenter);
        model->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            model->setCell(i, 0, i + 1);
            for (int j = 0; j < rows[i].size(); ++j)
                model->setCell(i, j + 1, rows[i][j]);
        }
    }
    customerView->resizeColumnsToContents();
}

int libraryRecordCount(const QTableView *view)
{
    return view->model() ? view->model()->rowCount() : 0;
}

bool loadGoodsTabOnActivation(QTableView *goodsView, const QSqlDatabase &libraryDb)
{
    if (libraryRecordCount(goodsView) > 0)
        return false;
    LoadGoodsTab(goodsView, libraryDb);
    return true;
}

bool loadCustomerTabOnActivation(QTableView *customerView, const QSqlDatabase &libraryDb)
{
    try {
        LoadCustomerTab(customerView, libraryDb);
        return true;
    } catch (...) {
        textModel(customerView)->clear();
        prompts().plain(QStringLiteral("未找到客户信息！！"));
        return false;
    }
}

bool execLibraryStatement(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    // The values are bound, so quotes in them cannot break the statement;
    // the second run only helps against passing failures such as a lock.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            execSql(db, sql, binds);
            return true;
        } catch (const EDatabaseError &) {
        }
    }
    return false;
}

bool DeleteLibraryEntries(LibraryKind kind, QTableView *view, const QSqlDatabase &libraryDb)
{
    const QList<int> rows = selectedRowsTopDown(view);
    if (rows.isEmpty() || !view->model())
        return false;
    const bool goods = kind == LibraryKind::Goods;
    const int nameItem = goods ? GoodsNameItem : CustomerNameItem;
    auto nameAt = [view, nameItem](int row) { return viewText(view->model(), row, nameItem); };

    const QString question = QStringLiteral("确定要删除选中的【") + nameAt(rows.first()) + QStringLiteral("】等") +
                             QString::number(rows.size()) +
                             (goods ? QStringLiteral("条自定义商品信息吗？") : QStringLiteral("条客户信息吗？"));
    if (!prompts().confirm(question))
        return false;

    QStringList names;
    for (int row : rows)
        names << nameAt(row);
    const QString table = goods ? QStringLiteral("qyspbm") : QStringLiteral("khxx");
    const QString sql = QStringLiteral("delete from %1 where MC=?").arg(table);
    for (const QString &name : names) {
        if (!execLibraryStatement(libraryDb, sql, {name})) {
            // Report the statement as it would read with the name written in.
            prompts().plain(QStringLiteral("delete from %1 where MC='%2'").arg(table, QuoteSqlText(name)));
        }
    }
    // A library written with a log earlier in the run keeps no deleted
    // entry in the log alone.
    checkpointLibrary(libraryDb);
    view->clearSelection();
    return true;
}

std::optional<BuyerFields> PickBuyerFromCustomerView(const QTableView *customerView)
{
    const QList<int> rows = selectedRowsTopDown(customerView);
    if (rows.isEmpty() || !customerView->model())
        return std::nullopt;
    const QAbstractItemModel *model = customerView->model();
    auto text = [model, row = rows.first()](int item) { return viewText(model, row, item); };
    BuyerFields buyer{text(1), text(2), text(3), text(4)};
    if (!prompts().confirm(QStringLiteral("将【") + buyer.name + QStringLiteral("】设为购货单位？")))
        return std::nullopt;
    return buyer;
}

} // namespace qm

// Library tabs, deletions, choosing the buyer from the customer tab and the
// code-file import menu.

#include "app/database.h"
#include "gui/mainform.h"
#include "gui/librarytabs.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "platform/prompts.h"
#include "ui_mainform.h"

#include <QSignalBlocker>

namespace qm {

namespace {
// These are the page indices of cxGrid1: 0 is the invoice lines, 1 the goods library and 2 the
// customer library. Every handler below compares currentIndex() against them.
enum GridLevel { InvoiceLevel = 0, GoodsLevel = 1, CustomerLevel = 2 };
} // namespace

// Only the two library tabs load when they are activated; switching to the invoice tab loads
// nothing here.
void TmainForm::cxGrid1ActiveTabChanged(int level)
{
    if (level == GoodsLevel) {
        loadGoodsTabOnActivation(m_ui->cxGrid1TableView2, libraryDb());
    } else if (level == CustomerLevel) {
        loadCustomerTabOnActivation(m_ui->cxGrid1TableView3, libraryDb());
    }
}

void TmainForm::LoadGoodsTab()
{
    qm::LoadGoodsTab(m_ui->cxGrid1TableView2, libraryDb());
    showLibraryLevel(GoodsLevel);
}

void TmainForm::LoadCustomerTab()
{
    qm::LoadCustomerTab(m_ui->cxGrid1TableView3, libraryDb());
    showLibraryLevel(CustomerLevel);
}

// Making a tab active here must not start the tab change's own load again.
void TmainForm::showLibraryLevel(int level)
{
    const QSignalBlocker blocker(m_ui->cxGrid1);
    m_ui->cxGrid1->setCurrentIndex(level);
}

void TmainForm::PopupMenu1Popup()
{
    const int level = m_ui->cxGrid1->currentIndex();
    // Deletion is offered only on a library tab. On the invoice tab (index 0) the item is hidden.
    menu_Del->setVisible(level == GoodsLevel || level == CustomerLevel);
}

void TmainForm::menu_DelClick()
{
    const int level = m_ui->cxGrid1->currentIndex();
    if (level == GoodsLevel) {
        // The tab reloads only when the deletion reports true.
        if (DeleteLibraryEntries(LibraryKind::Goods, m_ui->cxGrid1TableView2, libraryDb()))
            LoadGoodsTab();
    } else if (level == CustomerLevel) {
        if (DeleteLibraryEntries(LibraryKind::Customers, m_ui->cxGrid1TableView3, libraryDb())) {
            // DataLst is rebuilt as well, so the buyer search list stops offering the deleted
            // customers.
            FillData(DataLst);
            LoadCustomerTab();
        }
    }
}

void TmainForm::cxGrid1TableView3DblClick()
{
    const std::optional<BuyerFields> buyer = PickBuyerFromCustomerView(m_ui->cxGrid1TableView3);
    // If no row yields a buyer, the four buyer boxes are left as they are.
    if (!buyer)
        return;
    {
        // The name box's change handler stays detached while it is set, so
        // the customer search list does not react.
        const QSignalBlocker blocker(m_ui->Edit_GFMC);
        m_ui->Edit_GFMC->setEditText(buyer->name);
        m_ui->Edit_GFSH->setText(buyer->taxNumber);
        m_ui->Edit_GFDZDH->setText(buyer->addressPhone);
        m_ui->Edit_YHZH->setText(buyer->bankAccount);
    }
}

void TmainForm::menu_SPBMClick()
{
    FileDialog sp_open;
    sp_open.kind = FileDialog::Open;
    sp_open.title = QStringLiteral("打开 从开票软件中导出的自定义商品编码");
    sp_open.filter = QStringLiteral("税务Ukey自定义商品文件(*.xml)|*.xml|所有文件 (*.*)|*.*");
    if (!prompts().execute(sp_open))
        return;
    // The window from the previous import, if there is one, is freed before the new one is made.
    // On the first import the pointer is null and the delete does nothing.
    delete Form_shangpin;
    Form_shangpin = new TForm_shangpin(this, sp_open.fileName, taxCodeDb());
    // exec() is modal, so the goods tab reloads only after the import window closes.
    Form_shangpin->exec();
    LoadGoodsTab();
}

void TmainForm::menu_KHXXClick()
{
    FileDialog khxx_open;
    khxx_open.kind = FileDialog::Open;
    khxx_open.filter = QStringLiteral("税务Ukey客户编码文件(*.xml)|*.xml|所有文件 (*.*)|*.*");
    if (!prompts().execute(khxx_open))
        return;
    delete Form_khxx;
    Form_khxx = new TForm_khxx(this, khxx_open.fileName);
    Form_khxx->exec();
    LoadCustomerTab();
    // The customer import refreshes both the customer tab and the names behind the buyer search
    // list.
    FillData(DataLst);
}

} // namespace qm

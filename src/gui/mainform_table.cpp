// Invoice-line table, code entry, on-demand code assignment, buyer fields,
// customer search list and the buyer save.

#include "app/autocoding.h"
#include "app/busy.h"
#include "gui/buyerpanel.h"
#include "app/codeentry.h"
#include "app/database.h"
#include "gui/invoicetableview.h"
#include "gui/mainform.h"
#include "platform/programfile.h"
#include "ui_mainform.h"

#include <QApplication>
#include <QKeyEvent>

namespace qm {

void TmainForm::setupInvoiceTableAndBuyer()
{
    m_invoiceView = new InvoiceTableView(m_ui->cxGrid1TableView1, m_invoiceTable, this);
    m_codeEntry = new CodeEntry(
        m_invoiceTable, [] { return taxCodeDb(); },
        [this] { m_invoiceView->fitColumns({ItemShortName, ItemCodeName}); }, this);
    // The message box took the focus while the cell's editor closed: without
    // this the focus would land on the first button of the window once it is
    // active again. Queued, so it runs after the editor has gone.
    m_codeEntry->setAfterMessage([view = m_ui->cxGrid1TableView1] {
        QMetaObject::invokeMethod(view, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    });
    m_buyerPanel = new BuyerPanel(m_ui->Edit_GFMC, m_ui->Edit_GFSH, m_ui->Edit_GFDZDH, m_ui->Edit_YHZH, m_ui->lbSerach,
                                    [] { return libraryDb(); }, &DataLst, this);
    m_buyerPanel->interceptPopup([this] { Edit_GFMCPropertiesInitPopup(); });
}

void TmainForm::cxGrid1TableView1DataControllerRecordChanged(int record, int item)
{
    m_codeEntry->recordChanged(record, item);
}

void TmainForm::cxGrid1TableView1StylesGetContentStyle(int record, int item, const CellStyle *&style)
{
    switch (m_invoiceTable->highlight(record, item)) {
    case CellHighlight::NoCode:
        style = &NoCodeStyle;
        break;
    case CellHighlight::UnknownCode:
        style = &UnknownCodeStyle;
        break;
    case CellHighlight::None:
        break;
    }
}

void TmainForm::btn_ZDFMClick()
{
    // A click that arrives while a list is being read would write codes
    // into a table the import is still filling.
    if (isBusy())
        return;
    AutoAssignCodes(*m_invoiceTable, libraryDb(), programDir(),
                    {[this] { m_ui->cxGrid1->setCurrentIndex(0); }, [this] { m_invoiceView->fitAllColumns(); }});
}

void TmainForm::Edit_GFMCPropertiesChange() { m_buyerPanel->nameChanged(); }

void TmainForm::Edit_GFMCPropertiesInitPopup() { m_buyerPanel->initPopup(); }

void TmainForm::Edit_GFMCExit() { m_buyerPanel->nameExit(QApplication::focusWidget()); }

void TmainForm::Edit_GFMCKeyDown(QKeyEvent *event)
{
    if (m_buyerPanel->nameKeyDown(event->key()))
        event->accept();
}

void TmainForm::Edit_GFSHKeyPress(QKeyEvent *event)
{
    if (m_buyerPanel->enterMovesOn(m_ui->Edit_GFSH, event->key()))
        event->accept();
}

void TmainForm::Edit_GFDZDHKeyPress(QKeyEvent *event)
{
    if (m_buyerPanel->enterMovesOn(m_ui->Edit_GFDZDH, event->key()))
        event->accept();
}

void TmainForm::Edit_YHZHKeyPress(QKeyEvent *event)
{
    if (m_buyerPanel->enterMovesOn(m_ui->Edit_YHZH, event->key()))
        event->accept();
}

void TmainForm::lbSerachDblClick() { m_buyerPanel->chooseSelected(); }

void TmainForm::lbSerachKeyDown(QKeyEvent *event)
{
    if (m_buyerPanel->listKeyDown(event->key()))
        event->accept();
}

void TmainForm::FillData(QStringList &list) { qm::FillData(libraryDb(), list); }

void TmainForm::SaveKhxx() { m_buyerPanel->save(); }

} // namespace qm

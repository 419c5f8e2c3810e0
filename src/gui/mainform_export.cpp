// The export button and its paper/electronic menu.

#include "app/busy.h"
#include "app/database.h"
#include "app/fpsetup.h"
#include "gui/mainform.h"
#include "invoicefiles/exportkpwj.h"
#include "platform/waitcursor.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Btn_ExportClick()
{
    // When the settings allow a single invoice kind, that kind is forced. When both are offered, a
    // click on the button itself reuses the kind last picked from its menu, which starts at 42.
    if (FPSetup.FPZL == PaperKindOnly)
        InvoiceKind = PaperInvoice;
    else if (FPSetup.FPZL == ElectronicKindOnly)
        InvoiceKind = ElectronicInvoice;
    ExportKPWJ();
}

void TmainForm::MenuItem_zzfpClick()
{
    InvoiceKind = PaperInvoice;
    ExportKPWJ();
}

void TmainForm::MenuItem_dzfpClick()
{
    InvoiceKind = ElectronicInvoice;
    ExportKPWJ();
}

void TmainForm::ExportKPWJ()
{
    // Not while an import is still filling the table.
    if (isBusy())
        return;
    BusyGuard busy;
    // ExportInputs gathers the window's current values. Its two callbacks let the export write the
    // file name into Edit_XMLFilename and save the buyer without knowing the window.
    ExportInputs in;
    in.table = m_invoiceTable;
    in.setup = &FPSetup;
    in.listIncludesTax = ListIncludesTax;
    in.buyerName = m_ui->Edit_GFMC->currentText();
    in.buyerTaxNo = m_ui->Edit_GFSH->text();
    in.buyerAddress = m_ui->Edit_GFDZDH->text();
    in.buyerBank = m_ui->Edit_YHZH->text();
    in.remarksLines = memoLines(m_ui->Memo_Beizhu->toPlainText());
    in.limitIndex = m_ui->Combo_KPXE->currentIndex();
    in.limitText = m_ui->Combo_KPXE->currentText();
    in.totalExTaxText = m_ui->Edit_JeBhsHJ->text();
    in.codeVersionText = m_ui->Edit_SPBMBBH->text();
    in.readFileName = m_ui->edReadFilename->text();
    in.exportDir = ExpDir;
    in.libraryDb = libraryDb();
    in.setXmlFileName = [this](const QString &file) { m_ui->Edit_XMLFilename->setText(file); };
    in.saveBuyer = [this] { SaveKhxx(); };
    // The export runs without a break; its dialogs show the normal cursor.
    const WaitCursor wait;
    // The qm:: prefix selects the free export function; without it the call would resolve to this
    // member function and recurse.
    qm::ExportKPWJ(InvoiceKind, in);
}

} // namespace qm

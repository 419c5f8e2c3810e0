// The import button: hands the window's parts to the sales-list import.

#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "import/salesimport.h"
#include "gui/unit_confirm.h"
#include "platform/waitcursor.h"
#include "ui_mainform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <optional>

namespace qm {

// The window's side of the import (a friend: it fills the window's boxes).
class MainFormImportView : public ImportView {
public:
    MainFormImportView(TmainForm &form, FileDialog &dialog) : m_form(form), m_dialog(dialog) {}

    FileDialog &openDialog() override { return m_dialog; }
    QString readFileName() const override { return m_form.m_ui->edReadFilename->text(); }
    void setReadFileName(const QString &path) override { m_form.m_ui->edReadFilename->setText(path); }
    void clearXmlFileName() override { m_form.m_ui->Edit_XMLFilename->clear(); }
    void setTaxInclusiveCaptions(bool inclusive) override { m_form.invoiceTable()->setTaxInclusiveCaptions(inclusive); }
    void setTotals(const QString &withTax, const QString &withoutTax, const QString &tax) override
    {
        m_form.m_ui->Edit_JeHJ->setText(withTax);
        m_form.m_ui->Edit_JeBhsHJ->setText(withoutTax);
        m_form.m_ui->Edit_SeHJ->setText(tax);
    }
    void activateInvoiceTab() override { m_form.m_ui->cxGrid1->setCurrentWidget(m_form.m_ui->cxGrid1Level1); }
    void fitColumns() override { m_form.m_ui->cxGrid1TableView1->resizeColumnsToContents(); }
    // The workbook is read right after this dialog: the wait cursor shows
    // until the import is over (its messages show the normal one).
    void askImportOptions(TFPSetup &setup) override
    {
        ShowPreImportDialog(&m_form, setup);
        m_wait.emplace();
    }

private:
    TmainForm &m_form;
    FileDialog &m_dialog;
    std::optional<WaitCursor> m_wait;
};

// A click that arrives while a list is being read, or an export runs, is
// not acted on: run() returns at once then.
void TmainForm::Btn_importClick()
{
    ImportOptions options;
    options.defaultRateText = m_ui->Edit_DefaultSlv->text();
    options.limitIndex = m_ui->Combo_KPXE->currentIndex();
    options.limitText = m_ui->Combo_KPXE->currentText();
    options.impDir = impDir;
    options.libraryDb = libraryDb();
    options.taxCodeDb = taxCodeDb();
    MainFormImportView view(*this, dlgOpen);
    SalesListImport import(*m_invoiceTable, view, options);
    import.run();
}

} // namespace qm

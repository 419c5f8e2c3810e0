/*
 * Builds the customer code import window on CodeFileImportWindow with a CustomerCodeFormat.
 */
#include "gui/unit_khxx.h"
#include "ui_unit_khxx.h"

namespace qm {

TForm_khxx::TForm_khxx(QWidget *owner, const QString &fileName)
    : CodeFileImportWindow(owner, fileName, std::make_unique<CustomerCodeFormat>()), khxx_Filename(fileName),
      m_ui(std::make_unique<Ui::TForm_khxx>())
{
    // setupUi must run first, since attachLayout needs the widgets it creates.
    m_ui->setupUi(this);
    attachLayout(m_ui->cxGrid1TableView2, m_ui->cxProgressBar1, m_ui->cxCheckBox_SP, m_ui->Btn_Save,
                 m_ui->Btn_cancel);
}

TForm_khxx::~TForm_khxx() = default;

} // namespace qm

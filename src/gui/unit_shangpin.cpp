#include "gui/unit_shangpin.h"
#include "ui_unit_shangpin.h"

namespace qm {

TForm_shangpin::TForm_shangpin(QWidget *owner, const QString &fileName, const QSqlDatabase &taxCodeDb)
    : CodeFileImportWindow(owner, fileName, std::make_unique<GoodsCodeFormat>(taxCodeDb)), ShangPin_Filename(fileName),
      m_ui(std::make_unique<Ui::TForm_shangpin>())
{
    m_ui->setupUi(this);
    attachLayout(m_ui->cxGrid1TableView2, m_ui->cxProgressBar1, m_ui->cxCheckBox_SP, m_ui->Btn_Save,
                 m_ui->Btn_cancel);
}

TForm_shangpin::~TForm_shangpin() = default;

} // namespace qm

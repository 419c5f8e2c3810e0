// Invoice-line table, code entry, on-demand code assignment, buyer fields,
// customer search list and the buyer save.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::cxGrid1TableView1DataControllerRecordChanged(int record, int item) {}
void TmainForm::cxGrid1TableView1StylesGetContentStyle(int record, int item, const CellStyle *&style) {}
void TmainForm::cxGrid1TableView1Column5PropertiesNewLookupDisplayText(const QString &text) {}
void TmainForm::btn_ZDFMClick() {}
void TmainForm::Edit_GFMCPropertiesChange() {}
void TmainForm::Edit_GFMCPropertiesInitPopup() {}
void TmainForm::Edit_GFMCExit() {}
void TmainForm::Edit_GFMCKeyDown(QKeyEvent *event) {}
void TmainForm::Edit_GFSHKeyPress(QKeyEvent *event) {}
void TmainForm::Edit_GFDZDHKeyPress(QKeyEvent *event) {}
void TmainForm::Edit_YHZHKeyPress(QKeyEvent *event) {}
void TmainForm::lbSerachDblClick() {}
void TmainForm::lbSerachKeyDown(QKeyEvent *event) {}
void TmainForm::FillData(QStringList &list) {}
void TmainForm::SaveKhxx() {}

} // namespace qm

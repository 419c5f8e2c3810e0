// Library tabs, deletions, choosing the buyer from the customer tab and the
// code-file import menu.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::cxGrid1ActiveTabChanged(int level) {}
void TmainForm::cxGrid1TableView3DblClick() {}
void TmainForm::PopupMenu1Popup() {}
void TmainForm::menu_DelClick() {}
void TmainForm::menu_SPBMClick() {}
void TmainForm::menu_KHXXClick() {}
void TmainForm::LoadGoodsTab() {}
void TmainForm::LoadCustomerTab() {}

} // namespace qm

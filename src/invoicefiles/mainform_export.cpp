// The export button and its paper/electronic menu.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Btn_ExportClick() {}
void TmainForm::MenuItem_zzfpClick() {}
void TmainForm::MenuItem_dzfpClick() {}

} // namespace qm

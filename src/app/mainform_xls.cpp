// Saving the active table as a workbook and copying the list template.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Excel1Click() {}
void TmainForm::Btn_DirClick() {}

} // namespace qm

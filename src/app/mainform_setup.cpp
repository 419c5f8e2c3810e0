// The settings button.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Btn_SetupClick() {}

} // namespace qm

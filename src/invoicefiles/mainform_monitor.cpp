// The result monitor button.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Btn_kptoolClick() {}

} // namespace qm

// The import button.

#include "app/mainform.h"
#include "ui_mainform.h"

namespace qm {

void TmainForm::Btn_importClick() {}

} // namespace qm

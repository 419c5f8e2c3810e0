// The settings button.

#include "app/mainform.h"
#include "app/unit_options.h"
#include "platform/errors.h"

namespace qm {

// The export button's kind follows the invoice kinds, however the dialog
// was closed.
void TmainForm::Btn_SetupClick()
{
    guarded([&] {
        TForm_options options(this);
        options.fillFrom(FPSetup);
        options.exec();
        applyExportButtonKind();
    });
}

} // namespace qm

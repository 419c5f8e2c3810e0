// The settings button.

#include "gui/mainform.h"
#include "gui/unit_options.h"
#include "platform/errors.h"

namespace qm {

// The export button's kind follows the invoice kinds, however the dialog
// was closed. Saved settings reach the settings file at once, as they do
// at close: a crash later in the run keeps them.
void TmainForm::Btn_SetupClick()
{
    guarded([&] {
        TForm_options options(this);
        options.fillFrom(FPSetup);
        const bool saved = options.exec() == QDialog::Accepted;
        applyExportButtonKind();
        if (saved)
            saveSettings();
    });
}

} // namespace qm

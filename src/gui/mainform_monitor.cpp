// The result monitor button.

#include "gui/mainform.h"
#include "gui/unit_plkpmonitor.h"
#include "platform/errors.h"

namespace qm {

// A fresh monitor each time, showing the result folder of the settings.
void TmainForm::Btn_kptoolClick()
{
    guarded([&] {
        TForm_plkpMonitor monitor(this);
        monitor.fillFrom(FPSetup);
        monitor.exec();
    });
}

} // namespace qm

// Window tests see the real message boxes and the update's progress window
// as the program does, from the moment their application object exists.

#include "gui/program.h"

#include <QCoreApplication>

namespace {
void installServices() { qm::installWindowServices(); }
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installServices)

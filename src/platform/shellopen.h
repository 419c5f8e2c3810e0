#pragma once
// Opening a file or web address with the system's default action.

#include <QString>

namespace qm {

// Asks the desktop to open a web address or a file path. The result is not
// reported: callers do not react to a failure.
void shellOpen(const QString &target);

} // namespace qm

#pragma once
// Opening a file or web address with the system's default action.

#include <QString>
#include <functional>

namespace qm {

// Asks the desktop to open a web address or a file path. Returns whether
// the desktop took the request; most callers do not react to a failure.
bool shellOpen(const QString &target);

// Something that opens a file the way shellOpen does; tests put a recorder
// in its place.
using ShellOpener = std::function<bool(const QString &target)>;

} // namespace qm

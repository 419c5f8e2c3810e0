#pragma once

#include <QString>

namespace qm {

// The user's desktop folder; the home folder when there is no desktop.
QString GetDesktopDir();

} // namespace qm

#pragma once
// The code-table version request, the program's own version and the
// update check.

#include <QString>

namespace qm {

// Asks the product's server for the tax-code table version. Returns "42.0"
// when the reply is not JSON; throws on a failed request or a reply without
// the version.
QString FetchCodeTableVersion();

// Major and minor version of the program ("2.7" for 2.7.0.0).
QString GetFileVersionText(const QString &path);

// Starts the background update check with the program's version; returns
// at once.
void StartUpdateCheck(const QString &programVersion);

} // namespace qm

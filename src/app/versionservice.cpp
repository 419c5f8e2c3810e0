#include "app/versionservice.h"

namespace qm {

// Placeholders until the network layer lands.
QString FetchCodeTableVersion() { return QStringLiteral("42.0"); }
QString GetFileVersionText(const QString &) { return QStringLiteral("2.7"); }
void StartUpdateCheck(const QString &) {}

} // namespace qm

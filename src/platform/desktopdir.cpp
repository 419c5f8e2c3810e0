#include "platform/desktopdir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qm {

QString GetDesktopDir()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

} // namespace qm

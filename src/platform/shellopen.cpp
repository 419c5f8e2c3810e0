#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace qm {

bool shellOpen(const QString &target)
{
    const bool isAddress = target.contains(QLatin1String("://"));
    const QUrl url = isAddress ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

} // namespace qm

#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace qm {

void shellOpen(const QString &target)
{
    const bool isAddress = target.contains(QLatin1String("://"));
    const QUrl url = isAddress ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    QDesktopServices::openUrl(url);
}

} // namespace qm

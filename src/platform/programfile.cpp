#include "platform/programfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qm {

namespace {
QString g_programFilePath;
}

QString programFilePath()
{
    if (g_programFilePath.isEmpty())
        return QCoreApplication::applicationFilePath();
    return g_programFilePath;
}

void setProgramFilePath(const QString &path) { g_programFilePath = path; }

QString programDir()
{
    QString dir = QFileInfo(programFilePath()).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace qm

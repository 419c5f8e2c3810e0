#include "platform/localfiles.h"

#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

template <typename Fn>
void forEachEntry(const QByteArray &folder, Fn fn)
{
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != ".." && !fn(name))
            break;
    }
    ::closedir(dir);
}

} // namespace

QString readableFileName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        const QString g = gbk.decode(bytes);
        if (!gbk.hasError())
            return g;
    }
    return QFile::decodeName(bytes);
}

QByteArray localFileBytes(const QString &path)
{
    const QByteArray utf8 = QFile::encodeName(path);
    if (path.isEmpty() || exists(utf8))
        return utf8;
    const QStringList parts = path.split(QLatin1Char('/'));
    QByteArray out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QByteArray bytes = QFile::encodeName(part);
        const QByteArray joined = i == 0 ? bytes : out + '/' + bytes;
        if (!part.isEmpty() && !exists(joined)) {
            const QByteArray folder = i == 0 ? QByteArray() : i == 1 && out.isEmpty() ? QByteArray("/") : out;
            forEachEntry(folder, [&](const QByteArray &name) {
                if (readableFileName(name) != part && QFile::decodeName(name) != part)
                    return true;
                bytes = name;
                return false;
            });
        }
        out = i == 0 ? bytes : out + '/' + bytes;
    }
    return out;
}

QString readablePath(const QString &path)
{
    const QByteArray bytes = localFileBytes(path);
    if (bytes == QFile::encodeName(path))
        return path;
    QStringList parts;
    for (const QByteArray &part : bytes.split('/'))
        parts << readableFileName(part);
    return parts.join(QLatin1Char('/'));
}

LocalFile::LocalFile(const QString &path) : m_path(path)
{
    const QByteArray bytes = localFileBytes(path);
    if (bytes == QFile::encodeName(path))
        return;
    m_fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0)
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

LocalFile::LocalFile(const QString &folder, const FolderEntry &entry)
    : m_path(folder + QLatin1Char('/') + entry.name)
{
    const QByteArray bytes = localFileBytes(folder) + '/' + entry.bytes;
    if (bytes == QFile::encodeName(m_path))
        return;
    m_fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
    // Never the readable name when the entry cannot be opened: that may
    // name the other file of the pair.
    m_path = m_fd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(m_fd) : QFile::decodeName(bytes);
}

LocalFile::~LocalFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool isLocalFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(localFileBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QList<FolderEntry> listFolder(const QString &folder)
{
    QList<FolderEntry> out;
    const QByteArray dir = localFileBytes(folder);
    forEachEntry(dir, [&](const QByteArray &name) {
        FolderEntry e;
        e.name = readableFileName(name);
        e.bytes = name;
        struct stat st;
        if (::stat((dir + '/' + name).constData(), &st) == 0) {
            e.isFile = S_ISREG(st.st_mode);
            e.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                        QTimeZone::utc());
        }
        out << e;
        return true;
    });
    return out;
}

} // namespace qm

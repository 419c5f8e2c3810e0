#pragma once
// File names that are not UTF-8, such as GBK bytes copied from a Windows
// share. Qt decodes such a name lossily (U+FFFD) and then neither lists nor
// opens the file. Here a name is shown decoded as GBK and opened as the
// bytes it is.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qm {

// A file name's bytes as text: UTF-8 when they are valid UTF-8, else GBK
// when they are valid GBK, else as Qt decodes them.
QString readableFileName(const QByteArray &bytes);

// The bytes of the file a path names. The path's own UTF-8 bytes when they
// name something; otherwise every part that does not exist is looked up in
// its folder by its readable name or Qt's lossy one. A part nothing matches
// stays in UTF-8 (a file still to be made, or a missing one).
QByteArray localFileBytes(const QString &path);

// The path with every part of its bytes (localFileBytes) shown readably: a
// name Qt decoded lossily becomes the GBK name it is.
QString readablePath(const QString &path);

// One entry of a folder as the system lists it ("." and ".." left out).
struct FolderEntry {
    QString name;       // readable, see readableFileName
    bool isFile = false; // a regular file, links followed
    QDateTime modified;  // last write, UTC
    QByteArray bytes;    // the name as the system holds it
};

// A path for readers that open files by name: the path itself when its
// UTF-8 bytes name the file, else that of a descriptor on the file, held
// open while the object lives. The one way the sales-list import, the
// code-file windows and the result monitor open the files they are given.
class LocalFile {
public:
    explicit LocalFile(const QString &path);
    // The entry of a listing of folder, by the bytes of its name: of two
    // names that read alike (one in UTF-8, one in GBK bytes) each opens
    // its own file.
    LocalFile(const QString &folder, const FolderEntry &entry);
    ~LocalFile();
    LocalFile(const LocalFile &) = delete;
    LocalFile &operator=(const LocalFile &) = delete;

    const QString &path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

// Whether the path (resolved as localFileBytes does) is a folder, links
// followed.
bool isLocalFolder(const QString &path);

// The folder's entries in the system's order; empty when it cannot be read.
QList<FolderEntry> listFolder(const QString &folder);

} // namespace qm

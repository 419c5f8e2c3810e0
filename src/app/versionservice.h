#pragma once
// The code-table version request, the program's own version and the
// update check.

#include "platform/http.h"
#include "platform/shellopen.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTemporaryFile;

namespace qm {

// The code-table version used when the service gives none: "42.0".
QString DefaultCodeTableVersion();

// Asks the product's server for the tax-code table version. Returns "42.0"
// when the reply is not JSON; throws on a failed request or a reply without
// the version.
QString FetchCodeTableVersion();

// The version text of a reply body of the version service: "42.0" when the
// text is not JSON or the version holds a control character (a line break
// would reach the settings file); throws Exception when it is JSON but no
// object, or an object without "SSFLBMVer". A number member comes back as
// written.
QString CodeTableVersionFromReply(const QString &reply);

// Time-out of the whole version request in milliseconds (30000); tests
// shorten it.
int codeTableVersionTimeout();
void setCodeTableVersionTimeout(int ms);

// Major and minor version of the program ("2.7" for 2.7.0.0) for the
// program file's own path. Other files carry no version information here,
// so they (and an empty path) give an empty text.
QString GetFileVersionText(const QString &path);

// Starts the background update check (UpdateCheck) with the program's
// version; returns at once and never throws. While one check runs, a second
// call does nothing.
void StartUpdateCheck(const QString &programVersion);

// Compares two dotted version texts by number ("2.10" > "2.9"; missing
// parts count as 0). Returns <0, 0 or >0; ok is false when either text is
// not a dotted number of ASCII digits (a NUL or any other character in it
// makes it invalid).
int compareVersions(const QString &a, const QString &b, bool *ok = nullptr);

// The update information file: lines "Version=...", "Sha256=..." (the
// setup program's digest) and an optional "Url=..." where the setup program
// lies when not beside the information file; it must be a trusted address
// like the information file's own, else nothing is downloaded (INI form;
// sections, blank lines and ';' or '#' comments are skipped, key names
// ignore case).
struct UpgradeInfo {
    QString version;
    QString url;
    QString sha256; // lower case; empty unless 64 hex digits were given
};
UpgradeInfo parseUpgradeInfo(const QString &text);

// The folder a downloaded update goes to: the user's download folder, the
// desktop when there is none.
QString updateDownloadFolder();

// The progress window of an update download, supplied by the windows side.
class DownloadProgress {
public:
    virtual ~DownloadProgress();
    // Bytes received so far and of the whole file (0 or less: not known).
    virtual void setProgress(qint64 received, qint64 total) = 0;
};

// Makes the progress window of the download of a version; cancel is called
// when the user cancels it. Returns nullptr when no window can be shown.
using DownloadProgressFactory =
    std::function<std::unique_ptr<DownloadProgress>(const QString &version, const std::function<void()> &cancel)>;
// Installs the maker of progress windows; without one, downloads show none.
void setDownloadProgressFactory(DownloadProgressFactory factory);

// One update check: fetches the information file and, when it offers a
// newer version, asks the user once. With Yes it downloads the setup
// program in the background into a new file of the download folder, with a
// progress window that can cancel, and starts the file only when its
// SHA-256 matches the information file's and both came from a trusted
// address. The download goes to the file as it comes; one that announces
// or reaches more than maxSetupBytes is stopped. Either transfer ends when
// no byte comes for readTimeoutMs, or fewer than kMinBytesPerPeriod come in
// one readTimeoutMs (a server dripping bytes). Failures before the question
// pass silently; after it each one is told in one message box and leaves
// no unverified file behind.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // No setup program comes near it (ours is a few tens of megabytes).
    static constexpr qint64 kMaxSetupBytes = qint64(256) << 20;
    // Slower than any real connection (about 1 KiB/s at the 30 s period).
    static constexpr qint64 kMinBytesPerPeriod = 32 * 1024;

    struct Options {
        QString downloadFolder; // empty: updateDownloadFolder()
        ShellOpener opener;     // empty: shellOpen
        int readTimeoutMs = 30000;
        qint64 maxSetupBytes = kMaxSetupBytes;
    };

    UpdateCheck(const QString &programVersion, Options options, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // Starts the check; later calls do nothing. finished() follows, also
    // when nothing is to be done.
    void start();
    // Stops a running download; its partial file is removed.
    void cancel();
    bool isFinished() const { return m_state == State::Finished; }

signals:
    void finished();

private:
    enum class State { Idle, FetchingInfo, Asking, Downloading, Finished };

    void infoArrived(const HttpResult &result);
    void download(const QString &address);
    void downloaded(const HttpResult &result);
    void showProgress(qint64 received, qint64 total);
    void fail(const QString &message);
    void finish();
    void discardFile();

    QString m_programVersion;
    Options m_options;
    State m_state = State::Idle;
    UpgradeInfo m_info;
    QTemporaryFile *m_file = nullptr; // the download until it is verified
    QString m_fileError;
    bool m_cancelled = false;
    HttpCancel m_cancelDownload;
    std::unique_ptr<DownloadProgress> m_progress;
};

} // namespace qm

#include "app/versionservice.h"
#include "app/productinfo.h"
#include "platform/desktopdir.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "platform/programfile.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <utility>

#define QM_STR2(x) #x
#define QM_STR(x) QM_STR2(x)

namespace qm {

namespace {

const char kVersionKey[] = "SSFLBMVer";
const int kReadTimeoutMs = 30000;
int g_versionTimeoutMs = kReadTimeoutMs;

// Minimal walk over a JSON text that is known to be valid, to find the
// source text of a member's number at the top level of an object: the
// parsed double would lose how the server wrote it ("43" vs "43.0").
class RawMemberScanner {
public:
    explicit RawMemberScanner(const QString &text) : s(text) {}

    QString rawNumber(const QString &key)
    {
        QString found;
        ws();
        if (!eat(QLatin1Char('{')))
            return found;
        ws();
        if (eat(QLatin1Char('}')))
            return found;
        while (i < s.size()) {
            ws();
            const QString name = string();
            ws();
            eat(QLatin1Char(':'));
            ws();
            const qsizetype start = i;
            value();
            if (name == key)
                found = s.mid(start, i - start);
            ws();
            if (!eat(QLatin1Char(',')))
                break;
        }
        return found;
    }

private:
    void ws()
    {
        while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t') || s[i] == QLatin1Char('\n')
                                || s[i] == QLatin1Char('\r')))
            ++i;
    }
    bool eat(QChar c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    QString string()
    {
        QString out;
        if (!eat(QLatin1Char('"')))
            return out;
        while (i < s.size() && s[i] != QLatin1Char('"')) {
            if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
                const QChar e = s[i + 1];
                i += 2;
                switch (e.unicode()) {
                case 'b': out += QLatin1Char('\b'); break;
                case 'f': out += QLatin1Char('\f'); break;
                case 'n': out += QLatin1Char('\n'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case 't': out += QLatin1Char('\t'); break;
                case 'u':
                    out += QChar(char16_t(s.mid(i, 4).toUShort(nullptr, 16)));
                    i += 4;
                    break;
                default: out += e; break;
                }
            } else {
                out += s[i++];
            }
        }
        eat(QLatin1Char('"'));
        return out;
    }
    void value()
    {
        if (i >= s.size())
            return;
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            string();
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            int depth = 0;
            while (i < s.size()) {
                const QChar d = s[i];
                if (d == QLatin1Char('"')) {
                    string();
                    continue;
                }
                ++i;
                if (d == QLatin1Char('{') || d == QLatin1Char('['))
                    ++depth;
                else if ((d == QLatin1Char('}') || d == QLatin1Char(']')) && --depth == 0)
                    return;
            }
        } else {
            while (i < s.size() && s[i] != QLatin1Char(',') && s[i] != QLatin1Char('}') && s[i] != QLatin1Char(']')
                   && !s[i].isSpace())
                ++i;
        }
    }

    const QString &s;
    qsizetype i = 0;
};

} // namespace

QString DefaultCodeTableVersion() { return QStringLiteral("42.0"); }

int codeTableVersionTimeout() { return g_versionTimeoutMs; }
void setCodeTableVersionTimeout(int ms) { g_versionTimeoutMs = ms > 0 ? ms : kReadTimeoutMs; }

namespace {

// The version ends up in the settings file and the invoice files; a line
// break or other control character there would forge further lines.
bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

QString versionFromReply(const QString &reply);

} // namespace

QString CodeTableVersionFromReply(const QString &reply)
{
    const QString version = versionFromReply(reply);
    return holdsControlCharacter(version) ? DefaultCodeTableVersion() : version;
}

namespace {

QString versionFromReply(const QString &reply)
{
    QString text = reply;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        // A bare JSON value (string, number, true, null) is JSON all the
        // same, only not an object.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &error);
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            throw Exception(QStringLiteral("The version reply is not a JSON object."));
        return DefaultCodeTableVersion();
    }
    if (!doc.isObject())
        throw Exception(QStringLiteral("The version reply is not a JSON object."));
    const QJsonValue v = doc.object().value(QLatin1String(kVersionKey));
    if (v.isUndefined())
        throw Exception(QStringLiteral("The version reply has no \"%1\".").arg(QLatin1String(kVersionKey)));
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const QString raw = RawMemberScanner(text).rawNumber(QLatin1String(kVersionKey));
        if (!raw.isEmpty())
            return raw;
    }
    // true, false, null, an array or an object: its JSON text.
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    const QJsonDocument inner = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(inner.toJson(QJsonDocument::Compact));
}

} // namespace

QString FetchCodeTableVersion()
{
    // The start waits for this answer, so the time-out bounds the whole
    // request: a server dripping a byte now and then must not hold it.
    const QString body = HttpPostEmptyForm(codeTableVersionUrl(), g_versionTimeoutMs, g_versionTimeoutMs);
    return CodeTableVersionFromReply(body);
}

QString GetFileVersionText(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo asked(path);
    const QFileInfo program(programFilePath());
    bool same = asked.absoluteFilePath() == program.absoluteFilePath();
    if (!same && asked.exists() && program.exists())
        same = asked.canonicalFilePath() == program.canonicalFilePath();
    if (!same)
        return QString();
    return QStringLiteral(QM_STR(QM_VERSION_MAJOR) "." QM_STR(QM_VERSION_MINOR));
}

int compareVersions(const QString &a, const QString &b, bool *ok)
{
    auto parts = [](const QString &text, bool &good) {
        QList<qulonglong> out;
        const QStringList items = text.trimmed().split(QLatin1Char('.'));
        good = !text.trimmed().isEmpty();
        for (const QString &item : items) {
            // Digits only: toULongLong stops at a NUL and takes "9<NUL>9"
            // for 9.
            const bool digits = !item.isEmpty() && std::all_of(item.begin(), item.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
            bool n = false;
            const qulonglong v = digits ? item.toULongLong(&n) : 0;
            if (!n)
                good = false;
            out << v;
        }
        return out;
    };
    bool goodA = false, goodB = false;
    QList<qulonglong> pa = parts(a, goodA), pb = parts(b, goodB);
    if (ok)
        *ok = goodA && goodB;
    if (!(goodA && goodB))
        return 0;
    const qsizetype n = qMax(pa.size(), pb.size());
    for (qsizetype k = 0; k < n; ++k) {
        const qulonglong x = pa.value(k, 0), y = pb.value(k, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

const char kSetupFileName[] = "vorn_sw_setup.exe";

// The setup program's address: the information file's own when it gives
// one (checked like every update address), else the one beside it.
QString setupAddress(const UpgradeInfo &info)
{
    return info.url.isEmpty() ? setupProgramUrl() : info.url;
}

bool isSha256Text(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

// The first free name "vorn_sw_setup.exe", "vorn_sw_setup (2).exe", ... in
// the folder; a file the user already has is never replaced.
bool moveToFreeName(const QString &from, const QString &folder, QString *placed)
{
    const QFileInfo name(QString::fromLatin1(kSetupFileName));
    for (int n = 1; n < 1000; ++n) {
        const QString candidate =
            n == 1 ? name.fileName()
                   : QStringLiteral("%1 (%2).%3").arg(name.completeBaseName()).arg(n).arg(name.suffix());
        const QString path = QDir(folder).filePath(candidate);
        if (QFileInfo::exists(path))
            continue;
        // rename() does not overwrite: a file that appeared meanwhile stays.
        if (QFile::rename(from, path)) {
            *placed = path;
            return true;
        }
    }
    return false;
}

QString notVerifiedText()
{
    return QStringLiteral("无法验证新版本的安装程序，已取消安装。");
}

} // namespace

UpgradeInfo parseUpgradeInfo(const QString &text)
{
    UpgradeInfo info;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0) {
            info.version = value;
        } else if (key.compare(QLatin1String("Url"), Qt::CaseInsensitive) == 0) {
            info.url = value;
        } else if (key.compare(QLatin1String("Sha256"), Qt::CaseInsensitive) == 0) {
            const QString digest = value.toLower();
            info.sha256 = isSha256Text(digest) ? digest : QString();
        }
    }
    return info;
}

QString updateDownloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return GetDesktopDir();
}

DownloadProgress::~DownloadProgress() = default;

namespace {
DownloadProgressFactory &downloadProgressFactory()
{
    static DownloadProgressFactory factory;
    return factory;
}
} // namespace

void setDownloadProgressFactory(DownloadProgressFactory factory) { downloadProgressFactory() = std::move(factory); }

UpdateCheck::UpdateCheck(const QString &programVersion, Options options, QObject *parent)
    : QObject(parent), m_programVersion(programVersion), m_options(std::move(options))
{
}

UpdateCheck::~UpdateCheck()
{
    // A running download is a child and goes with this object, without a
    // word to us.
    m_cancelDownload = nullptr;
    m_progress.reset();
    discardFile();
}

void UpdateCheck::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::FetchingInfo;
    bool ok = false;
    compareVersions(m_programVersion, m_programVersion, &ok);
    if (!ok) {
        // Without a version of our own there is nothing to compare.
        QTimer::singleShot(0, this, &UpdateCheck::finish);
        return;
    }
    HttpRequest request;
    request.url = upgradeInfoUrl();
    request.readTimeoutMs = m_options.readTimeoutMs;
    request.stallMs = m_options.readTimeoutMs;
    request.stallBytes = kMinBytesPerPeriod;
    request.maxBytes = 64 * 1024;
    request.followRedirects = true;
    httpRunAsync(request, this, [this](const HttpResult &result) {
        // Ask from the application's own event loop, outside the network
        // reply's signal.
        QTimer::singleShot(0, this, [this, result] { infoArrived(result); });
    });
}

void UpdateCheck::infoArrived(const HttpResult &result)
{
    QString address;
    try {
        if (!result.ok)
            return finish();
        m_info = parseUpgradeInfo(httpBodyText(result));
        bool ok = false;
        if (compareVersions(m_info.version, m_programVersion, &ok) <= 0 || !ok)
            return finish();
        m_state = State::Asking;
        const QString question = QStringLiteral("发现新版本 V%1（当前版本 V%2）。\r\n是否现在下载并安装新版本？")
                                     .arg(m_info.version, m_programVersion);
        if (!prompts().confirm(question))
            return finish();
        address = setupAddress(m_info);
        // Only what came over HTTPS (or from the local test server) can be
        // trusted, the digest as much as the program.
        if (!isTrustedUpdateAddress(result.finalUrl) || !isTrustedUpdateAddress(address) || m_info.sha256.isEmpty())
            return fail(notVerifiedText());
    } catch (...) {
        // Failures before the question pass silently; the question itself
        // goes through the prompts service, which does not throw.
        return finish();
    }
    download(address);
}

void UpdateCheck::download(const QString &address)
{
    m_state = State::Downloading;
    const QString folder = m_options.downloadFolder.isEmpty() ? updateDownloadFolder() : m_options.downloadFolder;
    const QString pattern = QString::fromLatin1(kSetupFileName) + QStringLiteral(".XXXXXX.part");
    m_file = new QTemporaryFile(QDir(folder).filePath(pattern), this);
    if (!m_file->open())
        return fail(QStringLiteral("无法在文件夹 %1 中保存下载的安装程序：%2").arg(QDir::toNativeSeparators(folder),
                                                                               m_file->errorString()));

    if (const DownloadProgressFactory &makeProgress = downloadProgressFactory())
        m_progress = makeProgress(m_info.version, [this] { cancel(); });

    HttpRequest request;
    request.url = address;
    request.readTimeoutMs = m_options.readTimeoutMs;
    request.stallMs = m_options.readTimeoutMs;
    request.stallBytes = kMinBytesPerPeriod;
    request.maxBytes = m_options.maxSetupBytes;
    request.followRedirects = true;
    request.sink = [this](const QByteArray &data) {
        qint64 done = 0;
        while (done < data.size()) {
            const qint64 n = m_file->write(data.constData() + done, data.size() - done);
            if (n <= 0) {
                m_fileError = m_file->errorString();
                return false;
            }
            done += n;
        }
        return true;
    };
    request.progress = [this](qint64 received, qint64 total) { showProgress(received, total); };
    m_cancelDownload = httpRunAsync(request, this, [this](const HttpResult &result) {
        m_cancelDownload = nullptr;
        QTimer::singleShot(0, this, [this, result] { downloaded(result); });
    });
}

void UpdateCheck::showProgress(qint64 received, qint64 total)
{
    if (m_progress)
        m_progress->setProgress(received, total);
}

void UpdateCheck::cancel()
{
    if (m_state != State::Downloading || m_cancelled)
        return;
    m_cancelled = true;
    // The transfer reports back at once; the handle must not be in use then.
    if (const HttpCancel stop = std::exchange(m_cancelDownload, nullptr))
        stop();
}

void UpdateCheck::downloaded(const HttpResult &result)
{
    if (m_state != State::Downloading)
        return;
    m_progress.reset();
    if (m_cancelled) {
        discardFile();
        return finish();
    }
    if (!result.ok) {
        const QString reason = m_fileError.isEmpty() ? result.error : m_fileError;
        return fail(QStringLiteral("下载新版本失败：%1").arg(reason));
    }
    if (!m_file->flush())
        return fail(QStringLiteral("下载新版本失败：%1").arg(m_file->errorString()));
    // A redirect may have left the trusted address.
    if (!isTrustedUpdateAddress(result.finalUrl))
        return fail(notVerifiedText());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!m_file->seek(0) || !hash.addData(m_file))
        return fail(QStringLiteral("下载新版本失败：%1").arg(m_file->errorString()));
    if (QString::fromLatin1(hash.result().toHex()) != m_info.sha256)
        return fail(notVerifiedText());

    const QString temp = m_file->fileName();
    m_file->close();
    QString placed;
    if (!moveToFreeName(temp, QFileInfo(temp).absolutePath(), &placed))
        return fail(QStringLiteral("无法保存下载的安装程序：%1").arg(QDir::toNativeSeparators(temp)));
    m_file->setAutoRemove(false); // it has its final name now
    delete m_file;
    m_file = nullptr;

    const ShellOpener open = m_options.opener ? m_options.opener : ShellOpener(shellOpen);
    if (!open(placed)) {
        fail(QStringLiteral("无法启动安装程序，请手动运行：%1").arg(QDir::toNativeSeparators(placed)));
        return;
    }
    finish();
}

void UpdateCheck::fail(const QString &message)
{
    m_progress.reset();
    discardFile();
    try {
        prompts().error(message);
    } catch (...) {
    }
    finish();
}

void UpdateCheck::discardFile()
{
    // The temporary file removes itself (on Linux it may not even have a
    // name yet).
    delete m_file;
    m_file = nullptr;
}

void UpdateCheck::finish()
{
    if (m_state == State::Finished)
        return;
    m_state = State::Finished;
    emit finished();
}

void StartUpdateCheck(const QString &programVersion)
{
    static QPointer<UpdateCheck> running;
    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || running)
            return;
        running = new UpdateCheck(programVersion, UpdateCheck::Options{}, app);
        QObject::connect(running, &UpdateCheck::finished, running, &QObject::deleteLater);
        running->start();
    } catch (...) {
    }
}

} // namespace qm

#include "app/versionservice.h"
#include "app/productinfo.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "platform/programfile.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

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
            bool n = false;
            const qulonglong v = item.toULongLong(&n);
            if (!n || item.isEmpty() || !item[0].isDigit())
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
        if (key.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
            info.version = value;
        else if (key.compare(QLatin1String("Url"), Qt::CaseInsensitive) == 0)
            info.url = value;
    }
    return info;
}

namespace {

// Where the user is sent for a newer release: the information file's own
// address when it is a web address, else the setup program's.
QString downloadAddress(const UpgradeInfo &info)
{
    if (isWebAddress(info.url))
        return info.url;
    return setupProgramUrl();
}

void offerUpdate(const QString &programVersion, const HttpResult &result)
{
    if (!result.ok)
        return;
    const UpgradeInfo info = parseUpgradeInfo(httpBodyText(result));
    bool ok = false;
    if (compareVersions(info.version, programVersion, &ok) <= 0 || !ok)
        return;
    const QString text = QStringLiteral("发现新版本 V%1（当前版本 V%2）。\r\n请到以下地址下载并安装新版本：\r\n%3")
                             .arg(info.version, programVersion, downloadAddress(info));
    prompts().information(text);
}

} // namespace

void StartUpdateCheck(const QString &programVersion)
{
    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        bool ok = false;
        compareVersions(programVersion, programVersion, &ok);
        if (!ok)
            return; // without a version of our own there is nothing to compare
        HttpRequest request;
        request.url = upgradeInfoUrl();
        request.readTimeoutMs = kReadTimeoutMs;
        request.maxBytes = 64 * 1024;
        request.followRedirects = true;
        httpRunAsync(request, app, [programVersion](const HttpResult &result) {
            // Show the box from the application's own event loop, outside
            // the network reply's signal.
            QTimer::singleShot(0, QCoreApplication::instance(), [programVersion, result] {
                try {
                    offerUpdate(programVersion, result);
                } catch (...) {
                }
            });
        });
    } catch (...) {
    }
}

} // namespace qm

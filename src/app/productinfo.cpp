#include "app/productinfo.h"
#include "platform/http.h"

#include <QHostAddress>
#include <QUrl>

namespace qm {

namespace {
const char kWebSite[] = "https://www.quillmarch.cn/";
const char kServerBase[] = "http://update.quillmarch.cn/";
const char kUpdateBase[] = "https://update.quillmarch.cn/";
const char kServerEnv[] = "QUILLMARCH_SERVER";

// The address set through the environment, with its trailing "/"; empty
// when none (or no web address) is set.
QString serverFromEnvironment()
{
    QString base = qEnvironmentVariable(kServerEnv).trimmed();
    if (!isWebAddress(base))
        return QString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

QString productWebSite() { return QString::fromLatin1(kWebSite); }

QString serverBase()
{
    const QString base = serverFromEnvironment();
    return base.isEmpty() ? QString::fromLatin1(kServerBase) : base;
}

QString updateServerBase()
{
    const QString base = serverFromEnvironment();
    return base.isEmpty() ? QString::fromLatin1(kUpdateBase) : base;
}

QString codeTableVersionUrl() { return serverBase() + QLatin1String("GetSSFLBMVer.php"); }
QString upgradeInfoUrl() { return updateServerBase() + QLatin1String("vorn_sw_upgrade.inf"); }
QString setupProgramUrl() { return updateServerBase() + QLatin1String("vorn_sw_setup.exe"); }

bool isTrustedUpdateAddress(const QString &address)
{
    if (!isWebAddress(address))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QUrl local(serverFromEnvironment(), QUrl::StrictMode);
    if (!local.isValid() || local.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    return isLoopbackHost(local.host()) && url.host().compare(local.host(), Qt::CaseInsensitive) == 0
           && url.port(80) == local.port(80);
}

} // namespace qm

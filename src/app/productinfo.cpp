#include "app/productinfo.h"

#include <QUrl>

namespace qm {

namespace {
const char kWebSite[] = "https://www.quillmarch.cn/";
const char kServerBase[] = "http://update.quillmarch.cn/";
const char kServerEnv[] = "QUILLMARCH_SERVER";
} // namespace

QString productWebSite() { return QString::fromLatin1(kWebSite); }

QString serverBase()
{
    QString base = qEnvironmentVariable(kServerEnv).trimmed();
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString::fromLatin1(kServerBase);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString codeTableVersionUrl() { return serverBase() + QLatin1String("GetSSFLBMVer.php"); }
QString upgradeInfoUrl() { return serverBase() + QLatin1String("vorn_sw_upgrade.inf"); }
QString setupProgramUrl() { return serverBase() + QLatin1String("vorn_sw_setup.exe"); }

} // namespace qm

#include "app/productinfo.h"
#include "platform/http.h"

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
    if (!isWebAddress(base))
        return QString::fromLatin1(kServerBase);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString codeTableVersionUrl() { return serverBase() + QLatin1String("GetSSFLBMVer.php"); }
QString upgradeInfoUrl() { return serverBase() + QLatin1String("vorn_sw_upgrade.inf"); }
QString setupProgramUrl() { return serverBase() + QLatin1String("vorn_sw_setup.exe"); }

} // namespace qm

#include "app/fpsetup.h"
#include "app/roundfloat.h"
#include "platform/inifile.h"
#include "platform/trimtext.h"

#include <algorithm>
#include <array>
#include <variant>

namespace qm {
TFPSetup FPSetup;
bool ListIncludesTax = true;

namespace {

struct SettingKey {
    const char *section;
    const char *readAs;
    const char *writtenAs;
    std::variant<QString TFPSetup::*, int TFPSetup::*, bool TFPSetup::*, QString WindowSettings::*,
                 int WindowSettings::*>
        field;
    bool skipBlank = false; // a blank value is not written
};

// In the order written; reading in the same order changes nothing, as
// each read stands alone.
const std::array<SettingKey, 22> SettingKeys = {{
    {"Files", "Read", "Read", &WindowSettings::readFile, true},
    {"Files", "Write", "Write", &WindowSettings::writeFile, true},
    {"FPSetup", "DefaultSlv", "DefaultSlv", &WindowSettings::defaultRate},
    {"FPSetup", "KPXE", "KPXE", &WindowSettings::limitIndex},
    {"FPSetup", "SPBMBBH", "SPBMBBH", &WindowSettings::codeVersion},
    {"FPSetup", "XSF_NSRSBH", "XSF_NSRSBH", &TFPSetup::XSF_NSRSBH},
    {"FPSetup", "XSF_MC", "XSF_MC", &TFPSetup::XSF_MC},
    {"FPSetup", "XSF_DZDH", "XSF_DZDH", &TFPSetup::XSF_DZDH},
    {"FPSetup", "XSF_YHZH", "XSF_YHZH", &TFPSetup::XSF_YHZH},
    {"FPSetup", "Fhr", "FHR", &TFPSetup::Fhr},
    {"FPSetup", "Skr", "SKR", &TFPSetup::Skr},
    {"FPSetup", "KPR", "KPR", &TFPSetup::KPR},
    {"FPSetup", "method_ZDFP", "method_ZDFP", &TFPSetup::method_ZDFP},
    {"FPSetup", "ZDFP_ZDCF_SLZS", "ZDFP_ZDCF_SLZS", &TFPSetup::ZDFP_ZDCF_SLZS},
    {"FPSetup", "MsYorN", "MsYorN", &TFPSetup::MsYorN},
    {"FPSetup", "DrZdfm", "DrZdfm", &TFPSetup::DrZdfm},
    {"FPSetup", "is_hanshuijia", "is_hanshuijia", &TFPSetup::is_hanshuijia},
    {"FPSetup", "is_Ksfs", "is_Ksfs", &TFPSetup::is_Ksfs},
    {"FPSetup", "Dir_Result", "Dir_Result", &TFPSetup::Dir_Result},
    {"FPSetup", "Max_Line", "Max_Line", &TFPSetup::Max_Line},
    {"FPSetup", "FPZL", "FPZL", &TFPSetup::FPZL},
    {"FPSetup", "ZdppSlv", "ZdppSlv", &TFPSetup::ZdppSlv},
}};

// The record a key's field lives in, of the pair given.
template <class T, class Setup, class Window>
Setup &recordOf(T TFPSetup::*, Setup &setup, Window &)
{
    return setup;
}
template <class T, class Setup, class Window>
Window &recordOf(T WindowSettings::*, Setup &, Window &window)
{
    return window;
}

QString readValue(const IniFile &ini, const QString &s, const QString &k, const QString &d) { return ini.readString(s, k, d); }
int readValue(const IniFile &ini, const QString &s, const QString &k, int d) { return ini.readInteger(s, k, d); }
bool readValue(const IniFile &ini, const QString &s, const QString &k, bool d) { return ini.readBool(s, k, d); }
void writeValue(IniFile &ini, const QString &s, const QString &k, const QString &v) { ini.writeString(s, k, v); }
void writeValue(IniFile &ini, const QString &s, const QString &k, int v) { ini.writeInteger(s, k, v); }
void writeValue(IniFile &ini, const QString &s, const QString &k, bool v) { ini.writeBool(s, k, v); }

bool isBlank(const QString &text) { return TrimText(text).isEmpty(); }
bool isBlank(int) { return false; }
bool isBlank(bool) { return false; }

// Plain comparison by UTF-16 code values; a proper prefix sorts first.
bool sortsBefore(const QString &a, const QString &b)
{
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

} // namespace

void readSettings(const IniFile &ini, TFPSetup &setup, WindowSettings &window, const QString &currentCodeVersion)
{
    const TFPSetup setupDefaults;
    WindowSettings windowDefaults;
    windowDefaults.codeVersion = currentCodeVersion;
    for (const SettingKey &k : SettingKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.readAs);
        std::visit(
            [&](auto member) {
                recordOf(member, setup, window).*member =
                    readValue(ini, section, key, recordOf(member, setupDefaults, windowDefaults).*member);
            },
            k.field);
    }
    if (window.limitIndex < 0 || window.limitIndex >= int(KpxeLimits.size()))
        window.limitIndex = windowDefaults.limitIndex;
    if (isBlank(window.defaultRate))
        window.defaultRate = windowDefaults.defaultRate;
    if (sortsBefore(window.codeVersion, currentCodeVersion))
        window.codeVersion = currentCodeVersion;
}

void writeSettings(IniFile &ini, const TFPSetup &setup, const WindowSettings &window)
{
    for (const SettingKey &k : SettingKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.writtenAs);
        std::visit(
            [&](auto member) {
                const auto &value = recordOf(member, setup, window).*member;
                if (!(k.skipBlank && isBlank(value)))
                    writeValue(ini, section, key, value);
            },
            k.field);
    }
}

bool exceedsInvoiceLimit(long double total, double limit)
{
    return RoundFloat(2, double(total)) > RoundFloat(2, limit);
}
} // namespace qm

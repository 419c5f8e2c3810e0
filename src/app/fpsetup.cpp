#include "app/fpsetup.h"
#include "app/roundfloat.h"
#include "platform/inifile.h"

#include <array>
#include <variant>

namespace qm {
TFPSetup FPSetup;
bool ListIncludesTax = true;

namespace {

struct SetupKey {
    const char *readAs;
    const char *writtenAs;
    std::variant<QString TFPSetup::*, int TFPSetup::*, bool TFPSetup::*> field;
};

// In the order written; reading in the same order changes nothing, as
// each read stands alone.
const std::array<SetupKey, 17> SetupKeys = {{
    {"XSF_NSRSBH", "XSF_NSRSBH", &TFPSetup::XSF_NSRSBH},
    {"XSF_MC", "XSF_MC", &TFPSetup::XSF_MC},
    {"XSF_DZDH", "XSF_DZDH", &TFPSetup::XSF_DZDH},
    {"XSF_YHZH", "XSF_YHZH", &TFPSetup::XSF_YHZH},
    {"Fhr", "FHR", &TFPSetup::Fhr},
    {"Skr", "SKR", &TFPSetup::Skr},
    {"KPR", "KPR", &TFPSetup::KPR},
    {"method_ZDFP", "method_ZDFP", &TFPSetup::method_ZDFP},
    {"ZDFP_ZDCF_SLZS", "ZDFP_ZDCF_SLZS", &TFPSetup::ZDFP_ZDCF_SLZS},
    {"MsYorN", "MsYorN", &TFPSetup::MsYorN},
    {"DrZdfm", "DrZdfm", &TFPSetup::DrZdfm},
    {"is_hanshuijia", "is_hanshuijia", &TFPSetup::is_hanshuijia},
    {"is_Ksfs", "is_Ksfs", &TFPSetup::is_Ksfs},
    {"Dir_Result", "Dir_Result", &TFPSetup::Dir_Result},
    {"Max_Line", "Max_Line", &TFPSetup::Max_Line},
    {"FPZL", "FPZL", &TFPSetup::FPZL},
    {"ZdppSlv", "ZdppSlv", &TFPSetup::ZdppSlv},
}};

} // namespace

void readSetupKeys(const IniFile &ini, const QString &section, TFPSetup &setup)
{
    const TFPSetup defaults;
    for (const SetupKey &k : SetupKeys) {
        const QString key = QLatin1String(k.readAs);
        if (auto text = std::get_if<QString TFPSetup::*>(&k.field))
            setup.*(*text) = ini.readString(section, key, defaults.*(*text));
        else if (auto number = std::get_if<int TFPSetup::*>(&k.field))
            setup.*(*number) = ini.readInteger(section, key, defaults.*(*number));
        else if (auto flag = std::get_if<bool TFPSetup::*>(&k.field))
            setup.*(*flag) = ini.readBool(section, key, defaults.*(*flag));
    }
}

void writeSetupKeys(IniFile &ini, const QString &section, const TFPSetup &setup)
{
    for (const SetupKey &k : SetupKeys) {
        const QString key = QLatin1String(k.writtenAs);
        if (auto text = std::get_if<QString TFPSetup::*>(&k.field))
            ini.writeString(section, key, setup.*(*text));
        else if (auto number = std::get_if<int TFPSetup::*>(&k.field))
            ini.writeInteger(section, key, setup.*(*number));
        else if (auto flag = std::get_if<bool TFPSetup::*>(&k.field))
            ini.writeBool(section, key, setup.*(*flag));
    }
}

bool exceedsInvoiceLimit(long double total, double limit)
{
    return RoundFloat(2, double(total)) > RoundFloat(2, limit);
}
} // namespace qm

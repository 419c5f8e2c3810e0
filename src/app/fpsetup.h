#pragma once
// The settings values held in memory for the whole run.

#include <QString>
#include <array>

namespace qm {

// How a list past the invoice limit is split (method_ZDFP): the number the
// settings file holds and the id of the option's button.
enum SplitMethod : int {
    SequentialSplit = 1, // 顺序分票法: a line that does not fit starts the next invoice
    AutoSplit = 2,       // 自动拆分法: the line is split across the two invoices
    FullAmountSplit = 3, // 智能满额法: its button is hidden
};

// Which invoices the export button writes (FPZL): the number the settings
// file holds and the item index of the kind selector.
enum InvoiceKindChoice : int {
    BothKinds = 0,          // the button's menu asks each time
    PaperKindOnly = 1,
    ElectronicKindOnly = 2,
};

struct TFPSetup {
    QString Fhr;                                  // reviewer 复核人
    QString Skr;                                  // payee 收款人
    QString KPR;                                  // drawer 开票人
    QString XSF_NSRSBH = QStringLiteral("913200000123456789");
    QString XSF_MC = QStringLiteral("销售方名称");
    QString XSF_DZDH = QStringLiteral("销售方地址");
    QString XSF_YHZH = QStringLiteral("销售方银行账号");
    QString Dir_Result;                           // folder of the result files
    bool is_hanshuijia = true;                    // list amounts include tax
    bool is_Ksfs = true;                          // fast (component) reading
    int method_ZDFP = SequentialSplit;            // a SplitMethod, as stored
    bool MsYorN = true;                           // rate 0 marked tax-exempt
    bool DrZdfm = true;                           // code matching on import
    bool ZdppSlv = false;                         // rate matching on import
    bool ZDFP_ZDCF_SLZS = true;                   // auto-split keeps whole quantities
    int Max_Line = 2000;                          // lines per electronic invoice
    int FPZL = BothKinds;                         // an InvoiceKindChoice, as stored
};

class IniFile;

// The main window's own boxes that the settings file keeps beside the record.
struct WindowSettings {
    QString readFile;                             // [Files] Read: the last sales list
    QString writeFile;                            // [Files] Write: the last invoice file
    QString defaultRate = QStringLiteral("0.13"); // [FPSetup] DefaultSlv
    int limitIndex = 2;                           // [FPSetup] KPXE: a KpxeLimits index
    QString codeVersion;                          // [FPSetup] SPBMBBH
};

// Every key of the settings file, from one table (section, spelling, type,
// default, order). A missing key reads as the default of the record or of
// the window settings. Two keys are read in one spelling and written in
// another ("Fhr" / "FHR", "Skr" / "SKR"). Keys are written in the table's
// order (a key the file lacks is added at the end of its section, so the
// order shapes the file); blank file paths are not written, so the paths of
// an earlier run stay.
// After reading, a limit index outside KpxeLimits and a blank rate take
// their defaults, and a code-table version that sorts before currentCodeVersion
// (also the default) is raised to it.
void readSettings(const IniFile &ini, TFPSetup &setup, WindowSettings &window,
                  const QString &currentCodeVersion);
void writeSettings(IniFile &ini, const TFPSetup &setup, const WindowSettings &window);

// The one settings record of the run.
extern TFPSetup FPSetup;

// Whether the amounts of the table now in the window include tax.
extern bool ListIncludesTax;

// Amount limit of one invoice by the item index of the limit selector.
inline constexpr std::array<double, 6> KpxeLimits = {999.99,    9999.99,    99999.99,
                                                     999999.99, 9999999.99, 99999999.99};

// The amount limit of a limit-selector index; 0 outside the six entries.
inline double invoiceLimit(int limitIndex)
{
    if (limitIndex < 0 || limitIndex >= int(KpxeLimits.size()))
        return 0;
    return KpxeLimits[size_t(limitIndex)];
}

// Whether a list's total excluding tax goes past the limit (equal passes),
// compared in cents: a sum of cent amounts and the limits themselves lie
// beside their decimal values in binary, so a total equal to the limit
// would otherwise count as above it. The import's warning and the export's
// split question ask the same.
bool exceedsInvoiceLimit(long double total, double limit);

} // namespace qm

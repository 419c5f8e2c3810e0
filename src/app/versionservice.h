#pragma once
// The code-table version request, the program's own version and the
// update check.

#include <QString>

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

// Starts the background update check with the program's version; returns
// at once and never throws. When the server offers a newer version the
// user is told, in an information box, where to get it; nothing is
// downloaded or run. Failures pass silently.
void StartUpdateCheck(const QString &programVersion);

// Compares two dotted version texts by number ("2.10" > "2.9"; missing
// parts count as 0). Returns <0, 0 or >0; ok is false when either text is
// not a dotted number.
int compareVersions(const QString &a, const QString &b, bool *ok = nullptr);

// The update information file: lines "Version=..." and "Url=..." (INI form;
// sections, blank lines and ';' or '#' comments are skipped, key names
// ignore case).
struct UpgradeInfo {
    QString version;
    QString url;
};
UpgradeInfo parseUpgradeInfo(const QString &text);

} // namespace qm

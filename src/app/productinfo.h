#pragma once
// Addresses of the product's web site and update server, in one place.

#include <QString>

namespace qm {

// The product's web site (help button and the status-bar link).
QString productWebSite();

// Base address of the version service, ending in "/" (plain HTTP). The
// environment variable QUILLMARCH_SERVER, when set to an http(s) address,
// replaces it (test servers, mirrors); a missing trailing "/" is added.
QString serverBase();

// Base address of the update check: the same server over HTTPS, so the
// information file and the setup program can be trusted. QUILLMARCH_SERVER
// replaces it as above.
QString updateServerBase();

// The code-table version service, the update information file and the
// setup program.
QString codeTableVersionUrl();
QString upgradeInfoUrl();
QString setupProgramUrl();

// Whether an update may be fetched from this address and started: any
// https address, and a plain-http one only on the loopback server that
// QUILLMARCH_SERVER names (local tests).
bool isTrustedUpdateAddress(const QString &address);

} // namespace qm

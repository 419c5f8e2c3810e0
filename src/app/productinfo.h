#pragma once
// Addresses of the product's web site and update server, in one place.

#include <QString>

namespace qm {

// The product's web site (help button and the status-bar link).
QString productWebSite();

// Base address of the update server, ending in "/". The environment
// variable QUILLMARCH_SERVER, when set to an http(s) address, replaces it
// (test servers, mirrors); a missing trailing "/" is added.
QString serverBase();

// The code-table version service, the update information file and the
// setup program, all on the update server.
QString codeTableVersionUrl();
QString upgradeInfoUrl();
QString setupProgramUrl();

} // namespace qm

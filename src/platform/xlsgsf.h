#pragma once
// libgsf, the compound-file library under the .xls reader and writer.
// Included first: glib names a struct member "signals", which Qt defines as
// a macro.

#include <gsf/gsf.h>

#include <mutex>

namespace qm {

// Initialises libgsf once per process, before its first use.
inline void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

} // namespace qm

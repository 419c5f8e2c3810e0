#pragma once
// The progress window of an update download.

namespace qm {

// Makes update downloads show a progress window that can cancel them (only
// where widgets can be shown).
void installUpdateProgress();

} // namespace qm

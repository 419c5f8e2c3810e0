#pragma once
// Memory figures of this process for the benchmarks, from /proc.

namespace qm::test {

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS"); -1 when
// there is none.
long statusKb(const char *key);

// Starts the peak (VmHWM) anew from the present resident size.
void resetPeak();

} // namespace qm::test

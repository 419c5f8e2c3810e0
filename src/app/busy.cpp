#include "app/busy.h"

namespace qm {

namespace {
int g_busyDepth = 0;
}

bool isBusy() { return g_busyDepth > 0; }

BusyGuard::BusyGuard() { ++g_busyDepth; }
BusyGuard::~BusyGuard() { --g_busyDepth; }

} // namespace qm

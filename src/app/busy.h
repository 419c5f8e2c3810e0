#pragma once
// One long action at a time. The sales-list import lets queued window events
// run while it reads; a second import or an export started from one of those
// events would work on a half-filled table, so both check isBusy() first.

namespace qm {

// True while a BusyGuard lives.
bool isBusy();

// Marks the program busy for its lifetime.
class BusyGuard {
public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
};

} // namespace qm

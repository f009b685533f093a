#include "signal_hold.h"

#include <windows.h>

namespace files {
namespace {

SRWLOCK hold_lock = SRWLOCK_INIT;
int holders = 0;
bool registered = false;     // the handler is set, from the first hold on
HANDLE done = nullptr;       // set while no hold is taken; kept for the process's life
bool pending = false;        // a Ctrl-C or Ctrl-Break came while held
void (*ending)() = nullptr;  // before_interrupted_end

// Set once and kept, so that no event meets the list of handlers being
// changed: while no hold is taken it passes every event on.
BOOL WINAPI handler(DWORD event) {
    AcquireSRWLockExclusive(&hold_lock);
    const bool held = holders > 0;
    if (held && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) pending = true;
    const HANDLE wait = held ? done : nullptr;
    ReleaseSRWLockExclusive(&hold_lock);
    if (!held) return FALSE;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    if (wait) WaitForSingleObject(wait, 4000);  // Windows ends the process after about 5 s
    return FALSE;
}

void take() {
    AcquireSRWLockExclusive(&hold_lock);
    if (holders++ == 0) {
        if (!done) done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (done) ResetEvent(done);
        if (!registered) registered = SetConsoleCtrlHandler(handler, TRUE) != 0;
    }
    ReleaseSRWLockExclusive(&hold_lock);
}

// Lets go of a hold; the last one ends the run as the Ctrl-C or Ctrl-Break
// that came meanwhile would have, with Windows's status for it.
void let_go() {
    AcquireSRWLockExclusive(&hold_lock);
    bool interrupted = false;
    if (--holders == 0) {
        if (done) SetEvent(done);
        interrupted = pending;
        pending = false;
    }
    ReleaseSRWLockExclusive(&hold_lock);
    if (!interrupted) return;
    if (ending) ending();
    // Ended at once: the C runtime's own ending could wait for a lock that
    // another thread holds (Wine was seen to hang there).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

SignalHold::SignalHold() { take(); }
SignalHold::~SignalHold() { let_go(); }

HeldSignals::HeldSignals() { take(); }
HeldSignals::~HeldSignals() { let_go(); }

void before_interrupted_end(void (*before_end)()) { ending = before_end; }

bool console_event(unsigned long event) { return handler(static_cast<DWORD>(event)) != 0; }

}  // namespace files

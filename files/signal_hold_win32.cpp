#include "signal_hold.h"

#include <windows.h>

namespace files {
namespace {

SRWLOCK hold_lock = SRWLOCK_INIT;
int holders = 0;
bool held = false;
HANDLE done = nullptr;       // set while no hold is taken; kept for the process's life
volatile LONG pending = 0;   // a Ctrl-C or Ctrl-Break came while held
void (*ending)() = nullptr;  // before_interrupted_end

BOOL WINAPI handler(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&pending, 1);
        return TRUE;
    }
    if (done) WaitForSingleObject(done, 4000);  // Windows ends the process after about 5 s
    return FALSE;
}

void take() {
    AcquireSRWLockExclusive(&hold_lock);
    if (holders++ == 0) {
        if (!done) done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (done) ResetEvent(done);
        held = SetConsoleCtrlHandler(handler, TRUE) != 0;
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
        if (held) SetConsoleCtrlHandler(handler, FALSE);
        held = false;
        interrupted = InterlockedExchange(&pending, 0) != 0;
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

bool console_event(unsigned long event) {
    AcquireSRWLockShared(&hold_lock);
    const bool any = holders > 0;
    ReleaseSRWLockShared(&hold_lock);
    return any && handler(static_cast<DWORD>(event)) != 0;
}

}  // namespace files

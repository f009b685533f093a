#include "signal_hold.h"

#include <windows.h>

namespace files {
namespace {

SRWLOCK hold_lock = SRWLOCK_INIT;
int holders = 0;
bool held = false;
HANDLE done = nullptr;  // set while no hold is taken; kept for the process's life

BOOL WINAPI handler(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    if (done) WaitForSingleObject(done, 4000);  // Windows ends the process after about 5 s
    return FALSE;
}

}  // namespace

SignalHold::SignalHold() {
    AcquireSRWLockExclusive(&hold_lock);
    if (holders++ == 0) {
        if (!done) done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (done) ResetEvent(done);
        held = SetConsoleCtrlHandler(handler, TRUE) != 0;
    }
    ReleaseSRWLockExclusive(&hold_lock);
}

SignalHold::~SignalHold() {
    AcquireSRWLockExclusive(&hold_lock);
    if (--holders == 0) {
        if (done) SetEvent(done);
        if (held) SetConsoleCtrlHandler(handler, FALSE);
        held = false;
    }
    ReleaseSRWLockExclusive(&hold_lock);
}

HeldSignals::HeldSignals() = default;
HeldSignals::~HeldSignals() = default;

}  // namespace files

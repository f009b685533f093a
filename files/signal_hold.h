// The holding of the signals that would end a run half way through a save.
#ifndef HITSCALE_SIGNAL_HOLD_H
#define HITSCALE_SIGNAL_HOLD_H

#if !defined(_WIN32)
#include <csignal>
#endif

namespace files {

// Holds back the signals that would end the run half way through a save
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl-C, Ctrl-Break and the
// closing of the console), from the first hold taken until the last one is
// let go, so that every temporary file is either renamed or removed and
// files saved one by one are all old or all new. A file-size limit then
// shows as a failed write (EFBIG) instead of ending the process. The hold is
// counted across the process; on POSIX the mask is that of the thread that
// took the first hold. On Windows a Ctrl-C or Ctrl-Break that comes
// meanwhile ends the run once the last hold is let go, with the status
// Windows gives it (STATUS_CONTROL_C_EXIT), as a signal held on POSIX does
// (see before_interrupted_end); a console that closes waits for the hold
// to end.
class SignalHold {
public:
    SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;
    ~SignalHold();
};

// While it lives, the same signals are blocked in the calling thread and in
// every thread it starts meanwhile, so that none arrives while saves begun
// on other threads are pending; one that came is delivered once it ends.
// SignalHold holds them in the thread that takes it; this holds them in
// all. On Windows, where the hold is the process's, it is a SignalHold.
class HeldSignals {
public:
    HeldSignals();
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;
    ~HeldSignals();

private:
#if !defined(_WIN32)
    sigset_t old_mask_;
    bool held_ = false;
#endif
};

#if defined(_WIN32)
// Sets `before_end`, called on the thread that lets the last hold go before
// a run that a Ctrl-C or Ctrl-Break interrupted during the holds ends: for
// what the run must still show (its console relay, say). nullptr: none.
void before_interrupted_end(void (*before_end)());

// Handles the console's event `event` (CTRL_C_EVENT, ...) as the handler
// that a hold sets does when Windows calls it, on the calling thread; true
// when it was handled (false while no hold is taken: Windows's own handling
// would end the run). For the fault seam, which has no console to send one.
bool console_event(unsigned long event);
#endif

}  // namespace files

#endif

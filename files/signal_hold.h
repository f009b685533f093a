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
// took the first hold. On Windows a Ctrl-C that comes meanwhile is dropped
// (the run is about to end); a console that closes waits for the hold to end.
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
// all. On Windows, where SignalHold's hold is the process's, it does nothing.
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

}  // namespace files

#endif

/*
 * Counts holds under one mutex: the first blocks the signals and ignores SIGXFSZ, the last
 * restores what was saved. HeldSignals shares none of this and keeps its own mask.
 */
#include "signal_hold.h"

#include <csignal>
#include <mutex>

#include <pthread.h>

namespace files {
namespace {

struct HoldState {
    std::mutex mutex;
    int holders = 0;
    sigset_t old_mask;
    struct sigaction old_size_action;
    // True only when the call succeeded and old_mask was filled.
    bool held = false;
    bool ignoring_size = false;
};

HoldState &hold_state() {
    static HoldState s;
    return s;
}

// The signals that end a run politely.
sigset_t polite_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
    return set;
}

}  // namespace

SignalHold::SignalHold() {
    HoldState &state = hold_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Blocking again would overwrite old_mask with the blocked mask, and the last release would
    // restore that.
    if (state.holders++ > 0) return;
    const sigset_t set = polite_signals();
    state.held = pthread_sigmask(SIG_BLOCK, &set, &state.old_mask) == 0;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    state.ignoring_size = sigaction(SIGXFSZ, &ignore, &state.old_size_action) == 0;
}

SignalHold::~SignalHold() {
    HoldState &state = hold_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (--state.holders > 0) return;
    if (state.ignoring_size) sigaction(SIGXFSZ, &state.old_size_action, nullptr);
    // Comes last, as a pending signal may be delivered before this returns.
    if (state.held) pthread_sigmask(SIG_SETMASK, &state.old_mask, nullptr);
}

HeldSignals::HeldSignals() {
    const sigset_t set = polite_signals();
    held_ = pthread_sigmask(SIG_BLOCK, &set, &old_mask_) == 0;
}

HeldSignals::~HeldSignals() {
    // Restoring the whole mask keeps blocked what was blocked before.
    if (held_) pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace files

// Work of a run on several threads, over whole files: pieces taken in turn,
// a lock, and the signals that end a run held back in every thread while
// files are saved.
#ifndef HITSCALE_WORKERS_H
#define HITSCALE_WORKERS_H

#include "signal_hold.h"

#include <cstddef>
#include <mutex>

namespace workers {

// The threads a run uses: the machine's processors, at most 8, at least 1.
size_t thread_count();

// Runs task(context, 0) ... task(context, pieces - 1) on at most `threads`
// threads, the calling one included (fewer where the system gives no more),
// each taking the next piece not yet taken, and returns once every piece
// has returned. `task` must not throw.
void run_all(size_t pieces, size_t threads, void (*task)(void *context, size_t piece), void *context);

// run_all with a callable: task(piece).
template <typename Task>
void run_all(size_t pieces, size_t threads, Task &task) {
    run_all(pieces, threads, [](void *context, size_t piece) { (*static_cast<Task *>(context))(piece); }, &task);
}

// A lock for threads of one process, and its holder while it lives.
using Lock = std::mutex;
using Locked = std::lock_guard<std::mutex>;

// The signals held in every thread while the run's saves are pending
// (files/signal_hold.h). What the run printed meanwhile is flushed before
// they are let go, so that a signal that came ends the run only once its
// result is out, whichever way the save ended.
class HeldSignals {
public:
    HeldSignals() = default;
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;
    ~HeldSignals();

private:
    files::HeldSignals held_;
};

}  // namespace workers

#endif

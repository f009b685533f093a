// Work of a run on several threads, over whole files: pieces taken in turn,
// a lock, and the signals that end a run held back in every thread while
// files are saved.
#ifndef HITSCALE_WORKERS_H
#define HITSCALE_WORKERS_H

#include <cstddef>
#include <mutex>

#if !defined(_WIN32)
#include <signal.h>
#endif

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

// While it lives, the signals that end a run politely (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) are blocked in the calling thread and in every thread it
// starts meanwhile, so that none arrives while saves begun on other threads
// are pending; one that came is delivered once it ends. The library holds
// them in the thread that begins a save; this holds them in all. On Windows,
// where the library's hold is the process's, it does nothing.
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

}  // namespace workers

#endif

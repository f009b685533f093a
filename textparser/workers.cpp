/*
 * Spreads numbered pieces of work over threads, or runs two jobs side by side, with one
 * implementation on Win32 threads and one on std::thread. In run_all the calling thread and its
 * helpers share one Pieces on the caller's stack and draw piece numbers from its atomic counter
 * until none is left. Started threads are waited for before either function returns, since they
 * work through pointers they were handed.
 */
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace tp_detail {

namespace {

// The pieces of one run_all, shared by its threads.
struct Pieces {
    void (*task)(void *, size_t);
    void *context;
    size_t count;
    std::atomic<size_t> next{0};
};

void take_pieces(Pieces *pieces) {
    for (;;) {
        // Each call gets a different number, so no piece runs twice. With count 3 and two threads,
        // 0 to 2 are run, and 3 and 4 end the two loops.
        const size_t piece = pieces->next.fetch_add(1);
        if (piece >= pieces->count) return;
        pieces->task(pieces->context, piece);
    }
}

}  // namespace

#if defined(_WIN32)

size_t worker_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<size_t>(info.dwNumberOfProcessors) : 1;
}

namespace {

DWORD WINAPI run_thread(LPVOID argument) {
    take_pieces(static_cast<Pieces *>(argument));
    return 0;
}

struct Beside {
    void (*task)(void *);
    void *context;
};

DWORD WINAPI run_beside_thread(LPVOID argument) {
    const Beside *beside = static_cast<const Beside *>(argument);
    beside->task(beside->context);
    return 0;
}

}  // namespace

bool run_beside(void (*beside)(void *), void *beside_context, void (*here)(void *), void *here_context) {
    Beside work{beside, beside_context};
    HANDLE thread = CreateThread(nullptr, 0, run_beside_thread, &work, 0, nullptr);
    if (!thread) return false;
    here(here_context);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

void pause_briefly() { SwitchToThread(); }

void run_all(size_t count, void (*task)(void *, size_t), void *context, size_t threads) {
    Pieces pieces{task, context, count};
    std::vector<HANDLE> started;
    // Helpers besides the calling thread: count 3 with threads 8 gives 2, threads 0 counts as 1
    // and gives 0. For count 0 nothing is subtracted, as the unsigned result would wrap.
    const size_t extra = std::min(count, std::max<size_t>(threads, 1)) - (count ? 1 : 0);
    try {
        // Reserved before any thread starts, so that push_back cannot throw while threads still
        // use `pieces`.
        started.reserve(extra);
    } catch (...) {
        take_pieces(&pieces);
        return;
    }
    for (size_t i = 0; i < extra; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, run_thread, &pieces, 0, nullptr);
        if (!thread) break;
        started.push_back(thread);
    }
    take_pieces(&pieces);
    for (HANDLE thread : started) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

#else

size_t worker_count() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the number is not known.
    return n ? n : 1;
}

void run_all(size_t count, void (*task)(void *, size_t), void *context, size_t threads) {
    Pieces pieces{task, context, count};
    std::vector<std::thread> started;
    const size_t extra = std::min(count, std::max<size_t>(threads, 1)) - (count ? 1 : 0);
    try {
        started.reserve(extra);
        // Without a thread (or the memory for one), the calling thread takes
        // the pieces that one would have.
        for (size_t i = 0; i < extra; ++i) started.emplace_back(take_pieces, &pieces);
    } catch (...) {
    }
    // Threads started before an exception are still in `started`; destroying one unjoined would
    // end the program.
    take_pieces(&pieces);
    for (std::thread &thread : started) thread.join();
}

bool run_beside(void (*beside)(void *), void *beside_context, void (*here)(void *), void *here_context) {
    std::thread thread;
    try {
        thread = std::thread(beside, beside_context);
    } catch (...) {
        return false;
    }
    here(here_context);
    thread.join();
    return true;
}

void pause_briefly() { std::this_thread::yield(); }

#endif

}  // namespace tp_detail

#include "workers.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace tp_detail {

namespace {

struct Piece {
    void (*task)(void *, size_t);
    void *context;
    size_t index;
};

}  // namespace

#if defined(_WIN32)

size_t worker_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<size_t>(info.dwNumberOfProcessors) : 1;
}

namespace {

DWORD WINAPI run_piece(LPVOID argument) {
    const Piece *piece = static_cast<const Piece *>(argument);
    piece->task(piece->context, piece->index);
    return 0;
}

}  // namespace

void run_all(size_t count, void (*task)(void *, size_t), void *context) {
    std::vector<Piece> pieces;
    std::vector<HANDLE> threads;
    try {
        pieces.reserve(count);
        threads.reserve(count);
    } catch (...) {
        for (size_t i = 0; i < count; ++i) task(context, i);
        return;
    }
    // Piece 0 runs here, after the others have been started.
    for (size_t i = 1; i < count; ++i) {
        pieces.push_back(Piece{task, context, i});
        HANDLE thread = CreateThread(nullptr, 0, run_piece, &pieces.back(), 0, nullptr);
        if (thread)
            threads.push_back(thread);
        else
            task(context, i);
    }
    if (count) task(context, 0);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

#else

size_t worker_count() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

void run_all(size_t count, void (*task)(void *, size_t), void *context) {
    std::vector<std::thread> threads;
    try {
        threads.reserve(count);
    } catch (...) {
        for (size_t i = 0; i < count; ++i) task(context, i);
        return;
    }
    for (size_t i = 1; i < count; ++i) {
        // Without a thread (or the memory for one), the piece runs here.
        try {
            threads.emplace_back(task, context, i);
        } catch (...) {
            task(context, i);
        }
    }
    if (count) task(context, 0);
    for (std::thread &thread : threads) thread.join();
}

#endif

}  // namespace tp_detail

#include "workers.h"

#include "output.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace workers {
namespace {

// The pieces of one run_all, which its threads share.
struct Pieces {
    void (*task)(void *, size_t);
    void *context;
    size_t count;
    std::atomic<size_t> next{0};
};

void take_pieces(Pieces &pieces) {
    for (size_t piece = pieces.next++; piece < pieces.count; piece = pieces.next++) pieces.task(pieces.context, piece);
}

constexpr size_t kMostThreads = 8;

}  // namespace

size_t thread_count() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostThreads); }

void run_all(size_t count, size_t threads, void (*task)(void *, size_t), void *context) {
    Pieces pieces{task, context, count};
    std::vector<std::thread> started;
    const size_t extra = std::min<size_t>(count, std::max<size_t>(threads, 1)) - (count ? 1 : 0);
    try {
        started.reserve(extra);
        for (size_t i = 0; i < extra; ++i) started.emplace_back(take_pieces, std::ref(pieces));
    } catch (...) {
        // Without a thread, or the memory for one, those started and this one take the pieces.
    }
    take_pieces(pieces);
    for (std::thread &thread : started) thread.join();
}

HeldSignals::~HeldSignals() { output::flush(); }

}  // namespace workers

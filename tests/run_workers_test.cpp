// The run's workers: every piece taken once, on the threads asked for, and
// the signals that end a run held in every thread while a save is pending.
#include "workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

TEST(Workers, EveryPieceRunsOnceOnTheThreadsAskedFor) {
    for (const size_t threads : {0, 1, 3, 8}) {
        for (const size_t pieces : {0, 1, 2, 50}) {
            std::vector<std::atomic<int>> runs(pieces);
            std::mutex lock;
            std::set<std::thread::id> ids;
            auto task = [&](size_t piece) {
                ++runs[piece];
                const workers::Locked locked(lock);
                ids.insert(std::this_thread::get_id());
                // Long enough that one thread does not take every piece.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            workers::run_all(pieces, threads, task);
            for (size_t i = 0; i < pieces; ++i) EXPECT_EQ(runs[i], 1) << threads << " threads, piece " << i;
            EXPECT_LE(ids.size(), std::max<size_t>(threads, 1)) << threads << " threads, " << pieces << " pieces";
            if (pieces) {
                EXPECT_GE(ids.size(), 1u);
            }
        }
    }
    EXPECT_GE(workers::thread_count(), 1u);
    EXPECT_LE(workers::thread_count(), 8u);
}

#if !defined(_WIN32)

// The signals of `kEnding` that are blocked in the calling thread.
const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::vector<int> blocked_here() {
    sigset_t now;
    sigemptyset(&now);
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    std::vector<int> blocked;
    for (const int signal : kEnding)
        if (sigismember(&now, signal) == 1) blocked.push_back(signal);
    return blocked;
}

volatile std::sig_atomic_t hangups = 0;
extern "C" void count_hangup(int) { hangups = hangups + 1; }

TEST(Workers, HeldSignalsAreBlockedInEveryThreadAndDeliveredAfterwards) {
    ASSERT_TRUE(blocked_here().empty()) << "the test runs with an ending signal blocked";
    struct sigaction counting {}, old {};
    counting.sa_handler = count_hangup;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &counting, &old), 0);
    hangups = 0;

    const std::vector<int> all(std::begin(kEnding), std::end(kEnding));
    {
        const workers::HeldSignals held;
        EXPECT_EQ(blocked_here(), all);
        std::vector<std::vector<int>> seen(8);
        auto task = [&](size_t piece) {
            seen[piece] = blocked_here();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        workers::run_all(seen.size(), 4, task);
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], all) << "piece " << i;
        // A hang-up that comes now waits.
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_EQ(hangups, 0);
    }
    // ...and is delivered once the hold ends; the mask is as it was.
    EXPECT_EQ(hangups, 1);
    EXPECT_TRUE(blocked_here().empty());
    // Threads started after it are free again.
    std::vector<std::vector<int>> after(4, all);
    auto task = [&](size_t piece) { after[piece] = blocked_here(); };
    workers::run_all(after.size(), 4, task);
    for (const std::vector<int> &seen : after) EXPECT_TRUE(seen.empty());
    ASSERT_EQ(sigaction(SIGHUP, &old, nullptr), 0);
}

#endif

}  // namespace

// What the whole-run benchmarks share: timing, copying with and without a
// flush to disk, and runs of a program with their wall time and peak memory.
#ifndef HITSCALE_BENCH_UTIL_H
#define HITSCALE_BENCH_UTIL_H

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using Clock = std::chrono::steady_clock;

// Ends the benchmark with "PROGRAM: WHAT: the system's reason".
[[noreturn]] inline void die(const std::string &what) {
    std::fprintf(stderr, "hitscale bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Copies `from` to a new file `to`; with `flush`, fsyncs it before closing.
inline void copy_file(const std::string &from, const std::string &to, bool flush) {
    static std::vector<char> buffer(1 << 20);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) die(from);
    ::unlink(to.c_str());
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) die(to);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            die(from);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                die(to);
            }
            done += w;
        }
    }
    if (flush && ::fsync(out) != 0) die(to);
    if (::close(out) != 0) die(to);
    ::close(in);
}

struct RunResult {
    double seconds;
    long max_rss_kib;
};

// Runs `words` (the program first), standard input and output on /dev/null:
// its wall time from fork to exit and its peak resident memory. Exits the
// benchmark unless it exits with 0; `what` names the run in that message.
inline RunResult run_program(std::vector<std::string> words, const std::string &what) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 0);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) die("wait4");
    }
    const double seconds = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "hitscale bench: %s failed on %s (status %d)\n", argv[0], what.c_str(), status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench

#endif

// Times whole runs of `hitscale -q -y FILE 1.0` against copying the same
// file and flushing the copy to disk, and prints a table.
//
//   hitscale_bench_run <hitscale> <work folder> <repetitions> <file.cns>...
//
// For each file: one untimed run first, then for each repetition:
//  - the file is copied to <work>/run.cns (not timed; flushed, so that the
//    disk is quiet);
//  - hitscale runs on that copy (timed: wall clock from fork to exit; peak
//    resident memory of that process, from wait4);
//  - the file is copied to <work>/copy.cns and the copy fsynced (timed).
// Times are medians; peak memory is the largest seen, less the program's own
// (the peak of a run on an empty file). Beside it stands the floor: what the
// loaded file's record needs, loaded here in process with tp_open_edit: the
// input, the clean text and, per line, the pointers and integers of the line
// arrays. The FNV-1a hash of the saved file lets two builds be compared.
#include "textparser.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "hitscale_bench_run: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Copies `from` to a new file `to`; with `flush`, fsyncs it before closing.
void copy_file(const std::string &from, const std::string &to, bool flush) {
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

RunResult run_hitscale(const std::string &exe, const std::string &path) {
    const Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 0);
        }
        execl(exe.c_str(), exe.c_str(), "-q", "-y", path.c_str(), "1.0", static_cast<char *>(nullptr));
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
        std::fprintf(stderr, "hitscale_bench_run: %s failed on %s (status %d)\n", exe.c_str(), path.c_str(), status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// FNV-1a of a file, so that runs of two builds can be compared.
uint64_t file_hash(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) die(path);
    uint64_t h = 1469598103934665603ULL;
    std::vector<unsigned char> buffer(1 << 20);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        for (size_t i = 0; i < n; ++i) h = (h ^ buffer[i]) * 1099511628211ULL;
    }
    std::fclose(f);
    return h;
}

// Bytes the record layout of the loaded file needs: the input, the clean
// text with its end marker, and per clean line and per raw line a pointer
// and an int (lines and raw_of_line; raw_lines and raw_lengths).
double floor_mib(const std::string &path) {
    TpFile *f = tp_open_edit(path.c_str());
    if (!f) die("cannot load " + path);
    size_t clean = sizeof TP_END_MARKER;
    for (int i = 0; i < f->line_count; ++i) clean += std::strlen(f->lines[i]) + 1;
    const size_t per_line = sizeof(char *) + sizeof(int);
    const size_t bytes = static_cast<size_t>(f->file_size) + clean +
                         per_line * static_cast<size_t>(f->line_count + f->raw->raw_count) +
                         sizeof(int) * static_cast<size_t>(f->section_count);
    tp_free(f);
    return static_cast<double>(bytes) / (1 << 20);
}

struct Row {
    std::string name;
    double mib;
    double run;
    double copy;
    long rss_kib;
    double floor;
    uint64_t hash;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <hitscale> <work folder> <repetitions> <file.cns>...\n", argv[0]);
        return 2;
    }
    const std::string exe = argv[1];
    const std::string work = argv[2];
    const int reps = std::max(1, std::atoi(argv[3]));
    const std::string run_path = work + "/run.cns";
    const std::string copy_path = work + "/copy.cns";

    copy_file("/dev/null", run_path, true);
    const long own_kib = run_hitscale(exe, run_path).max_rss_kib;

    std::vector<Row> rows;
    for (int a = 4; a < argc; ++a) {
        const std::string file = argv[a];
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) die(file);
        std::vector<double> runs, copies;
        long rss = 0;
        uint64_t hash = 0;
        // One run untimed, so that the tool and the file are in memory.
        copy_file(file, run_path, true);
        run_hitscale(exe, run_path);
        for (int r = 0; r < reps; ++r) {
            copy_file(file, run_path, true);
            const RunResult result = run_hitscale(exe, run_path);
            runs.push_back(result.seconds);
            rss = std::max(rss, result.max_rss_kib);
            if (r == 0) hash = file_hash(run_path);

            const Clock::time_point start = Clock::now();
            copy_file(file, copy_path, true);
            copies.push_back(seconds_since(start));
        }
        const char *slash = std::strrchr(file.c_str(), '/');
        rows.push_back({slash ? slash + 1 : file, static_cast<double>(st.st_size) / (1 << 20), median(runs),
                        median(copies), rss - own_kib, 0, hash});
    }
    // Only now: a run's peak counts what the process had before exec, so
    // this process loads no file before the last run.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].floor = floor_mib(argv[4 + i]);
    ::unlink(run_path.c_str());
    ::unlink(copy_path.c_str());

    std::printf("hitscale -q -y FILE 1.0, median of %d runs; copy = copy the file and fsync the copy;\n"
                "peak = peak RSS less the program's own (%.1f MiB); floor = what the record layout needs\n\n",
                reps, static_cast<double>(own_kib) / 1024);
    std::printf("| file | MiB | hitscale s | MiB/s | copy+fsync s | ratio | peak MiB | floor MiB | peak / floor | "
                "peak / size | saved bytes FNV-1a |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool met = true;
    for (const Row &row : rows) {
        const double rss_mib = static_cast<double>(row.rss_kib) / 1024;
        std::printf("| %s | %.1f | %.3f | %.0f | %.3f | %.2f | %.1f | %.1f | %.2f | %.2f | %016llx |\n",
                    row.name.c_str(), row.mib, row.run, row.mib / row.run, row.copy, row.run / row.copy, rss_mib,
                    row.floor, rss_mib / row.floor, rss_mib / row.mib, static_cast<unsigned long long>(row.hash));
        // The goals: at most 3x the copy, peak at most 10% above the floor.
        met = met && row.run / row.copy <= 3 && rss_mib / row.floor <= 1.10;
    }
    std::printf("\ngoals for every file (ratio <= 3, peak / floor <= 1.10): %s\n", met ? "met" : "MISSED");
    // Growth between the two largest generated files.
    std::vector<const Row *> generated;
    for (const Row &row : rows) {
        if (row.name.compare(0, 4, "gen-") == 0) generated.push_back(&row);
    }
    if (generated.size() >= 2) {
        const Row &small = *generated[generated.size() - 2];
        const Row &big = *generated.back();
        std::printf("%s -> %s: %.1fx the size took %.1fx the time (copy+fsync: %.1fx)\n", small.name.c_str(),
                    big.name.c_str(), big.mib / small.mib, big.run / small.run, big.copy / small.copy);
    }
    return 0;
}

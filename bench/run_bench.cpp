// Times whole runs of `hitscale -q -y [OPTIONS] FILE FACTOR` against copying
// the same file and flushing the copy to disk, and prints a table.
//
//   hitscale_bench_run [--factor=F] [--options=OPTS]... <hitscale> <work folder> <repetitions> <file.cns>...
//
// FACTOR is 0.8 unless --factor says otherwise. Each --options gives one set
// of options, words split at spaces ("-g -a -e"; empty: none); without any,
// one run with none. A row is a file with one option set. For each file: one
// untimed run with each set first, then for each repetition and each set:
//  - the file is copied to <work>/run.cns (not timed; flushed, so that the
//    disk is quiet);
//  - hitscale runs on that copy (timed: wall clock from fork to exit; peak
//    resident memory of that process, from wait4);
//  - the file is copied to <work>/copy.cns and the copy fsynced (timed).
// Times are medians; peak memory is the largest seen, less the program's own
// (the largest peak of as many runs with the same options on a file of a few
// states that take every path of the scaling, whose record is a few KiB). Beside it stands the floor: what the
// loaded file's record needs, loaded here in process with the load options
// the set implies (tabs as spaces with -a): the input, the clean text and,
// per line, the pointers and integers of the line arrays. The FNV-1a hash of
// the saved file lets two builds be compared.
//
// The goals: for the files of 100 MiB or more, at most 4 times the copy; for
// every row, peak at most 1.10 times the floor; and between the two largest
// generated files (gen-*) of one set, at most 1.2 times as much more time as
// more size.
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

// Writes a few states that take every path of the scaling: each controller
// type, plain numbers, expressions, heals, a state of the character's own.
void write_probe(const std::string &path) {
    static const char text[] =
        "[Statedef 200]\r\ntype = S\r\n\r\n"
        "[State 200, 1]\r\ntype = HitDef\r\ndamage = 30, 10 ; hit\r\nfall.damage = 5\r\n\r\n"
        "[State 200, 2]\r\ntype = HitDef\r\ndamage = ifelse(var(1), 40, 20), ceil(10 * fvar(2))\r\n\r\n"
        "[State 200, 3]\r\ntype = Projectile\r\ndamage = 25\r\n\r\n"
        "[State 200, 4]\r\ntype = LifeAdd\r\nvalue = -40\r\n\r\n"
        "[State 200, 5]\r\ntype = LifeAdd\r\nvalue = 100\r\n\r\n"
        "[State 200, 6]\r\ntype = TargetLifeAdd\r\nvalue = -(20 + var(3))\r\n\r\n"
        "[Statedef -2]\r\n\r\n[State -2, 1]\r\ntype = LifeAdd\r\nvalue = -1\r\n";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text, 1, sizeof text - 1, f) != sizeof text - 1 || std::fclose(f) != 0) die(path);
}

struct RunResult {
    double seconds;
    long max_rss_kib;
};

// Runs `exe -q -y <options> path factor`, standard input and output on
// /dev/null; exits the benchmark unless it exits with 0.
RunResult run_hitscale(const std::string &exe, const std::vector<std::string> &options, const std::string &path,
                       const std::string &factor) {
    std::vector<std::string> words = {exe, "-q", "-y"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(path);
    words.push_back(factor);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 0);
        }
        execv(exe.c_str(), argv.data());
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
// text with its end marker, per clean line and per raw line a pointer and an
// int (lines and raw_of_line; raw_lines and raw_lengths), and, loaded with
// the line ends kept, a byte per raw line.
double floor_mib(const std::string &path, int load_options) {
    TpFile *f = tp_open_edit_options(path.c_str(), load_options);
    if (!f) die("cannot load " + path);
    size_t clean = sizeof TP_END_MARKER;
    for (int i = 0; i < f->line_count; ++i) clean += std::strlen(f->lines[i]) + 1;
    const size_t per_line = sizeof(char *) + sizeof(int);
    const size_t bytes = static_cast<size_t>(f->file_size) + clean +
                         per_line * static_cast<size_t>(f->line_count + f->raw->raw_count) +
                         sizeof(int) * static_cast<size_t>(f->section_count) +
                         (f->raw->line_ends ? static_cast<size_t>(f->raw->raw_count) : 0);
    tp_free(f);
    return static_cast<double>(bytes) / (1 << 20);
}

std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

struct OptionSet {
    std::string shown;  // as the table shows it
    std::vector<std::string> words;
    int load_options;   // what the tool loads with
    long own_kib;       // the peak of a run with these options on an empty file
};

OptionSet option_set(const std::string &text) {
    OptionSet set{"", split_words(text), 0, 0};
    for (const std::string &w : set.words) {
        set.shown += (set.shown.empty() ? "" : " ") + w;
        if (w == "-a") set.load_options |= TP_TAB_IS_SPACE;
        if (w == "-l") set.load_options |= TP_KEEP_LINE_ENDS;
    }
    if (set.shown.empty()) set.shown = "(none)";
    return set;
}

struct Row {
    std::string name;
    const OptionSet *set;
    double mib;
    std::vector<double> runs;
    std::vector<double> copies;
    long rss_kib;
    double floor;
    uint64_t hash;
};

}  // namespace

int main(int argc, char **argv) {
    std::string factor = "0.8";
    std::vector<OptionSet> sets;
    int a = 1;
    for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; ++a) {
        if (std::strncmp(argv[a], "--factor=", 9) == 0)
            factor = argv[a] + 9;
        else if (std::strncmp(argv[a], "--options=", 10) == 0)
            sets.push_back(option_set(argv[a] + 10));
        else
            break;
    }
    if (argc - a < 4) {
        std::fprintf(stderr,
                     "usage: %s [--factor=F] [--options=OPTS]... <hitscale> <work folder> <repetitions> <file.cns>...\n",
                     argv[0]);
        return 2;
    }
    if (sets.empty()) sets.push_back(option_set(""));
    const std::string exe = argv[a];
    const std::string work = argv[a + 1];
    const int reps = std::max(1, std::atoi(argv[a + 2]));
    const int first_file = a + 3;
    const std::string run_path = work + "/run.cns";
    const std::string copy_path = work + "/copy.cns";

    const std::string probe_path = work + "/probe.cns";
    write_probe(probe_path);
    // The largest of as many runs as the timed ones, as for them: a run's
    // peak varies by some 100 KiB from run to run.
    for (OptionSet &set : sets) {
        for (int r = 0; r < reps; ++r) {
            copy_file(probe_path, run_path, true);
            set.own_kib = std::max(set.own_kib, run_hitscale(exe, set.words, run_path, factor).max_rss_kib);
        }
    }
    ::unlink(probe_path.c_str());

    std::vector<Row> rows;
    for (int f = first_file; f < argc; ++f) {
        const std::string file = argv[f];
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) die(file);
        const char *slash = std::strrchr(file.c_str(), '/');
        const size_t first_row = rows.size();
        // One run of each set untimed, so that the tool and the file are in memory.
        for (const OptionSet &set : sets) {
            copy_file(file, run_path, true);
            run_hitscale(exe, set.words, run_path, factor);
            rows.push_back({slash ? slash + 1 : file, &set, static_cast<double>(st.st_size) / (1 << 20), {}, {}, 0,
                            0, 0});
        }
        // The sets take turns, so that a busy spell of the machine falls on all of them.
        for (int r = 0; r < reps; ++r) {
            for (size_t i = first_row; i < rows.size(); ++i) {
                Row &row = rows[i];
                copy_file(file, run_path, true);
                const RunResult result = run_hitscale(exe, row.set->words, run_path, factor);
                row.runs.push_back(result.seconds);
                row.rss_kib = std::max(row.rss_kib, result.max_rss_kib - row.set->own_kib);
                if (r == 0) row.hash = file_hash(run_path);

                const Clock::time_point start = Clock::now();
                copy_file(file, copy_path, true);
                row.copies.push_back(seconds_since(start));
            }
        }
    }
    // Only now: a run's peak counts what the process had before exec, so
    // this process loads no file before the last run.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].floor = floor_mib(argv[first_file + i / sets.size()], rows[i].set->load_options);
    ::unlink(run_path.c_str());
    ::unlink(copy_path.c_str());

    std::printf("hitscale -q -y OPTIONS FILE %s, median of %d runs; copy = copy the file and fsync the copy;\n"
                "peak = peak RSS less the program's own with the same options (%.1f MiB for %s); floor = what the "
                "record layout needs\n\n",
                factor.c_str(), reps, static_cast<double>(sets[0].own_kib) / 1024, sets[0].shown.c_str());
    std::printf("| file | options | MiB | hitscale s | MiB/s | copy+fsync s | ratio | peak MiB | floor MiB | "
                "peak / floor | peak / size | saved bytes FNV-1a |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    std::string missed;
    for (const Row &row : rows) {
        const double run = median(row.runs);
        const double copy = median(row.copies);
        const double rss_mib = static_cast<double>(row.rss_kib) / 1024;
        std::printf("| %s | %s | %.1f | %.3f | %.0f | %.3f | %.2f | %.1f | %.1f | %.2f | %.2f | %016llx |\n",
                    row.name.c_str(), row.set->shown.c_str(), row.mib, run, row.mib / run, copy, run / copy, rss_mib,
                    row.floor, rss_mib / row.floor, rss_mib / row.mib, static_cast<unsigned long long>(row.hash));
        if (row.mib >= 100 && run / copy > 4) missed += "\n  " + row.name + " " + row.set->shown + ": ratio above 4";
        if (rss_mib / row.floor > 1.10) missed += "\n  " + row.name + " " + row.set->shown + ": peak above 1.10 floor";
    }
    std::printf("\n");
    // Growth between the two largest generated files, for each set.
    for (const OptionSet &set : sets) {
        std::vector<const Row *> generated;
        for (const Row &row : rows) {
            if (row.set == &set && row.name.compare(0, 4, "gen-") == 0) generated.push_back(&row);
        }
        if (generated.size() < 2) continue;
        const Row &small = *generated[generated.size() - 2];
        const Row &big = *generated.back();
        const double size_growth = big.mib / small.mib;
        const double time_growth = median(big.runs) / median(small.runs);
        std::printf("%s -> %s, %s: %.1fx the size took %.1fx the time (copy+fsync: %.1fx)\n", small.name.c_str(),
                    big.name.c_str(), set.shown.c_str(), size_growth, time_growth,
                    median(big.copies) / median(small.copies));
        if (time_growth > 1.2 * size_growth) missed += "\n  " + set.shown + ": time grew more than 1.2x the size";
    }
    std::printf("goals (ratio <= 4 at 100 MiB, peak / floor <= 1.10 in every row, 10x the size <= 12x the time): "
                "%s%s\n",
                missed.empty() ? "met" : "MISSED", missed.c_str());
    return 0;
}

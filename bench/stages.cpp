// The stages of one hitscale run, timed one by one in process:
//   read       reading the file's bytes alone (the floor for load)
//   load       tp_open_edit: read, split into lines, build both views
//   load_tabs  the same with tabs as spaces (TP_TAB_IS_SPACE, as -a loads)
//   lookup_rewrite the parser's part of the walk: in every state section
//              one lookup of type, then of damage (HitDef) or value (LifeAdd)
//              and fall.damage, each value read and written back unchanged
//              with "%i, %i" or "%i"
//   walk_scale the section walk with the scaling rules (quiet, with -g, 1.5),
//              state sections told as the tool tells them
//   walk_scale_gae the same with -g -a -e at 0.8, on a load with tabs as spaces
//   write      tp_write_stream to /dev/null: the save without the disk
//   save       tp_save: temporary file, fsync, rename
//   free       tp_free
//
//   hitscale_bench_stages --file=<path.cns> [--file=...] [--save-dir=<dir>] [benchmark options]
#include "scaling.h"
#include "states.h"
#include "textparser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Times the work of a scaling run stage by stage on CNS files named on the command line. main
// sorts its own options from the library's, registers nine benchmarks per file and runs them after
// the remaining arguments have been accepted. Each benchmark body loads what it needs through
// load_or_fail, and the walk benchmarks share one body that takes the section pass as a function
// pointer. A pass changes the loaded file in place, so a body that times one starts from a fresh
// load every time, with loading and freeing kept off the clock. FileDeleter covers the bodies that
// hold one file across all passes.
struct FileDeleter {
    void operator()(TpFile *f) const { tp_free(f); }
};

// Gives 0 when stat fails, so a missing file and an empty one look the same to callers; main
// guards its division against that.
long long size_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// On failure the run is marked as skipped with a message and null comes back. SkipWithError does
// not leave the benchmark function by itself, so the caller must test the result and break or
// return.
TpFile *load_or_fail(benchmark::State &state, const std::string &path, int load_options = 0) {
    TpFile *file = tp_open_edit_options(path.c_str(), load_options);
    if (!file) state.SkipWithError(("cannot load " + path).c_str());
    return file;
}

// Rewrites the values inside the loaded file. A second call on the same file would scale the
// scaled values again: 100 becomes 150, then 225.
void walk_and_scale(TpFile *file) {
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (is_state_header(header)) scale_state(file, header, 0, 1, 1.5f);
    }
}

// Takes the options form of the scaling call, because expressions is set here as well. It also
// changes the file in place, so it needs a fresh load just as walk_and_scale does.
void walk_and_scale_all(TpFile *file) {
    ScaleOptions options;
    options.show_info = 0;
    options.scale_guard = 1;
    options.all_controllers = 1;
    options.expressions = 1;
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (is_state_header(header)) scale_state_options(file, header, 0.8f, options);
    }
}

// Compares the whole text and not just a prefix: "HitDef" matches "hitdef", while "HitDefault"
// fails on its length before any letter is compared.
bool is_word(const char *text, const char *word) {
    const size_t n = std::strlen(word);
    return std::strlen(text) == n && str_nmatch_nocase(text, word, static_cast<int>(n));
}

// Does the parser work of scaling without the arithmetic. With two set, "120,10" is read as 120
// and 10 and written back as "120, 10"; "120" has no comma behind the number and goes through the
// single form. A key without a value leaves the file untouched.
void rewrite_number(TpFile *file, const char *key, bool two) {
    const char *value = tp_find_value(file, key);
    if (!value) return;
    char *end = nullptr;
    const long first = std::strtol(value, &end, 10);
    if (two && *end == ',') {
        // end stands on the comma, so the second number starts one byte on; strtol itself skips
        // spaces in front of it.
        const long second = std::strtol(end + 1, nullptr, 10);
        tp_set_value(file, key, "%i, %i", static_cast<int>(first), static_cast<int>(second));
    } else {
        tp_set_value(file, key, "%i", static_cast<int>(first));
    }
}

void walk_and_rewrite(TpFile *file) {
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        // header + 1 steps over the opening bracket. The space in "state " matters: "[State 200,
        // 1]" passes and "[Statedef 200]" does not.
        if (!str_prefix_match_nocase(header + 1, "state ")) continue;
        const char *type = tp_find_value(file, "type");
        if (!type) continue;
        if (is_word(type, "hitdef")) {
            // Each lookup searches the section body from its start, so these keys may stand in any
            // order in the file.
            rewrite_number(file, "damage", true);
            rewrite_number(file, "fall.damage", false);
        } else if (is_word(type, "lifeadd")) {
            rewrite_number(file, "value", false);
        }
    }
}

void read_only(benchmark::State &state, const std::string &path) {
    // Kept outside the loop so that only the first pass pays for allocating it; later passes
    // resize to the same size.
    std::vector<char> buffer;
    for (auto _ : state) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open");
            break;
        }
        buffer.resize(static_cast<size_t>(size_of(path)));
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        // Together with ClobberMemory this keeps the compiler from dropping a read whose result is
        // otherwise unused.
        benchmark::DoNotOptimize(got);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

void load(benchmark::State &state, const std::string &path, int load_options) {
    for (auto _ : state) {
        TpFile *file = load_or_fail(state, path, load_options);
        if (!file) break;
        // Freeing has its own benchmark, so it is taken off the clock here.
        state.PauseTiming();
        tp_free(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

// pass is the only timed step. Since it alters the file, each iteration loads a new copy and frees
// it afterwards, both with the timer paused. load_options must suit the pass: the -a -e pass is
// registered with tabs as spaces.
void walk(benchmark::State &state, const std::string &path, void (*pass)(TpFile *), int load_options) {
    for (auto _ : state) {
        state.PauseTiming();
        TpFile *file = load_or_fail(state, path, load_options);
        state.ResumeTiming();
        if (!file) break;
        pass(file);
        state.PauseTiming();
        tp_free(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

void write_stream(benchmark::State &state, const std::string &path) {
    std::unique_ptr<TpFile, FileDeleter> file(load_or_fail(state, path));
    if (!file) return;
    // Scaled once before the loop, so every timed pass writes the same file with its changed
    // values.
    walk_and_scale(file.get());
    std::FILE *null = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        if (!tp_write_stream(file.get(), null)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::fclose(null);
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

// Loads and scales once, then saves the same file to target again and again, so each pass after
// the first replaces the output of the one before.
void save(benchmark::State &state, const std::string &path, const std::string &target) {
    std::unique_ptr<TpFile, FileDeleter> file(load_or_fail(state, path));
    if (!file) return;
    walk_and_scale(file.get());
    for (auto _ : state) {
        if (!tp_save(file.get(), target.c_str())) {
            state.SkipWithError(("cannot save " + target).c_str());
            break;
        }
    }
    // Runs after a failed save too, so no output is left in the save directory.
    std::remove(target.c_str());
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

void release(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        state.PauseTiming();
        TpFile *file = load_or_fail(state, path);
        // Scaling first means the timed tp_free releases a file in the state it has after a real
        // run, not one fresh from loading.
        if (file) walk_and_scale(file);
        state.ResumeTiming();
        if (!file) break;
        tp_free(file);
    }
    state.SetBytesProcessed(state.iterations() * size_of(path));
}

// "/data/kfm.cns" gives "kfm.cns"; a path without a slash is returned whole.
std::string base_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    std::string save_dir = "/tmp";
    std::vector<char *> rest;
    // Starts at 0 so that the program name lands first in rest, where benchmark::Initialize
    // expects it. The two options handled here are held back, since ReportUnrecognizedArguments
    // would reject them.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0)
            files.emplace_back(argv[i] + 7);
        else if (std::strncmp(argv[i], "--save-dir=", 11) == 0)
            save_dir = argv[i] + 11;
        else
            rest.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s --file=<path.cns> [--file=...] [--save-dir=<dir>] [benchmark options]\n",
                     argv[0]);
        return 2;
    }
    for (const std::string &path : files) {
        const std::string name = base_name(path);
        const std::string target = save_dir + "/stage-save-" + name;
        // About 200 MiB of input per measurement, at least 3 passes: the
        // untimed loads around walk_scale and free would otherwise make a
        // small file's run take minutes.
        const long long size = size_of(path) > 0 ? size_of(path) : 1;
        // 200 << 20 is 209715200 bytes. A 10 MiB file gets 20 passes, a 1 MiB file would get 200
        // and is cut to 100, and a 100 MiB file would get 2 and is raised to 3.
        const long long passes = std::min(100LL, std::max(3LL, (200LL << 20) / size));
        const auto iterations = static_cast<benchmark::IterationCount>(passes);
        // Registering only stores the function and its arguments; nothing is timed until
        // RunSpecifiedBenchmarks. The fixed iteration count replaces the library's own search for
        // one.
        benchmark::RegisterBenchmark(("read/" + name).c_str(), read_only, path)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load/" + name).c_str(), load, path, 0)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_tabs/" + name).c_str(), load, path, TP_TAB_IS_SPACE)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lookup_rewrite/" + name).c_str(), walk, path, walk_and_rewrite, 0)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("walk_scale/" + name).c_str(), walk, path, walk_and_scale, 0)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("walk_scale_gae/" + name).c_str(), walk, path, walk_and_scale_all, TP_TAB_IS_SPACE)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write/" + name).c_str(), write_stream, path)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save/" + name).c_str(), save, path, target)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("free/" + name).c_str(), release, path)->Iterations(iterations)->Unit(benchmark::kMillisecond);
    }
    int count = static_cast<int>(rest.size());
    // Removes the options the library knows from rest and lowers count to match, so whatever is
    // left over is an unknown argument.
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

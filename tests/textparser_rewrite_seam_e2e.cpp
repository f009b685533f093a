// End-to-end through the rewrite seam (hitscale_faulty): the Nth rewrite of
// a run fails as a lack of memory would. Whichever it is, the run prints the
// report up to it and "Error: out of memory while scaling NAME" in place of
// its line, says why on standard error, ends with status 1 without a summary
// or a prompt, and leaves every file as it was, with -y, with the answer y
// and with -n, for one file and for a character.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kDef[] = "[Files]\r\ncns = a.cns\r\nst = b.st\r\n";
const char kA[] =
    "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 20, 10\r\nfall.damage = 30\r\n\r\n"
    "[State 200, 2]\r\ntype = LifeAdd\r\nvalue = -40\r\n";
const char kB[] = "[State 300, 1]\ntype = LifeAdd\nvalue = -5 ; poke\n";

// One value line of the report, and the file whose walk prints it.
struct Line {
    const char *file;
    const char *text;
};
const std::vector<Line> kLines = {
    {"a.cns", "   4: [State 200, 1] HitDef: damage (20,10) -> (40,10)\n"},
    {"a.cns", "   6: [State 200, 1] HitDef: fall.damage (30) -> (60)\n"},
    {"a.cns", "   9: [State 200, 2] LifeAdd: value (-40) -> (-80)\n"},
    {"b.st", "   3: [State 300, 1] LifeAdd: value (-5) -> (-10)\n"},
};

// The reason a lack of memory gets: strerror's, or Windows's own (as Wine
// words it).
std::string no_memory() { return cli::on_windows() ? "Not enough memory." : std::strerror(ENOMEM); }

// What a run that fails at rewrite `n` (counted from 1) prints: every line
// in front of it, with the headings of a character's files, then the error.
std::string report_up_to(size_t n, bool character) {
    std::string out;
    const char *heading = nullptr;
    for (size_t k = 0; k < n; ++k) {
        const Line &line = kLines[k];
        if (character && (!heading || std::strcmp(heading, line.file) != 0)) {
            heading = line.file;
            out += std::string(line.file) + ":\n";
        }
        if (k + 1 < n) out += line.text;
    }
    return out + "Error: out of memory while scaling " + kLines[n - 1].file + "\n";
}

struct Way {
    const char *what;
    std::vector<std::string> options;
    const char *answer;
};

const std::vector<Way> kWays = {
    {"-y", {"-y"}, ""},
    {"answer y", {}, "y"},
    {"-n", {"-n"}, ""},
};

// The folder's names and bytes after a run with rewrite `fail_at` failing.
std::map<std::string, std::string> run_failing(const cli::TempDir &dir, const std::vector<std::string> &args,
                                               const Way &run, size_t fail_at, cli::Result &result) {
    cli::Options options;
    options.cwd = dir.path();
    options.input = run.answer;
    options.environment = {{"HITSCALE_FAIL_REWRITE", std::to_string(fail_at)}};
    std::vector<std::string> all = run.options;
    all.insert(all.end(), args.begin(), args.end());
    result = cli::run(all, options);
    std::map<std::string, std::string> entries;
    for (const std::string &name : cli::folder_entries(dir.path())) entries[name] = cli::read_bytes(dir.file(name));
    return entries;
}

}  // namespace

TEST(RewriteSeam, AFailedRewriteEndsTheRunAndSavesNothing) {
    const std::map<std::string, std::string> single = {{"a.cns", kA}};
    const std::map<std::string, std::string> character = {{"chr.def", kDef}, {"a.cns", kA}, {"b.st", kB}};
    for (const bool of_character : {false, true}) {
        const std::map<std::string, std::string> &files = of_character ? character : single;
        const std::vector<std::string> args = {of_character ? "chr.def" : "a.cns", "2"};
        const size_t rewrites = of_character ? kLines.size() : 3;
        for (const Way &run : kWays) {
            for (size_t n = 1; n <= rewrites; ++n) {
                SCOPED_TRACE(testing::Message() << args[0] << " " << run.what << ", rewrite " << n << " fails");
                cli::TempDir dir;
                for (const auto &file : files) cli::write_bytes(dir.file(file.first), file.second);
                cli::Result r;
                EXPECT_EQ(run_failing(dir, args, run, n, r), files);
                cli::expect_run(r, 1, report_up_to(n, of_character));
                EXPECT_EQ(r.err, cli::console("hitscale: " + std::string(kLines[n - 1].file) + ": " + no_memory() + "\n"));
            }
        }
    }
}

// The count covers every rewrite of the run: one past the last fails none,
// and the run saves as it would without the seam.
TEST(RewriteSeam, OnePastTheLastRewriteFailsNone) {
    cli::TempDir dir;
    cli::write_bytes(dir.file("a.cns"), kA);
    cli::Result r;
    const auto entries = run_failing(dir, {"-q", "a.cns", "2"}, kWays[0], 4, r);
    cli::expect_run(r, 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entries.at("a.cns"),
              "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 40, 10\r\nfall.damage = 60\r\n\r\n"
              "[State 200, 2]\r\ntype = LifeAdd\r\nvalue = -80\r\n");
    EXPECT_EQ(entries.size(), 1u);
}

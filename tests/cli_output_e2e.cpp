// End-to-end: standard output is part of a run's result. When the report or
// the prompt cannot be written (a full device, a pipe whose reader has
// gone, no standard output at all), nothing is saved, the status is 1 and
// standard error says why; a write that fails after the save leaves the
// files saved and still makes the status 1.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using Args = std::vector<std::string>;
using Out = cli::Options::Out;

namespace {

const char kFile[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -7 ; poke\r\n";
const char kSaved[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -14; poke\r\n";
const char kDef[] = "[Files]\ncns = a.cns\nst = b.st\n";

// The line that says why: in the system's words, under Windows (as Wine
// gives them) those of its own error code for ENOSPC, EPIPE and EBADF.
std::string reason_line(int error) {
    const char *windows = error == ENOSPC ? "Disk full." : error == EPIPE ? "Pipe not connected." : "Invalid handle.";
    return cli::console("hitscale: standard output: " + std::string(cli::on_windows() ? windows : std::strerror(error)) +
                        "\n");
}

// Every name in the folder with its bytes.
std::map<std::string, std::string> contents(const cli::TempDir &dir) {
    std::map<std::string, std::string> all;
    for (const std::string &name : dir.entries()) all[name] = cli::read_bytes(dir.file(name));
    return all;
}

struct Way {
    const char *what;
    Out out;
    int error;  // the reason a write fails with
};

const std::vector<Way> kLost = {
    {"a full device", Out::file, ENOSPC},
    {"a pipe whose reader has gone", Out::broken_pipe, EPIPE},
    {"no standard output", Out::closed, EBADF},
};

}  // namespace

// With -y and with the answer y, for one file and for a character: no file
// is written, nothing is left behind, and no signal ends the run.
TEST(Output, AReportThatCannotBeWrittenSavesNothing) {
    const std::map<std::string, std::string> single = {{"a.cns", kFile}};
    const std::map<std::string, std::string> character = {{"chr.def", kDef}, {"a.cns", kFile}, {"b.st", kFile}};
    for (const Way &way : kLost) {
        for (const bool of_character : {false, true}) {
            for (const bool yes : {true, false}) {
                SCOPED_TRACE(testing::Message() << way.what << (of_character ? ", a character" : ", one file")
                                                << (yes ? ", -y" : ", answer y"));
                cli::TempDir dir;
                const auto &files = of_character ? character : single;
                for (const auto &file : files) cli::write_bytes(dir.file(file.first), file.second);
                cli::Options options;
                options.cwd = dir.path();
                options.input = yes ? "" : "y";
                options.out = way.out;
                options.out_path = "/dev/full";
                Args args = {of_character ? "chr.def" : "a.cns", "2"};
                if (yes) args.insert(args.begin(), "-y");
                const cli::Result r = cli::run(args, options);
                EXPECT_EQ(r.signal, 0);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, reason_line(way.error));
                EXPECT_EQ(contents(dir), files);
            }
        }
    }
}

// The table of -t is a file the run writes: it is not written when the
// report before it was lost, with -n and with -y.
TEST(Output, NoTableWhenTheReportWasLost) {
    for (const char *how : {"-n", "-y"}) {
        SCOPED_TRACE(how);
        cli::TempDir dir;
        cli::write_bytes(dir.file("a.cns"), kFile);
        cli::Options options;
        options.cwd = dir.path();
        options.out = Out::file;
        options.out_path = "/dev/full";
        const cli::Result r = cli::run({how, "-t", "t.csv", "a.cns", "2"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, reason_line(ENOSPC));
        EXPECT_EQ(contents(dir), (std::map<std::string, std::string>{{"a.cns", kFile}}));
    }
}

// Without standard output the run stops before it opens any file: a file
// that is not there is never looked for, and the usage and the version
// count as any output.
TEST(Output, NoStandardOutputStopsTheRunAtOnce) {
    // Wine opens files of its own on the descriptor: the program is handed a
    // disk file that fails every write, which is all it can find out.
    if (cli::on_windows()) GTEST_SKIP() << "under Wine a closed standard output is a descriptor Wine uses";
    const std::vector<Args> runs = {{"-y", "none.cns", "2"}, {"none.def", "2"}, {}, {"--version"}};
    for (const Args &args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        cli::TempDir dir;
        cli::Options options;
        options.cwd = dir.path();
        options.out = Out::closed;
        const cli::Result r = cli::run(args, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, reason_line(EBADF));
    }
}

TEST(Output, UsageAndVersionThatCannotBeWrittenGiveStatusOne) {
    for (const Args &args : {Args{"--version"}, Args{"-h"}, Args{}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        cli::Options options;
        options.out = Out::file;
        options.out_path = "/dev/full";
        const cli::Result r = cli::run(args, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, reason_line(ENOSPC));
    }
}

// Standard output a file that may grow by so much and no more: by the
// prompt and not by its answer, nothing is saved; by both and not by
// "Saved.", the file is saved, and the status is 1 all the same.
TEST(Output, AWriteThatFailsAtTheAnswerOrAfterTheSave) {
    if (cli::on_windows()) GTEST_SKIP() << "resource limits of a POSIX process";
    struct Row {
        std::string room;   // what standard output takes
        const char *file;   // afterwards
    };
    const std::vector<Row> rows = {{"Save (y/n)? ", kFile}, {"Save (y/n)? y\n", kSaved}};
    const long limit = 4096;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.room));
        cli::TempDir dir;
        cli::TempDir elsewhere;
        cli::write_bytes(dir.file("a.cns"), kFile);
        const std::string earlier(static_cast<size_t>(limit) - row.room.size(), '.');
        cli::write_bytes(elsewhere.file("out"), earlier);
        cli::Options options;
        options.cwd = dir.path();
        options.out = Out::file;
        options.out_path = elsewhere.file("out");
        options.file_size_limit = limit;
        const cli::Result r = cli::run({"-q", "-y", "a.cns", "2"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, reason_line(EFBIG));
        EXPECT_EQ(cli::read_bytes(elsewhere.file("out")), earlier + row.room);
        EXPECT_EQ(contents(dir), (std::map<std::string, std::string>{{"a.cns", row.file}}));
    }
}

// A Ctrl-C (SIGINT) while the prompt waits for an answer on a pipe ends the
// run as the system ends a program, and nothing is written: on Linux by the
// signal, on Windows with STATUS_CONTROL_C_EXIT (its low byte under Wine,
// which on its own would end the program with 0).
TEST(Output, ACtrlCAtThePromptEndsTheRunAsTheSystemDoes) {
    cli::TempDir dir;
    const std::string before = "[State 1]\r\ntype = LifeAdd\r\nvalue = 7\r\n";
    cli::write_bytes(dir.file("a.cns"), before);
    cli::Options options;
    options.cwd = dir.path();
    options.answer_later = true;
    cli::Process p({"a.cns", "2"}, options);
    ASSERT_TRUE(p.shows_at_end(cli::console("Save (y/n)? ")));
    p.kill(SIGINT);
    const cli::Result r = p.wait();
    if (cli::on_windows())
        EXPECT_EQ(r.status, 0x3A);
    else
        EXPECT_EQ(r.signal, SIGINT);
    EXPECT_EQ(cli::read_bytes(dir.file("a.cns")), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.cns"});
}

// End-to-end through the save seam (hitscale_faulty): a character of three
// files saved with -b, each call of the save made to fail in turn. Whatever
// fails, every file holds its old or its new bytes whole, a backup holds the
// old bytes, no temporary file is left but the copies a save cut off after
// its first file keeps for the next run, which finishes it, and the report
// says which files were saved. Where a way around a failure is taken, each of its next calls is
// made to fail as well. Prints the table of what each failure left. The
// table of -t, each call of its write made to fail in turn, is there whole
// or not at all.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char kDef[] = "[Files]\r\ncns = a.cns\r\nst = b.st\r\nst1 = c.st\r\n";
const char kOld[] = "[Statedef 1]\r\n[State 1, 1]\r\ntype = LifeAdd\r\nvalue = 7 ; v\r\n";
const char kNew[] = "[Statedef 1]\r\n[State 1, 1]\r\ntype = LifeAdd\r\nvalue = 14; v\r\n";
const std::vector<std::string> kFiles = {"a.cns", "b.st", "c.st"};

// Sets an environment variable for the runs of a scope.
class Setting {
public:
    Setting(const char *name, const std::string &value) : name_(name) { setenv(name, value.c_str(), 1); }
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;
    ~Setting() { unsetenv(name_); }

private:
    const char *name_;
};

struct Outcome {
    cli::Result result;
    std::map<std::string, std::string> entries;  // every name in the folder with its bytes
    std::vector<std::string> calls;               // the seam's calls, in order
    // When the run left some files new and some old: the next run, without
    // failures, and what it left.
    cli::Result next;
    std::map<std::string, std::string> next_entries;
};

std::map<std::string, std::string> entries_of(const cli::TempDir &dir) {
    std::map<std::string, std::string> entries;
    for (const std::string &name : cli::folder_entries(dir.path())) entries[name] = cli::read_bytes(dir.file(name));
    return entries;
}

// The bytes of `name` among `entries`, "<missing>" when it is not there.
std::string bytes_in(const std::map<std::string, std::string> &entries, const std::string &name) {
    const auto found = entries.find(name);
    return found == entries.end() ? "<missing>" : found->second;
}

bool is_copy(const std::string &name) { return name.compare(0, 4, ".hs-") == 0; }

// Runs `args` on the character (saved with -b unless they say else) with
// the calls `fail_at` ("N" or "N,M,...", "0": none) failing with `error`.
Outcome save_failing(const std::string &fail_at, int error,
                     const std::vector<std::string> &args = {"-q", "-b", "chr.def", "2"}) {
    cli::TempDir dir;
    cli::TempDir logs;
    cli::write_bytes(dir.file("chr.def"), kDef);
    for (const std::string &name : kFiles) cli::write_bytes(dir.file(name), kOld);
    const std::string log = logs.file("calls");
    cli::Options options;
    options.cwd = dir.path();
    options.input = "y";
    options.environment = cli::journal_environment(logs.path());
    Outcome outcome;
    {
        const Setting at("HITSCALE_FAIL_AT", fail_at);
        const Setting with("HITSCALE_FAIL_ERRNO", std::to_string(error));
        const Setting logged("HITSCALE_SEAM_LOG", log);
        outcome.result = cli::run(args, options);
    }
    outcome.entries = entries_of(dir);
    std::ifstream in(log);
    for (std::string number, call; in >> number >> call;) outcome.calls.push_back(call);
    size_t fresh = 0;
    for (const std::string &name : kFiles) fresh += outcome.entries[name] == kNew ? 1 : 0;
    if (fresh > 0 && fresh < kFiles.size()) {
        outcome.next = cli::run(args, options);
        outcome.next_entries = entries_of(dir);
    }
    return outcome;
}

// What a run left, as a line of the table.
std::string left(const Outcome &o) {
    std::string line = "status " + std::to_string(o.result.status) + ":";
    for (const std::string &name : kFiles) {
        const auto file = o.entries.find(name);
        line += " " + name + (file != o.entries.end() && file->second == kNew ? " new" : " old");
        if (o.entries.count(name + ".bak")) line += "+bak";
    }
    return line;
}

// Checks everything a failed call may and may not leave.
void expect_whole(const Outcome &o) {
    const std::string asked = "Save (y/n)? y\n";
    std::set<std::string> allowed = {"chr.def"};
    std::string report;
    bool all_new = true;
    bool all_old = true;
    for (const std::string &name : kFiles) {
        allowed.insert(name);
        allowed.insert(name + ".bak");
        const auto file = o.entries.find(name);
        ASSERT_NE(file, o.entries.end()) << name << " is gone";
        EXPECT_TRUE(file->second == kOld || file->second == kNew) << name << " holds " << file->second;
        const bool saved = file->second == kNew;
        all_new = all_new && saved;
        all_old = all_old && !saved;
        report += name + (saved ? ": saved\n" : ": not saved\n");
        const auto backup = o.entries.find(name + ".bak");
        if (saved) {
            EXPECT_NE(backup, o.entries.end()) << name << " was saved without its backup";
        }
        if (backup != o.entries.end()) {
            EXPECT_EQ(backup->second, kOld) << name << ".bak";
        }
    }
    for (const auto &entry : o.entries) {
        // A save cut off after its first file keeps the copies not placed.
        const bool kept = is_copy(entry.first) && !all_new && !all_old;
        EXPECT_TRUE(allowed.count(entry.first) || kept) << entry.first << " was left behind";
    }
    EXPECT_EQ(o.result.signal, 0);
    if (o.result.status == 0) {
        EXPECT_TRUE(all_new);
        EXPECT_EQ(o.result.out, cli::console(asked + "Saved.\n\n"));
        return;
    }
    EXPECT_EQ(o.result.status, 1);
    // A failure before the first file is put in place changes none of them;
    // one later names the file it stopped at and each file, and the next run
    // finishes the save.
    const std::string failed = asked + "Error writing file\n";
    if (all_old && o.result.out == cli::console(failed)) return;
    if (all_old) {
        EXPECT_EQ(o.result.out, cli::console(failed + report));
        return;
    }
    std::string stopped;
    size_t placed = 0;
    for (const std::string &name : kFiles) {
        if (o.entries.at(name) == kNew) ++placed;
        else if (stopped.empty()) stopped = name;
    }
    EXPECT_EQ(o.result.out, cli::console(asked + "Can't write " + stopped + "\n" + report));
    EXPECT_EQ(o.next.signal, 0);
    EXPECT_EQ(o.next.status, 0);
    EXPECT_EQ(o.next.out, cli::console("A save was cut off: " + std::to_string(placed) + " of 3 files are in place, the other " +
                                       std::to_string(3 - placed) + " are not.\nFinish it (y/n)? y\n" +
                                       "The cut-off save is finished.\n\n"));
    for (const std::string &name : kFiles) {
        EXPECT_EQ(bytes_in(o.next_entries, name), kNew) << name << " after the next run";
        EXPECT_EQ(bytes_in(o.next_entries, name + ".bak"), kOld) << name << ".bak after the next run";
    }
    for (const auto &entry : o.next_entries) {
        EXPECT_TRUE(allowed.count(entry.first)) << entry.first << " was left behind by the next run";
    }
}

}  // namespace

TEST(Seam, EveryCallOfASaveFailsInTurn) {
    const bool windows = cli::on_windows();
    // A plain failure, and one that a fallback answers: a file system
    // without hard links (the backup is copied), a volume that cannot
    // replace (renames instead of ReplaceFileW).
    const std::vector<std::pair<int, const char *>> errors =
        windows ? std::vector<std::pair<int, const char *>>{{29, "ERROR_WRITE_FAULT"},
                                                            {1176, "ERROR_UNABLE_TO_MOVE_REPLACEMENT"}}
                : std::vector<std::pair<int, const char *>>{{5, "EIO"}, {1, "EPERM"}};
    const Outcome clean = save_failing("0", 0);
    expect_whole(clean);
    ASSERT_EQ(clean.result.status, 0);
    const std::vector<std::string> &calls = clean.calls;
    ASSERT_FALSE(calls.empty()) << "the program has no seam";
    bool fallback_reached = false;
    for (const auto &error : errors) {
        std::cout << "call | " << error.second << " | left\n";
        for (unsigned n = 1; n <= calls.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "call " << n << " (" << calls[n - 1] << ") fails with " << error.second);
            const Outcome o = save_failing(std::to_string(n), error.first);
            ASSERT_GE(o.calls.size(), n);
            EXPECT_EQ(o.calls[n - 1], calls[n - 1]) << "the calls of a run are not always the same";
            expect_whole(o);
            std::cout << n << " | " << calls[n - 1] << " | " << left(o) << "\n";
            // ReplaceFileW failed and the renames behind it put the file in place.
            if (calls[n - 1] == "replace" && o.result.status == 0 && o.calls.size() > n && o.calls[n] == "rename")
                fallback_reached = true;
            if (o.result.status != 0) continue;
            // A way around the failure was taken: each of its next calls
            // fails too, in turn.
            for (unsigned m = n + 1; m <= n + 4 && m <= o.calls.size(); ++m) {
                SCOPED_TRACE(testing::Message() << "and call " << m << " (" << o.calls[m - 1] << ")");
                const Outcome twice = save_failing(std::to_string(n) + "," + std::to_string(m), error.first);
                expect_whole(twice);
                std::cout << n << "," << m << " | " << calls[n - 1] << ", then " << o.calls[m - 1] << " | "
                          << left(twice) << "\n";
            }
        }
    }
    if (windows) {
        EXPECT_TRUE(fallback_reached) << "no failure of ReplaceFileW reached its fallback";
    }
}

TEST(Seam, EveryCallOfTheTableFailsInTurn) {
    const std::vector<std::string> args = {"-q", "-n", "-t", "moves.csv", "chr.def", "2"};
    const Outcome clean = save_failing("0", 0, args);
    ASSERT_EQ(clean.result.status, 0);
    EXPECT_EQ(clean.result.out, cli::console("Dry run: nothing saved.\n\n"));
    const auto table = clean.entries.find("moves.csv");
    ASSERT_NE(table, clean.entries.end());
    ASSERT_FALSE(clean.calls.empty()) << "the program has no seam";
    const int error = cli::on_windows() ? 29 : 5;  // ERROR_WRITE_FAULT, EIO
    for (unsigned n = 1; n <= clean.calls.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "call " << n << " (" << clean.calls[n - 1] << ") fails");
        const Outcome o = save_failing(std::to_string(n), error, args);
        EXPECT_EQ(o.result.signal, 0);
        std::map<std::string, std::string> expected = clean.entries;
        if (o.result.status == 0) {
            EXPECT_EQ(o.result.out, clean.result.out);
        } else {
            EXPECT_EQ(o.result.status, 1);
            EXPECT_EQ(o.result.out, cli::console("Can't write moves.csv\n"));
            expected.erase("moves.csv");
        }
        EXPECT_EQ(o.entries, expected);
    }
}

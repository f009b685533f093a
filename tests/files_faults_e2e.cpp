// End-to-end: faults around a run of the built hitscale, and inputs at the
// limits. Killed in the middle of a save, a write that fails, files it may
// not write, links and permission bits, too little memory, huge files, huge
// lines and random bytes: no crash, the messages and statuses of any failed
// run, and the file always either as it was or as saved in full.
#include "cli_harness.h"
#include "file_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

using cli::expect_run;

namespace {

constexpr size_t kMiB = 1 << 20;

// State sections of at least `size` bytes with CR LF line ends: HitDefs with
// damage, guard and fall damage, LifeAdds, a comment in a column, blank lines.
std::string states(size_t size) {
    std::string s;
    s.reserve(size + 512);
    uint32_t x = 20240601u;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return static_cast<int>((x >> 8) % n);
    };
    char block[512];
    for (int n = 0; s.size() < size; ++n) {
        const int length = std::snprintf(block, sizeof block,
                                         "[State %d, 1]\r\ntype = HitDef\r\ndamage = %d, %d      ; hit\r\n"
                                         "animtype = Light\r\nfall.damage = %d\r\n\r\n"
                                         "[State %d, 2]\r\ntype = LifeAdd\r\nvalue = -%d\r\n\r\n",
                                         n, 1 + next(200), next(60), next(100), n, 1 + next(90));
        s.append(block, static_cast<size_t>(length));
    }
    return s;
}

// Compares large byte strings without printing them whole.
testing::AssertionResult same_bytes(const std::string &got, const std::string &want) {
    if (got == want) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size() << " were expected, first "
                                       << "difference at " << at << ": "
                                       << testing::PrintToString(got.substr(at, 40)) << " for "
                                       << testing::PrintToString(want.substr(at, 40));
}


using cli::on_windows;

cli::Options in(const cli::TempDir &dir, const std::string &answer = "") {
    cli::Options options;
    options.cwd = dir.path();
    options.input = answer;
    return options;
}

// The bytes of `path` once hitscale -q -y has scaled them by `factor`.
std::string scaled_copy(const std::string &bytes, const std::string &factor) {
    cli::TempDir dir;
    cli::write_bytes(dir.file("chr.cns"), bytes);
    expect_run(cli::run({"-q", "-y", "chr.cns", factor}, in(dir)), 0, "Save (y/n)? y\nSaved.\n\n");
    return cli::read_bytes(dir.file("chr.cns"));
}

// ---- Killed while saving ----------------------------------------------------

bool leftover_name(const std::string &name) {
    return name.size() == 16 && name.rfind(".hs-", 0) == 0 && name.compare(12, 4, ".tmp") == 0;
}

// SIGQUIT would leave a core file in the folder.
void no_core_file(long) {
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

struct Interrupted {
    int runs = 0, during_save = 0, finished = 0, kept_old = 0, kept_new = 0, leftovers = 0, backups = 0;
};

// Runs hitscale -q -y on 30 MB of states `runs` times and ends each run with
// signals[k % size] at a random moment: every second run at any moment (or
// after it ended), the others while the save goes on (once a new name is in
// the folder, or the file itself touched, and within the time a save takes). Afterwards the file must be exactly the old or the new
// bytes, and the folder hold nothing but the file and, where `may_leave` is
// set, temporary files of the save. With `backup` the runs have -b: then a
// backup, which the new file never lacks, holds the old bytes.
void interrupt_runs(int runs, const std::vector<int> &signals, bool may_leave, Interrupted &seen,
                    bool backup = false) {
    const std::string old_bytes = states(30 * kMiB);
    const std::string new_bytes = scaled_copy(old_bytes, "1.5");
    ASSERT_NE(old_bytes.size(), new_bytes.size());

    cli::TempDir dir;
    const std::string path = dir.file("chr.cns");
    const std::string backup_path = dir.file("chr.cns.bak");
    const Args args = backup ? Args{"-q", "-y", "-b", "chr.cns", "1.5"} : Args{"-q", "-y", "chr.cns", "1.5"};
    struct stat written {};
    auto put_old = [&] {
        for (const std::string &name : dir.entries())
            if (name != "chr.cns") unlink(dir.file(name).c_str());
        cli::write_bytes(path, old_bytes);
        stat(path.c_str(), &written);
    };
    // The save has begun once the run holds a file open for writing in the
    // folder (a temporary file, named or not yet), or the folder or the file
    // has changed.
    auto writing_in_folder = [&](int pid) {
        if (pid <= 0) return false;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const std::string &fd : cli::folder_entries(fds)) {
            char target[4096];
            const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string link(target, static_cast<size_t>(n));
            if (link.compare(0, dir.path().size() + 1, dir.path() + "/") == 0 && link != path) return true;
        }
        return false;
    };
    auto saving = [&](int pid = 0) {
        struct stat now {};
        return writing_in_folder(pid) || dir.entries().size() > 1 || stat(path.c_str(), &now) != 0 ||
               now.st_ino != written.st_ino || now.st_size != written.st_size ||
               now.st_mtim.tv_nsec != written.st_mtim.tv_nsec || now.st_mtim.tv_sec != written.st_mtim.tv_sec;
    };

    // One whole run, watched: when its save begins and when it ends.
    put_old();
    const Clock::time_point start = Clock::now();
    Clock::duration save_begins{};
    {
        cli::Process p(args, in(dir));
        while (!p.done()) {
            if (save_begins == Clock::duration{} && saving(p.pid())) save_begins = Clock::now() - start;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        expect_run(p.wait(), 0, "Save (y/n)? y\nSaved.\n\n");
    }
    const Clock::duration whole = Clock::now() - start;
    ASSERT_GT(save_begins.count(), 0) << "the save was too quick to be seen";
    ASSERT_TRUE(same_bytes(cli::read_bytes(path), new_bytes));
    if (backup) {
        ASSERT_TRUE(same_bytes(cli::read_bytes(backup_path), old_bytes));
    }
    const Clock::duration save = whole - save_begins;

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int k = 0; k < runs; ++k) {
        const int sig = signals[static_cast<size_t>(k) % signals.size()];
        SCOPED_TRACE(testing::Message() << "run " << k << ", signal " << sig << ", seed " << seed);
        put_old();
        cli::Process p(args, in(dir), no_core_file);
        const Clock::time_point began = Clock::now();
        Clock::time_point moment;
        if (k % 2 == 0) {
            moment = began + std::chrono::duration_cast<Clock::duration>(
                                 whole * std::uniform_real_distribution<double>(0.0, 1.2)(random));
        } else {
            while (!p.done() && !saving(p.pid())) std::this_thread::sleep_for(std::chrono::microseconds(100));
            moment = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        save * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        }
        while (!p.done() && Clock::now() < moment) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!p.done() && saving(p.pid())) ++seen.during_save;
        p.kill(sig);
        const cli::Result r = p.wait();
        ++seen.runs;
        if (r.signal == 0) {
            expect_run(r, 0, "Save (y/n)? y\nSaved.\n\n");
            ++seen.finished;
        } else {
            EXPECT_EQ(r.signal, sig);
        }

        const std::string now = cli::read_bytes(path);
        const bool has_backup = access(backup_path.c_str(), F_OK) == 0;
        if (now == old_bytes) {
            ++seen.kept_old;
        } else {
            EXPECT_TRUE(same_bytes(now, new_bytes)) << "neither the old nor the new bytes";
            EXPECT_TRUE(has_backup || !backup) << "the new file without its backup";
            ++seen.kept_new;
        }
        if (has_backup) {
            EXPECT_TRUE(backup) << "a backup without -b";
            EXPECT_TRUE(same_bytes(cli::read_bytes(backup_path), old_bytes)) << "the backup is not the old file";
            ++seen.backups;
        }
        for (const std::string &name : dir.entries()) {
            if (name == "chr.cns" || (backup && name == "chr.cns.bak")) continue;
            EXPECT_TRUE(may_leave && leftover_name(name)) << name << " was left behind";
            ++seen.leftovers;
        }
    }
    using ms = std::chrono::milliseconds;
    std::printf("a whole run took %lld ms, its save %lld ms; %d runs ended by signal (seed %u): %d during the save, "
                "%d runs finished first; the file was old %d times and new %d times, with a backup %d times; %d "
                "temporary files were left behind\n",
                static_cast<long long>(std::chrono::duration_cast<ms>(whole).count()),
                static_cast<long long>(std::chrono::duration_cast<ms>(save).count()), seen.runs, seed,
                seen.during_save, seen.finished, seen.kept_old, seen.kept_new, seen.backups, seen.leftovers);
    testing::Test::RecordProperty("runs_ended_during_save", seen.during_save);
    testing::Test::RecordProperty("leftover_temporary_files", seen.leftovers);
}

#ifdef HITSCALE_SANITIZED
const int kRuns = 12;
#else
const int kRuns = 30;
#endif

// How many of `runs` must have been ended while the file was being saved for
// a test to have tried the save at all. Under the sanitizers a run is many
// times slower, its save window a small part of it, and on a busy machine it
// is often over before a kill lands: one is enough there.
int landed_enough(int runs) {
#ifdef HITSCALE_SANITIZED
    (void)runs;
    return 1;
#else
    return runs / 4;
#endif
}

// SIGKILL cannot be held off, so a save it interrupts cannot clean up after
// itself, but the target is still whole, old or new: the new content only
// ever replaces it by a rename.
TEST(SlowFaults, KilledAtAnyMomentTheFileIsTheOldOrTheNewOne) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    Interrupted seen;
    interrupt_runs(kRuns, {SIGKILL}, true, seen);
    EXPECT_GE(seen.during_save, landed_enough(seen.runs)) << "too few kills landed while the file was being saved";
    EXPECT_GE(seen.kept_old, 1);
}

// The signals that end a run politely wait until the save has renamed or
// removed its temporary file: old or new, and nothing left behind.
TEST(SlowFaults, EndedBySignalsWhileSavingNothingIsLeftBehind) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    Interrupted seen;
    interrupt_runs(kRuns / 2, {SIGTERM, SIGINT, SIGHUP, SIGQUIT}, false, seen);
    EXPECT_GE(seen.during_save, landed_enough(seen.runs)) << "too few signals landed while the file was being saved";
}

// With -b as well: the backup is made in the same step as the save, so a
// kill never leaves the new file without the old one as its backup, and the
// polite signals leave nothing behind.
TEST(SlowFaults, WithBackupKilledAtAnyMomentTheBackupIsTheOldFile) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    Interrupted seen;
    interrupt_runs(kRuns, {SIGKILL}, true, seen, true);
    EXPECT_GE(seen.during_save, landed_enough(seen.runs)) << "too few kills landed while the file was being saved";
}

TEST(SlowFaults, WithBackupEndedBySignalsWhileSavingNothingIsLeftBehind) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    Interrupted seen;
    interrupt_runs(kRuns / 2, {SIGTERM, SIGINT, SIGHUP, SIGQUIT}, false, seen, true);
    EXPECT_GE(seen.during_save, landed_enough(seen.runs)) << "too few signals landed while the file was being saved";
}

// The Windows program, killed (SIGKILL to its Wine process) at random moments
// of its save of 60 MB, once its temporary file is in the folder. Until it is
// complete the temporary file is marked to be deleted with its handle, so it
// goes with the process: a temporary file left behind holds the new bytes
// whole. The file is the old or the new bytes, or, killed inside Wine's
// ReplaceFileW (which moves the old file away and deletes it before it
// renames the new one), not there while the new bytes wait under the
// temporary name. Prints how many of the kills left a temporary file.
TEST(SlowWindowsFaults, KilledWhileSavingLeavesOnlyACompleteTemporaryFile) {
    if (!on_windows()) GTEST_SKIP() << "the save of the Windows program";
    const int kills = 40;
    const std::string old_bytes = states(60 * kMiB);
    const std::string new_bytes = scaled_copy(old_bytes, "1.5");
    cli::TempDir dir;
    const std::string path = dir.file("chr.cns");
    const Args args = {"-q", "-y", "chr.cns", "1.5"};
    auto temporary = [&] {
        for (const std::string &name : dir.entries())
            if (leftover_name(name)) return true;
        return false;
    };
    auto put_old = [&] {
        for (const std::string &name : dir.entries()) unlink(dir.file(name).c_str());
        cli::write_bytes(path, old_bytes);
    };
    // One whole run, watched: how long its temporary file is there.
    put_old();
    Clock::duration save{};
    {
        cli::Process p(args, in(dir));
        while (!p.done() && !temporary()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const Clock::time_point began = Clock::now();
        while (!p.done() && temporary()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        save = Clock::now() - began;
        expect_run(p.wait(), 0, "Save (y/n)? y\nSaved.\n\n");
    }
    ASSERT_GT(save.count(), 0) << "the save was too quick to be seen";
    ASSERT_TRUE(same_bytes(cli::read_bytes(path), new_bytes));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int landed = 0, attempts = 0, left_temporary = 0, left_partial = 0, left_no_file = 0;
    while (landed < kills && attempts++ < 3 * kills) {
        SCOPED_TRACE(testing::Message() << "run " << attempts << ", seed " << seed);
        put_old();
        cli::Process p(args, in(dir));
        while (!p.done() && !temporary()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const Clock::time_point moment =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               save * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        while (!p.done() && Clock::now() < moment) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const bool during = !p.done() && temporary();
        p.kill(SIGKILL);
        p.wait();
        // Wine's server closes the handles of a process that was killed a
        // moment after it is gone: a file to be deleted with its handle may
        // still be there for that moment.
        bool temporary_left = false, partial = false;
        for (const Clock::time_point settled = Clock::now() + std::chrono::seconds(3);;) {
            temporary_left = partial = false;
            for (const std::string &name : dir.entries()) {
                if (!leftover_name(name)) continue;
                temporary_left = true;
                partial = partial || cli::read_bytes(dir.file(name)) != new_bytes;
            }
            if (!partial || Clock::now() > settled) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string now = cli::read_bytes(path);
        const bool no_file = now == "<missing>";
        EXPECT_FALSE(partial) << "a temporary file that is not complete was left";
        EXPECT_TRUE(now == old_bytes || now == new_bytes || (no_file && temporary_left))
            << "neither the old nor the new bytes, nor the new bytes waiting: " << testing::PrintToString(dir.entries());
        if (!during) continue;
        ++landed;
        left_temporary += temporary_left;
        left_partial += partial;
        left_no_file += no_file;
    }
    std::printf("the save's temporary file was there for %lld ms; %d of %d kills landed while it was (seed %u): "
                "%d left a temporary file, %d of them one not complete; %d left no file in place of the target\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(save).count()), landed,
                attempts, seed, left_temporary, left_partial, left_no_file);
    testing::Test::RecordProperty("kills_leaving_a_temporary_file", left_temporary);
    EXPECT_EQ(landed, kills) << "too few kills landed during the save";
}

// ---- Write failures, access, links, permission bits -------------------------

// A file size limit below the new file's size makes a write fail part way:
// the message, status 1, the file as it was and no temporary file left.
TEST(Faults, WriteFailureLeavesTheFileAsItWasAndNothingBehind) {
    if (on_windows()) GTEST_SKIP() << "resource limits of a POSIX process";
    const std::string old_bytes = states(3 * kMiB);
    const std::string new_bytes = scaled_copy(old_bytes, "1.5");
    const long size = static_cast<long>(new_bytes.size());
    struct Row {
        long limit;
        int status;
        const char *out;
        const std::string &file;  // afterwards
    };
    const char failed[] = "Save (y/n)? y\nError writing file\n";
    const std::vector<Row> rows = {
        {0, 1, failed, old_bytes},
        {1, 1, failed, old_bytes},
        {4096, 1, failed, old_bytes},
        {static_cast<long>(kMiB), 1, failed, old_bytes},
        {size / 2, 1, failed, old_bytes},
        {size - 2, 1, failed, old_bytes},
        {size - 1, 1, failed, old_bytes},
        {size, 0, "Save (y/n)? y\nSaved.\n\n", new_bytes},  // room for exactly the new file
    };
    for (const bool backup : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.limit << (backup ? " with -b" : ""));
            cli::TempDir dir;
            cli::write_bytes(dir.file("chr.cns"), old_bytes);
            cli::Options options = in(dir, "y");
            options.file_size_limit = row.limit;
            expect_run(cli::run(backup ? Args{"-q", "-b", "chr.cns", "1.5"} : Args{"-q", "chr.cns", "1.5"}, options),
                       row.status, row.out);
            EXPECT_TRUE(same_bytes(cli::read_bytes(dir.file("chr.cns")), row.file));
            if (backup && row.status == 0) {
                EXPECT_EQ(dir.entries(), (Names{"chr.cns", "chr.cns.bak"}));
                EXPECT_TRUE(same_bytes(cli::read_bytes(dir.file("chr.cns.bak")), old_bytes));
            } else {
                EXPECT_EQ(dir.entries(), Names{"chr.cns"});
            }
        }
    }
}

const char kSmall[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 7 ; v\r\n";
const char kSmallDoubled[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 14; v\r\n";

// As a user who may not write there (root runs these as nobody): a folder
// that takes no new file, and a link to a file that is read-only.
TEST(Faults, NoWriteAccessIsRefusedAndChangesNothing) {
    if (on_windows()) GTEST_SKIP() << "file modes are POSIX";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        const char *what;
        const char *path;       // what the tool is given
        const char *file;       // the file behind it
        mode_t file_mode;
        mode_t folder_mode;     // of the file's folder
    };
    const std::vector<Row> rows = {
        {"writable file in a read-only folder", "real/chr.cns", "real/chr.cns", 0666, 0555},
        {"link to a read-only file", "link.cns", "real/chr.cns", 0444, 0777},
    };
    for (const bool backup : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << (backup ? " with -b" : ""));
            cli::TempDir dir;
            ASSERT_EQ(mkdir(dir.file("real").c_str(), 0777), 0);
            cli::write_bytes(dir.file(row.file), kSmall);
            ASSERT_EQ(symlink("real/chr.cns", dir.file("link.cns").c_str()), 0);
            ASSERT_EQ(chmod(dir.file(row.file).c_str(), row.file_mode), 0);
            ASSERT_EQ(chmod(dir.file("real").c_str(), row.folder_mode), 0);

            cli::Options options = in(dir, "y");
            options.as_nobody = true;
            expect_run(cli::run(backup ? Args{"-q", "-b", row.path, "2"} : Args{"-q", row.path, "2"}, options), 1,
                       "Save (y/n)? y\nError writing file\n");
            EXPECT_EQ(cli::read_bytes(dir.file(row.file)), kSmall);
            struct stat st;
            ASSERT_EQ(stat(dir.file(row.file).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.file_mode);
            EXPECT_EQ(dir.entries(), (Names{"link.cns", "real"}));
            chmod(dir.file("real").c_str(), 0777);
            EXPECT_EQ(cli::folder_entries(dir.file("real")), Names{"chr.cns"});
        }
    }
}

// In a folder such as /tmp (sticky: only a file's owner may replace it), a
// backup that belongs to another user is never touched: with -b the new
// backup takes the next number. Run as nobody, the file nobody's.
TEST(Faults, BackupOfAnotherUserStaysInAStickyFolder) {
    if (on_windows()) GTEST_SKIP() << "file modes are POSIX";
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Row {
        Args args;
        int status;
        const char *out;
        const char *file;  // afterwards
    };
    const std::vector<Row> rows = {
        {{"-q", "-b", "chr.cns", "2"}, 0, "Save (y/n)? y\nSaved.\n\n", kSmallDoubled},
        {{"-q", "chr.cns", "2"}, 0, "Save (y/n)? y\nSaved.\n\n", kSmallDoubled},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args[1]);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), kSmall);
        cli::write_bytes(dir.file("chr.cns.bak"), "older");
        ASSERT_EQ(chown(dir.file("chr.cns").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(dir.file("chr.cns.bak").c_str(), 0666), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        cli::Options options = in(dir, "y");
        options.as_nobody = true;
        expect_run(cli::run(row.args, options), row.status, row.out);
        EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), row.file);
        EXPECT_EQ(cli::read_bytes(dir.file("chr.cns.bak")), "older");
        if (row.args[1] == "-b") {
            EXPECT_EQ(cli::read_bytes(dir.file("chr.cns.bak2")), kSmall);
            EXPECT_EQ(dir.entries(), (Names{"chr.cns", "chr.cns.bak", "chr.cns.bak2"}));
        } else {
            EXPECT_EQ(dir.entries(), (Names{"chr.cns", "chr.cns.bak"}));
        }
    }
}

// A character whose second file cannot be put in place (it belongs to
// another user in a sticky folder, where only its owner may replace it,
// though anyone may write to it): the run says so before it asks, and
// changes no file.
TEST(Faults, CharacterFileThatCannotBeReplacedIsFoundBeforeThePrompt) {
    if (on_windows()) GTEST_SKIP() << "file modes are POSIX";
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the files to another user";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    cli::TempDir dir;
    cli::write_bytes(dir.file("chr.def"), "[Files]\ncns = a.cns\nst = b.cns\n");
    cli::write_bytes(dir.file("a.cns"), kSmall);
    cli::write_bytes(dir.file("b.cns"), kSmall);
    ASSERT_EQ(chown(dir.file("a.cns").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(dir.file("b.cns").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    cli::Options options = in(dir, "y");
    options.as_nobody = true;
    const cli::Result r = cli::run({"-q", "chr.def", "2"}, options);
    expect_run(r, 1, "Can't write b.cns\n");
    EXPECT_EQ(r.err, std::string("hitscale: b.cns: ") + std::strerror(EPERM) + "\n");
    EXPECT_EQ(cli::read_bytes(dir.file("a.cns")), kSmall);
    EXPECT_EQ(cli::read_bytes(dir.file("b.cns")), kSmall);
    EXPECT_EQ(dir.entries(), (Names{"a.cns", "b.cns", "chr.def"}));
}

// A save replaces the file behind a chain of links, relative or absolute,
// keeps the links as they were, and gives the new file the old one's bits.
TEST(Faults, LinksAreKeptAndPermissionBitsCarriedOver) {
    if (on_windows()) GTEST_SKIP() << "file modes and links are POSIX";
    struct Row {
        const char *path;  // the name given to the tool
        mode_t mode;
    };
    const std::vector<Row> rows = {
        {"real/chr.cns", 0600}, {"real/chr.cns", 0640}, {"real/chr.cns", 0755}, {"real/chr.cns", 0604},
        {"link.cns", 0664},     {"chain.cns", 0600},    {"absolute.cns", 0700},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.path << " " << std::oct << row.mode);
        cli::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
        cli::write_bytes(dir.file("real/chr.cns"), kSmall);
        ASSERT_EQ(chmod(dir.file("real/chr.cns").c_str(), row.mode), 0);
        ASSERT_EQ(symlink("real/chr.cns", dir.file("link.cns").c_str()), 0);
        ASSERT_EQ(symlink("link.cns", dir.file("chain.cns").c_str()), 0);
        ASSERT_EQ(symlink(dir.file("real/chr.cns").c_str(), dir.file("absolute.cns").c_str()), 0);

        expect_run(cli::run({"-q", row.path, "2"}, in(dir, "y")), 0, "Save (y/n)? y\nSaved.\n\n");
        EXPECT_EQ(cli::read_bytes(dir.file("real/chr.cns")), kSmallDoubled);
        struct stat st;
        ASSERT_EQ(lstat(dir.file("real/chr.cns").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        const std::vector<std::pair<std::string, std::string>> links = {
            {"link.cns", "real/chr.cns"}, {"chain.cns", "link.cns"}, {"absolute.cns", dir.file("real/chr.cns")}};
        for (const auto &link : links) {
            char target[4096];
            const ssize_t n = readlink(dir.file(link.first).c_str(), target, sizeof target);
            ASSERT_GT(n, 0) << link.first << " is no longer a link";
            EXPECT_EQ(std::string(target, static_cast<size_t>(n)), link.second);
        }
        EXPECT_EQ(dir.entries(), (Names{"absolute.cns", "chain.cns", "link.cns", "real"}));
        EXPECT_EQ(cli::folder_entries(dir.file("real")), Names{"chr.cns"});
    }
    // A link to nothing is a file that cannot be read.
    cli::TempDir dir;
    ASSERT_EQ(symlink("gone.cns", dir.file("dangling.cns").c_str()), 0);
    expect_run(cli::run({"-q", "dangling.cns", "2"}, in(dir, "y")), 1, "Can't read dangling.cns\n");
    EXPECT_EQ(dir.entries(), Names{"dangling.cns"});
}

// ---- Limits ----------------------------------------------------------------

void limit_address_space(long bytes) {
    const rlim_t limit = static_cast<rlim_t>(bytes);
    const struct rlimit both = {limit, limit};
    if (setrlimit(RLIMIT_AS, &both) != 0) _exit(124);
}

// 64 MiB of address space hold the program and a small file, but not a file
// of that size, nor the views of 40 MiB of short lines: "Can't read",
// status 1, no crash, the file unchanged.
TEST(Limits, MemoryTooSmallForTheFile) {
#ifdef HITSCALE_SANITIZED
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit that tests this";
#endif
    if (cli::launched()) GTEST_SKIP() << "a launcher needs address space of its own";
    const long limit = 64 * static_cast<long>(kMiB);
    struct Row {
        const char *what;
        std::string bytes;
        int status;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"small file", kSmall, 0, "Save (y/n)? y\nSaved.\n\n"},
        {"40 MiB of states", states(40 * kMiB), 1, "Can't read chr.cns\n"},
        {"64 MiB of states", states(64 * kMiB), 1, "Can't read chr.cns\n"},
        {"64 MiB of NUL bytes", std::string(64 * kMiB, '\0'), 1, "Can't read chr.cns\n"},
        {"40 MiB of line feeds", std::string(40 * kMiB, '\n'), 1, "Can't read chr.cns\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), row.bytes);
        cli::Process p({"-q", "-y", "chr.cns", "2"}, in(dir), limit_address_space, limit);
        expect_run(p.wait(), row.status, row.out);
        EXPECT_TRUE(same_bytes(cli::read_bytes(dir.file("chr.cns")), row.status ? row.bytes : kSmallDoubled));
        EXPECT_EQ(dir.entries(), Names{"chr.cns"});
    }
}

// Sizes of 2 GiB and more are refused at once, from the size alone; 4 GiB and
// 100 bytes would be 100 bytes in a 32-bit size.
TEST(Limits, FilesOfTwoGiBOrMoreAreRefusedQuickly) {
    const off_t gib = off_t{1} << 30;
    for (off_t size : {2 * gib, 2 * gib + 1, 3 * gib, 4 * gib + 100, 16 * gib}) {
        SCOPED_TRACE(size);
        cli::TempDir dir;
        const std::string path = dir.file("big.cns");
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0) << "no sparse files here";
        close(fd);
        const Clock::time_point start = Clock::now();
        expect_run(cli::run({"-y", "big.cns", "2"}, in(dir)), 1, "Can't read big.cns\n");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
        EXPECT_EQ(dir.entries(), Names{"big.cns"});
    }
}

// Lines of 10 MiB: a comment kept behind a rewritten value, a value too long
// to be a number, and a last line of carriage returns without a line feed.
TEST(Limits, TenMegabyteLines) {
    const std::string comment(10 * kMiB, 'c');
    const std::string digits(10 * kMiB, '9');
    std::string crs;
    for (size_t i = 0; i < 5 * kMiB; ++i) crs += "x\r";
    struct Row {
        const char *what;
        std::string bytes;
        std::string out;
        std::string saved;
    };
    const std::vector<Row> rows = {
        {"comment", "[State 1]\r\ntype = HitDef\r\ndamage = 30, 10 ;" + comment + "\r\nfall.damage = 7\r\n",
         "   3: [State 1] HitDef: damage (30,10) -> (60,20)\n   4: [State 1] HitDef: fall.damage (7) -> (14)\n",
         "[State 1]\r\ntype = HitDef\r\ndamage = 60, 20 ;" + comment + "\r\nfall.damage = 14\r\n"},
        {"value", "[State 2]\ntype = LifeAdd\nvalue = " + digits + "\n",
         "   3: [State 2] LifeAdd: value (" + digits + ") left unchanged: not a plain number\n",
         "[State 2]\r\ntype = LifeAdd\r\nvalue = " + digits + "\r\n"},
        {"carriage returns", "[State 3]\r\ntype = LifeAdd\r\nvalue = 1\r\n" + crs,
         "   3: [State 3] LifeAdd: value (1) -> (2)\n", "[State 3]\r\ntype = LifeAdd\r\nvalue = 2\r\n" + crs + "\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), row.bytes);
        const cli::Result r = cli::run({"-g", "chr.cns", "2"}, in(dir, "y"));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_bytes(r.out, cli::console(row.out + "Save (y/n)? y\nSaved.\n\n")));
        EXPECT_TRUE(same_bytes(cli::read_bytes(dir.file("chr.cns")), row.saved));
    }
}

// Random files with the bytes that matter to the loader (line ends, Ctrl-Z,
// NUL, ';', brackets) among random ones:
//  - without any '=' nothing is scaled, and the file is saved line for line
//    as the loading rules say;
//  - with '=' allowed, "n" leaves the file alone, and saving with factor 1
//    twice gives the same bytes the second time as the first.
TEST(SlowLimits, RandomFilesLoadAndSaveAsTheRulesSay) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    const std::vector<std::string> pieces = {"[State 1]", "[State 2, 3]", "]",      "[",           "type",
                                             " = ",       "=",            "HitDef", "LifeAdd",     "damage",
                                             "fall.damage", "value",      "30, 10", "-7",          "0x1E",
                                             ";",         " ",            "\t",     "\r\n",        "\n",
                                             "\r",        "\x1a",         std::string(1, '\0'), "\xEF\xBB\xBF", ","};
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    auto make = [&](size_t size, bool equals) {
        std::string s;
        while (s.size() < size) {
            std::string piece = random() % 3 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                                  : pieces[random() % pieces.size()];
            if (!equals) piece.erase(std::remove(piece.begin(), piece.end(), '='), piece.end());
            s += piece;
        }
        return s;
    };
    const int files = 40;
    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE(testing::Message() << "file " << i << ", seed " << seed);
        const size_t size = i == 0 ? 0 : i % 10 == 9 ? kMiB + random() % kMiB : random() % 65536;
        cli::TempDir dir;
        const std::string path = dir.file("chr.cns");

        const std::string plain = make(size, false);
        cli::write_bytes(path, plain);
        expect_run(cli::run({"-g", "chr.cns", "1.5"}, in(dir, "y")), 0, "Save (y/n)? y\nSaved.\n\n");
        EXPECT_TRUE(same_bytes(cli::read_bytes(path), model::saved(model::load(plain))));

        const std::string any = make(size, true);
        cli::write_bytes(path, any);
        cli::Result r = cli::run({"-g", "chr.cns", "1.5"}, in(dir, "n"));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        const std::string aborted = cli::console("Save (y/n)? n\nAborted.\n\n");
        EXPECT_TRUE(r.out.size() >= aborted.size() && r.out.compare(r.out.size() - aborted.size(), aborted.size(), aborted) == 0)
            << r.out;
        EXPECT_TRUE(same_bytes(cli::read_bytes(path), any));

        expect_run(cli::run({"-q", "-y", "chr.cns", "1"}, in(dir)), 0, "Save (y/n)? y\nSaved.\n\n");
        const std::string once = cli::read_bytes(path);
        expect_run(cli::run({"-q", "-y", "chr.cns", "1"}, in(dir)), 0, "Save (y/n)? y\nSaved.\n\n");
        EXPECT_TRUE(same_bytes(cli::read_bytes(path), once));
        EXPECT_EQ(dir.entries(), Names{"chr.cns"});
    }
}

}  // namespace

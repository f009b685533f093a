// End-to-end through the kill seam (hitscale_faulty, HITSCALE_KILL_AT): a
// game's save of several files cut off at each step of each phase, and the
// next run, which finishes it; the texts of a cut-off save, a locked
// journal, stale temporary copies, and the signals that wait for "Saved.".
// Every run keeps its journal in a folder of the test's own.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

const char kSelect[] = "[Characters]\r\n";
// A state file of the made-up characters; at 2, 100 becomes 200.
std::string state_file(int character, int file) {
    std::string text = "; character " + std::to_string(character) + ", file " + std::to_string(file) + "\r\n";
    for (int s = 0; s < 20; ++s)
        text += "[State 200, " + std::to_string(s) + "]\r\ntype = HitDef\r\ndamage = 100, 20\r\n";
    return text;
}
std::string state_file_new(int character, int file) {
    std::string text = state_file(character, file);
    std::string out;
    const std::string from = "damage = 100, 20", to = "damage = 200, 20";
    for (size_t at = 0;;) {
        const size_t found = text.find(from, at);
        if (found == std::string::npos) return out + text.substr(at);
        out += text.substr(at, found - at) + to;
        at = found + from.size();
    }
}

// A game of `characters` characters of two state files each, under `top`;
// the files before and after a save at 2.
struct Game {
    Files before, after;
};

Game make_game(const cli::TempDir &top, int characters) {
    Game game;
    std::string select = kSelect;
    mkdir(top.file("data").c_str(), 0755);
    mkdir(top.file("chars").c_str(), 0755);
    for (int c = 0; c < characters; ++c) {
        const std::string name = "c" + std::to_string(c);
        mkdir(top.file("chars/" + name).c_str(), 0755);
        select += name + "\r\n";
        const std::string def = "[Files]\r\ncns = a.cns\r\nst = b.st\r\n";
        game.before["chars/" + name + "/" + name + ".def"] = def;
        game.after["chars/" + name + "/" + name + ".def"] = def;
        for (int f = 0; f < 2; ++f) {
            const std::string path = "chars/" + name + (f == 0 ? "/a.cns" : "/b.st");
            game.before[path] = state_file(c, f);
            game.after[path] = state_file_new(c, f);
        }
    }
    game.before["data/select.def"] = game.after["data/select.def"] = select;
    for (const auto &file : game.before) cli::write_bytes(top.file(file.first), file.second);
    return game;
}

const std::vector<std::string> kArgs = {"-q", "-y", "data/select.def", "2"};

// The environment that keeps a run's journals in `state`/hitscale.
std::vector<std::pair<std::string, std::string>> journal_env(const cli::TempDir &state) {
    return cli::journal_environment(state.path());
}

// Whether the kill seam ended the run: SIGKILL, or on Windows the process
// ended at once with status 137.
bool was_killed(const cli::Result &r) { return r.signal == SIGKILL || (cli::on_windows() && r.status == 137); }

bool is_copy(const std::string &path) { return path.find("/.hs-") != std::string::npos; }

// What a run left of the game's state files: how many are new, how many
// old, and whether any is neither.
struct Left {
    size_t fresh = 0, old = 0, other = 0, copies = 0;
};

Left left_of(const Files &now, const Game &game) {
    Left left;
    for (const auto &file : now) {
        if (is_copy(file.first)) {
            ++left.copies;
            continue;
        }
        const auto before = game.before.find(file.first);
        if (before == game.before.end() || before->second == game.after.at(file.first)) continue;
        if (file.second == game.after.at(file.first))
            ++left.fresh;
        else if (file.second == before->second)
            ++left.old;
        else
            ++left.other;
    }
    return left;
}

// The journals in force in the journal folder (one under its temporary
// name, whose writing was cut off, never was).
size_t journals_in(const cli::TempDir &state) {
    size_t n = 0;
    for (const std::string &name : cli::folder_entries(state.file("hitscale")))
        n += name[0] != '.' && name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0 ? 1 : 0;
    return n;
}

std::string cut_off_line(size_t placed, size_t all) {
    return "A save was cut off: " + std::to_string(placed) + " of " + std::to_string(all) +
           " files are in place, the other " + std::to_string(all - placed) + " are not.\n";
}

// The run after one cut off: it finishes the save (a journal was left) or
// makes it (none was), and the game is then saved once, with no copy and no
// journal left.
void expect_next_run_converges(const cli::TempDir &top, const cli::TempDir &state, const Game &game,
                               const cli::Options &options) {
    const Left cut = left_of(cli::tree_files(top.path()), game);
    const bool journal = journals_in(state) > 0;
    const cli::Result next = cli::run(kArgs, options);
    const Files now = cli::tree_files(top.path());
    const Left after = left_of(now, game);
    EXPECT_EQ(next.signal, 0);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    const size_t files = cut.fresh + cut.old;
    if (journal) {
        EXPECT_EQ(next.out, cli::console(cut_off_line(cut.fresh, files) + "Finish it (y/n)? y\n" +
                                         "The cut-off save is finished.\n\n"));
    } else {
        std::string stale =
            cut.copies ? "Stale temporary copies: " + std::to_string(cut.copies) + "\n" : std::string();
        // Wine removes the copies of a program ended at once (marked to be
        // deleted on close) when its server gets to it, which may be after
        // the run was seen to end: the next run may find none, or some.
        if (cli::on_windows()) {
            const std::string told = "Stale temporary copies: ";
            const size_t at = next.out.find(told);
            stale.clear();
            if (at != std::string::npos) {
                const size_t found = std::stoul(next.out.substr(at + told.size()));
                EXPECT_LE(found, cut.copies);
                stale = told + std::to_string(found) + "\n";
            }
        }
        EXPECT_EQ(next.out, cli::console(stale + "Save (y/n)? y\nSaved.\n\n"));
    }
    EXPECT_EQ(after.fresh, files);
    EXPECT_EQ(after.old + after.other + after.copies, 0u);
    EXPECT_EQ(journals_in(state), 0u);
}

// Saves the game in `top` killed at the step `kill_at`; true when the run
// was killed. `options` are then those of the game's next run.
bool cut_off(const cli::TempDir &top, const cli::TempDir &state, const char *kill_at, cli::Options &options) {
    options = cli::Options();
    options.cwd = top.path();
    options.environment = journal_env(state);
    options.environment.push_back({"HITSCALE_KILL_AT", kill_at});
    const bool killed = was_killed(cli::run(kArgs, options));
    options.environment.pop_back();
    return killed;
}

}  // namespace

TEST(Journal, KilledAtEveryStepOfEachPhaseTheNextRunConverges) {
    for (const char *phase : {"copies", "journal", "renames", "saved", "unjournal"}) {
        // The copies are made on the worker threads; under Wine a program that
        // ends itself there (TerminateProcess) was once seen left waiting
        // forever: after a minute the test ends it as a kill would.
        const bool may_hang = cli::on_windows() && std::string(phase) == "copies";
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "killed at " << phase << " step " << n);
            // A game of 6 files has far fewer steps in any phase.
            ASSERT_LE(n, 64) << "the phase never ends";
            cli::TempDir top, state;
            const Game game = make_game(top, 3);
            cli::Options options;
            options.cwd = top.path();
            options.environment = journal_env(state);
            options.environment.push_back({"HITSCALE_KILL_AT", std::string(phase) + ":" + std::to_string(n)});
            cli::Result cut;
            if (may_hang) {
                cli::Process run(kArgs, options);
                for (int i = 0; i < 6000 && !run.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                run.kill(SIGKILL);
                cut = run.wait();
            } else {
                cut = cli::run(kArgs, options);
            }
            if (!was_killed(cut)) {
                // Past the last step of the phase: the run saved the game.
                EXPECT_EQ(cut.status, 0);
                EXPECT_EQ(cut.out, cli::console("Save (y/n)? y\nSaved.\n\n"));
                EXPECT_GT(n, 1) << "the phase has no step";
                break;
            }
            const Left left = left_of(cli::tree_files(top.path()), game);
            EXPECT_EQ(left.other, 0u);
            EXPECT_EQ(left.fresh + left.old, 6u);
            options.environment.pop_back();
            if (cut.out.find("Saved.") != std::string::npos) {
                // The user was told: nothing to run again. A later run finds
                // the journal, if any is left, with every file in place.
                EXPECT_EQ(left.fresh, 6u);
                if (journals_in(state) > 0) expect_next_run_converges(top, state, game, options);
                continue;
            }
            expect_next_run_converges(top, state, game, options);
        }
    }
}

TEST(Journal, KilledWhileFinishingTheRunAfterFinishesIt) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "finishing killed at step " << n);
        cli::TempDir top, state;
        const Game game = make_game(top, 3);
        cli::Options options;
        options.cwd = top.path();
        options.environment = journal_env(state);
        options.environment.push_back({"HITSCALE_KILL_AT", "renames:2"});
        ASSERT_TRUE(was_killed(cli::run(kArgs, options)));
        options.environment.back().second = "finishing:" + std::to_string(n);
        const cli::Result finishing = cli::run(kArgs, options);
        if (!was_killed(finishing)) {
            EXPECT_EQ(n, 6) << "the finishing has a step for each of the 5 files not in place";
            EXPECT_EQ(finishing.status, 0);
            break;
        }
        EXPECT_EQ(left_of(cli::tree_files(top.path()), game).other, 0u);
        options.environment.pop_back();
        expect_next_run_converges(top, state, game, options);
    }
}

TEST(Journal, ACutOffSaveIsToldAskedAndRefused) {
    cli::TempDir top, state;
    const Game game = make_game(top, 3);
    cli::Options options;
    ASSERT_TRUE(cut_off(top, state, "renames:3", options));
    const Files cut = cli::tree_files(top.path());
    const std::string told = cut_off_line(2, 6);

    // -n tells and reads nothing more; n leaves it; either changes nothing.
    cli::expect_run(cli::run({"-q", "-n", "data/select.def", "2"}, options), 1, told);
    options.input = "n";
    cli::expect_run(cli::run({"-q", "data/select.def", "2"}, options), 1, told + "Finish it (y/n)? n\nAborted.\n\n");
    EXPECT_EQ(cli::tree_files(top.path()), cut);

    // A journal that a live run holds is that run's: flock, or for the
    // Windows program a lock of the byte LockFileEx takes (Wine's server
    // sets its locks as the system's record locks).
    {
        const std::vector<std::string> journals = cli::folder_entries(state.file("hitscale"));
        ASSERT_EQ(journals.size(), 1u);
        ASSERT_EQ(journals_in(state), 1u);
        const int fd = open(state.file("hitscale/" + journals[0]).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        if (cli::on_windows()) {
            struct flock byte = {};
            byte.l_type = F_WRLCK;
            byte.l_whence = SEEK_SET;
            byte.l_start = static_cast<off_t>(0x7fffffffLL << 32);
            byte.l_len = 1;
            ASSERT_EQ(fcntl(fd, F_SETLK, &byte), 0);
        } else {
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        cli::expect_run(cli::run(kArgs, options), 1, "Error: another save of these files is running\n");
        close(fd);
        EXPECT_EQ(cli::tree_files(top.path()), cut);
    }

    // Another command finishes the save and does nothing more.
    cli::expect_run(cli::run({"-q", "-y", "data/select.def", "3"}, options), 1,
                    told + "Finish it (y/n)? y\nThe cut-off save is finished.\n"
                           "nothing more was done; run again to do what you asked\n\n");
    const Left left = left_of(cli::tree_files(top.path()), game);
    EXPECT_EQ(left.fresh, 6u);
    EXPECT_EQ(left.copies, 0u);
    EXPECT_EQ(journals_in(state), 0u);
}

TEST(Journal, StaleCopiesAreToldAndRemovedAtTheSave) {
    cli::TempDir top, state;
    const Game game = make_game(top, 2);
    for (const char *name : {"chars/c0/.hs-abcd1234.tmp", "chars/c1/.hs-00000000.tmp", "chars/c1/.hs-short.tmp"})
        cli::write_bytes(top.file(name), "left by a run that was killed");
    cli::Options options;
    options.cwd = top.path();
    options.environment = journal_env(state);
    const Files before = cli::tree_files(top.path());
    cli::expect_run(cli::run({"-q", "-n", "data/select.def", "2"}, options), 0,
                    "Stale temporary copies: 2\nDry run: nothing saved.\n\n");
    EXPECT_EQ(cli::tree_files(top.path()), before);
    cli::expect_run(cli::run(kArgs, options), 0, "Stale temporary copies: 2\nSave (y/n)? y\nSaved.\n\n");
    const Files after = cli::tree_files(top.path());
    EXPECT_EQ(after.count("chars/c0/.hs-abcd1234.tmp") + after.count("chars/c1/.hs-00000000.tmp"), 0u);
    EXPECT_EQ(after.count("chars/c1/.hs-short.tmp"), 1u) << "not a name this tool gives";
    EXPECT_EQ(left_of(after, game).fresh, 4u);
}

// A signal that comes during the save waits for it: the result is written
// and flushed to a file, the journal removed, and only then does the run end
// by the signal. On Windows the signals are a Ctrl-C and a Ctrl-Break, as
// the console's handler gets them, and the run ends with the status Windows
// gives them, STATUS_CONTROL_C_EXIT (0xC000013A; Wine passes on its low byte).
TEST(Journal, ASignalDuringTheSaveWaitsForSavedInTheLog) {
    const int kBreak = 21;
    const std::vector<std::pair<std::string, int>> cases =
        cli::on_windows()
            ? std::vector<std::pair<std::string, int>>{{"copies:2", SIGINT}, {"journal:1", kBreak},
                                                       {"renames:1", SIGINT}, {"renames:4", kBreak},
                                                       {"saved:1", SIGINT}, {"renames:6", SIGINT}}
            : std::vector<std::pair<std::string, int>>{{"copies:2", SIGINT}, {"journal:1", SIGTERM},
                                                       {"renames:1", SIGINT}, {"renames:4", SIGHUP},
                                                       {"saved:1", SIGQUIT}, {"renames:6", SIGTERM}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.second << " at " << c.first);
        cli::TempDir top, state, logs;
        const Game game = make_game(top, 3);
        cli::Options options;
        options.cwd = top.path();
        options.out = cli::Options::Out::file;
        options.out_path = logs.file("log");
        cli::write_bytes(options.out_path, "");
        options.environment = journal_env(state);
        options.environment.push_back({"HITSCALE_KILL_AT", c.first + ":" + std::to_string(c.second)});
        const cli::Result r = cli::run(kArgs, options);
        if (cli::on_windows())
            EXPECT_EQ(r.status, 0x3A);
        else
            EXPECT_EQ(r.signal, c.second);
        EXPECT_EQ(cli::read_bytes(logs.file("log")), cli::console("Save (y/n)? y\nSaved.\n\n"));
        const Left left = left_of(cli::tree_files(top.path()), game);
        EXPECT_EQ(left.fresh, 6u);
        EXPECT_EQ(left.copies, 0u);
        EXPECT_EQ(journals_in(state), 0u);
    }
}

// Saves of a larger game killed at random moments: every file is old or
// new, and the next run (when the log has no "Saved.") converges with
// nothing scaled twice and no copy left.
TEST(Journal, RandomKillsDuringASaveConverge) {
    // Under Wine a kill reaches the Unix process, and the Windows program was
    // seen to go on making copies after it.
    if (cli::launched()) GTEST_SKIP() << "the moments of a save under a launcher are not its own";
    std::mt19937 random(20270103);
    int mixed = 0, finished = 0;
    // How long a whole save takes from the answer on: the kills are spread over it.
    auto save_time = [] {
        cli::TempDir top, state;
        make_game(top, 60);
        cli::Options options;
        options.cwd = top.path();
        options.answer_later = true;
        options.environment = journal_env(state);
        cli::Process run({"-q", "data/select.def", "2"}, options);
        EXPECT_TRUE(run.shows_at_end("Save (y/n)? "));
        const auto start = std::chrono::steady_clock::now();
        run.answer("y");
        EXPECT_EQ(run.wait().status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const long long whole = save_time();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        cli::TempDir top, state;
        const Game game = make_game(top, 60);
        cli::Options options;
        options.cwd = top.path();
        options.answer_later = true;
        options.environment = journal_env(state);
        cli::Process run({"-q", "data/select.def", "2"}, options);
        ASSERT_TRUE(run.shows_at_end("Save (y/n)? "));
        run.answer("y");
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, whole)(random)));
        run.kill(SIGKILL);
        const cli::Result cut = run.wait();
        const Left left = left_of(cli::tree_files(top.path()), game);
        EXPECT_EQ(left.other, 0u);
        if (left.fresh > 0 && left.old > 0) ++mixed;
        if (cut.out.find("Saved.") != std::string::npos) continue;
        if (journals_in(state) > 0) ++finished;
        cli::Options next;
        next.cwd = top.path();
        next.environment = options.environment;
        expect_next_run_converges(top, state, game, next);
    }
    std::cout << "a save takes " << whole << " us; of 30 kills, " << mixed << " left a mix, the next run finished "
              << finished << "\n";
}

// A character's folder, or chars/ itself, moved out of the game and a link
// to it put in its place while the prompt waits (the same files, now outside
// the game): every file is "changed since it was read" and nothing is
// written.
TEST(Journal, AFolderSwappedForALinkOutOfTheGameSavesNothing) {
    for (const std::string swapped : {"chars/c1", "chars"}) {
        SCOPED_TRACE(swapped);
        cli::TempDir top, state, elsewhere;
        make_game(top, 3);
        const Files before = cli::tree_files(top.file(swapped));
        const std::string moved = elsewhere.file("moved");
        cli::Options options;
        options.cwd = top.path();
        options.answer_later = true;
        options.environment = journal_env(state);
        cli::Process run({"-q", "data/select.def", "2"}, options);
        ASSERT_TRUE(run.shows_at_end("Save (y/n)? "));
        ASSERT_EQ(rename(top.file(swapped).c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(moved.c_str(), top.file(swapped).c_str()), 0);
        run.answer("y");
        const cli::Result r = run.wait();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Can't write "), std::string::npos);
        EXPECT_NE(r.err.find(cli::console(": changed since it was read\n")), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Saved."), std::string::npos);
        EXPECT_EQ(cli::tree_files(moved), before) << "written outside the game";
    }
}

// Another program's edit of a file not yet in place when the save was cut
// off: the next run finishes the others, leaves that one alone and keeps
// the journal, so that no later run scales the saved files twice; once the
// file has its old bytes back, the run after finishes the save.
TEST(Journal, AFileEditedSinceTheCutOffIsLeftAloneAndTheJournalStays) {
    cli::TempDir top, state;
    const Game game = make_game(top, 3);
    cli::Options options;
    ASSERT_TRUE(cut_off(top, state, "renames:3", options));
    const std::string edited = "chars/c2/a.cns";
    cli::write_bytes(top.file(edited), game.before.at(edited) + "; edited\r\n");
    char *real = realpath(top.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string game_path = real;
    free(real);
    const std::vector<std::string> journals = cli::folder_entries(state.file("hitscale"));
    ASSERT_EQ(journals.size(), 1u);
    // Each file is told by its real path; on Windows in long form.
    auto shown = [](const std::string &path) { return cli::on_windows() ? "\\\\?\\" + cli::program_path(path) : path; };
    const std::string journal_path = cli::on_windows() ? cli::program_path(state.path() + "/hitscale") + "\\" + journals[0]
                                                       : state.path() + "/hitscale/" + journals[0];
    std::string listed;
    for (const char *name : {"chars/c0/a.cns", "chars/c0/b.st", "chars/c1/a.cns", "chars/c1/b.st", "chars/c2/a.cns",
                             "chars/c2/b.st"})
        listed += shown(game_path + "/" + name) +
                  (name == edited ? ": not saved (changed since the save was cut off)\n" : ": saved\n");
    cli::expect_run(cli::run(kArgs, options), 1,
                    cut_off_line(2, 6) + "Finish it (y/n)? y\n" + listed +
                        "The cut-off save is not finished; its journal stays: " + journal_path + "\n\n");
    Files now = cli::tree_files(top.path());
    EXPECT_EQ(now.at(edited), game.before.at(edited) + "; edited\r\n");
    EXPECT_EQ(left_of(now, game).fresh, 5u);
    EXPECT_EQ(journals_in(state), 1u);

    cli::write_bytes(top.file(edited), game.before.at(edited));
    cli::expect_run(cli::run(kArgs, options), 0,
                    cut_off_line(5, 6) + "Finish it (y/n)? y\nThe cut-off save is finished.\n\n");
    now = cli::tree_files(top.path());
    EXPECT_EQ(left_of(now, game).fresh, 6u);
    EXPECT_EQ(left_of(now, game).copies, 0u);
    EXPECT_EQ(journals_in(state), 0u);
}

// The finishing checks as the save does: a character's folder moved out of
// the game and a link put in its place since the cut-off keeps its files.
TEST(Journal, TheFinishingLeavesAFolderSwappedForALinkAlone) {
    cli::TempDir top, state, elsewhere;
    const Game game = make_game(top, 3);
    cli::Options options;
    ASSERT_TRUE(cut_off(top, state, "renames:2", options));
    const std::string moved = elsewhere.file("moved");
    const Files before = cli::tree_files(top.file("chars/c2"));
    ASSERT_EQ(rename(top.file("chars/c2").c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), top.file("chars/c2").c_str()), 0);
    const cli::Result r = cli::run(kArgs, options);
    EXPECT_EQ(r.status, 1);
    // The files are told by their paths, on Windows with '\\' between folders.
    auto line = [](std::string text) {
        if (cli::on_windows()) std::replace(text.begin(), text.end(), '/', '\\');
        return cli::console(text);
    };
    EXPECT_NE(r.out.find(line("/chars/c2/a.cns: not saved (changed since it was read)\n")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(line("/chars/c1/b.st: saved\n")), std::string::npos) << r.out;
    EXPECT_EQ(cli::tree_files(moved), before) << "written outside the game";
    EXPECT_EQ(journals_in(state), 1u);
}

// The same swap in the last instant before a rename: the run is stopped
// there (HITSCALE_KILL_AT=renames:N with SIGSTOP), the folder moved out of
// the game and a link put in its place, and the run let go on. The folder is
// opened again by its real path, following no link, just before each rename
// and must be the folder the save's handle holds: "changed since it was
// read", status 1, and nothing written outside the game. (Windows keeps
// other programs from moving a folder it holds; Wine cannot keep this test's
// own calls from it, so there the check again just before the rename is
// what is tried.)
TEST(Journal, AFolderSwappedJustBeforeTheRenameSavesNothingOutside) {
    struct Case {
        std::string swapped;
        int rename;           // the step of the renames the run is stopped at
        size_t saved_before;  // files in place before it
    };
    for (const Case &c : {Case{"chars/c0", 1, 0}, Case{"chars", 1, 0}, Case{"chars/c1", 3, 2}}) {
        SCOPED_TRACE(c.swapped + " at rename " + std::to_string(c.rename));
        cli::TempDir top, state, elsewhere;
        const Game game = make_game(top, 3);
        const Files before = cli::tree_files(top.file(c.swapped));
        const std::string moved = elsewhere.file("moved");
        cli::Options options;
        options.cwd = top.path();
        // The Windows program marks its stop with a file, which it waits to see go.
        const std::string mark = state.file("stopped");
        options.environment = journal_env(state);
        options.environment.push_back({"HITSCALE_KILL_AT", "renames:" + std::to_string(c.rename) + ":" + std::to_string(SIGSTOP)});
        options.environment.push_back({"HITSCALE_SEAM_STOPPED", cli::program_path(mark)});
        cli::Process run(kArgs, options);
        // Stopped: the third field of /proc/PID/stat is T.
        bool stopped = false;
        for (int i = 0; i < 4000 && !stopped && !run.done(); ++i) {
            if (cli::on_windows()) {
                stopped = access(mark.c_str(), F_OK) == 0;
            } else {
                const std::string stat = cli::read_bytes("/proc/" + std::to_string(run.pid()) + "/stat");
                const size_t paren = stat.rfind(')');
                stopped = paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'T';
            }
            if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(stopped) << "the run never reached the rename";
        ASSERT_EQ(rename(top.file(c.swapped).c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(moved.c_str(), top.file(c.swapped).c_str()), 0);
        if (cli::on_windows())
            ASSERT_EQ(remove(mark.c_str()), 0);
        else
            ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
        const cli::Result r = run.wait();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(cli::console(": changed since it was read\n")), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Saved."), std::string::npos) << r.out;
        Files outside = cli::tree_files(moved);
        if (c.saved_before == 0) {
            EXPECT_EQ(outside, before) << "written outside the game";
        } else {
            // The copies of the files not placed stay for the journal.
            for (auto it = outside.begin(); it != outside.end();) it = is_copy("/" + it->first) ? outside.erase(it) : ++it;
            EXPECT_EQ(outside, before) << "written outside the game";
            EXPECT_EQ(left_of(cli::tree_files(top.path()), game).fresh, c.saved_before);
            EXPECT_EQ(journals_in(state), 1u);
        }
    }
}

// A file not yet in place that is missing while its copy is whole (as
// Wine's ReplaceFileW, which moves the old file aside before it renames the
// new one, can leave it) is put in place by the finishing.
TEST(Journal, AMissingFileWithItsCopyWholeIsFinished) {
    cli::TempDir top, state;
    const Game game = make_game(top, 3);
    cli::Options options;
    ASSERT_TRUE(cut_off(top, state, "renames:2", options));
    ASSERT_EQ(remove(top.file("chars/c2/b.st").c_str()), 0);
    cli::expect_run(cli::run(kArgs, options), 0,
                    cut_off_line(1, 6) + "Finish it (y/n)? y\nThe cut-off save is finished.\n\n");
    const Files now = cli::tree_files(top.path());
    EXPECT_EQ(now.at("chars/c2/b.st"), game.after.at("chars/c2/b.st"));
    const Left left = left_of(now, game);
    EXPECT_EQ(left.fresh, 6u);
    EXPECT_EQ(left.copies, 0u);
    EXPECT_EQ(journals_in(state), 0u);
}

// A game of more files than the run may hold descriptors open: the save's
// folders are not all held open while its copies wait, every file is saved.
TEST(Journal, AGameOfMoreFilesThanDescriptorsIsSaved) {
    if (cli::on_windows()) GTEST_SKIP() << "a POSIX descriptor limit";
    cli::TempDir top, state;
    const Game game = make_game(top, 150);
    cli::Options options;
    options.cwd = top.path();
    options.environment = journal_env(state);
    auto few_descriptors = [](long most) {
        const struct rlimit limit = {static_cast<rlim_t>(most), static_cast<rlim_t>(most)};
        setrlimit(RLIMIT_NOFILE, &limit);
    };
    cli::Process run(kArgs, options, few_descriptors, 64);
    const cli::Result r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cli::console("Save (y/n)? y\nSaved.\n\n"));
    const Left left = left_of(cli::tree_files(top.path()), game);
    EXPECT_EQ(left.fresh, 300u);
    EXPECT_EQ(left.copies, 0u);
}

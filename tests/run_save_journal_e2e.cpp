// End-to-end through the kill seam (hitscale_faulty, HITSCALE_KILL_AT): a
// game's save of several files cut off at each step of each phase, and the
// next run, which finishes it; the texts of a cut-off save, a locked
// journal, stale temporary copies, and the signals that wait for "Saved.".
// Every run keeps its journal in a folder of the test's own.
#include "cli_harness.h"

#include <gtest/gtest.h>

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
        const std::string stale =
            cut.copies ? "Stale temporary copies: " + std::to_string(cut.copies) + "\n" : std::string();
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
    options.environment = {{"XDG_STATE_HOME", state.path()}, {"HITSCALE_KILL_AT", kill_at}};
    const bool killed = cli::run(kArgs, options).signal == SIGKILL;
    options.environment.pop_back();
    return killed;
}

}  // namespace

TEST(Journal, KilledAtEveryStepOfEachPhaseTheNextRunConverges) {
    for (const char *phase : {"copies", "journal", "renames", "saved", "unjournal"}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "killed at " << phase << " step " << n);
            cli::TempDir top, state;
            const Game game = make_game(top, 3);
            cli::Options options;
            options.cwd = top.path();
            options.environment = {{"XDG_STATE_HOME", state.path()}};
            options.environment.push_back({"HITSCALE_KILL_AT", std::string(phase) + ":" + std::to_string(n)});
            const cli::Result cut = cli::run(kArgs, options);
            if (cut.signal == 0) {
                // Past the last step of the phase: the run saved the game.
                EXPECT_EQ(cut.status, 0);
                EXPECT_EQ(cut.out, cli::console("Save (y/n)? y\nSaved.\n\n"));
                EXPECT_GT(n, 1) << "the phase has no step";
                break;
            }
            ASSERT_EQ(cut.signal, SIGKILL);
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
        options.environment = {{"XDG_STATE_HOME", state.path()}, {"HITSCALE_KILL_AT", "renames:2"}};
        ASSERT_EQ(cli::run(kArgs, options).signal, SIGKILL);
        options.environment.back().second = "finishing:" + std::to_string(n);
        const cli::Result finishing = cli::run(kArgs, options);
        if (finishing.signal == 0) {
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

    // A journal that a live run holds is that run's.
    {
        const std::vector<std::string> journals = cli::folder_entries(state.file("hitscale"));
        ASSERT_EQ(journals.size(), 1u);
        ASSERT_EQ(journals_in(state), 1u);
        const int fd = open(state.file("hitscale/" + journals[0]).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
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
    options.environment = {{"XDG_STATE_HOME", state.path()}};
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
// by the signal.
TEST(Journal, ASignalDuringTheSaveWaitsForSavedInTheLog) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"copies:2", SIGINT}, {"journal:1", SIGTERM}, {"renames:1", SIGINT}, {"renames:4", SIGHUP},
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
        options.environment = {{"XDG_STATE_HOME", state.path()},
                               {"HITSCALE_KILL_AT", c.first + ":" + std::to_string(c.second)}};
        const cli::Result r = cli::run(kArgs, options);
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
        options.environment = {{"XDG_STATE_HOME", state.path()}};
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
        options.environment = {{"XDG_STATE_HOME", state.path()}};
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
        options.environment = {{"XDG_STATE_HOME", state.path()}};
        cli::Process run({"-q", "data/select.def", "2"}, options);
        ASSERT_TRUE(run.shows_at_end("Save (y/n)? "));
        ASSERT_EQ(rename(top.file(swapped).c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(moved.c_str(), top.file(swapped).c_str()), 0);
        run.answer("y");
        const cli::Result r = run.wait();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Can't write "), std::string::npos);
        EXPECT_NE(r.err.find(": changed since it was read\n"), std::string::npos);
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
    std::string listed;
    for (const char *name : {"chars/c0/a.cns", "chars/c0/b.st", "chars/c1/a.cns", "chars/c1/b.st", "chars/c2/a.cns",
                             "chars/c2/b.st"})
        listed += game_path + "/" + name +
                  (name == edited ? ": not saved (changed since the save was cut off)\n" : ": saved\n");
    cli::expect_run(cli::run(kArgs, options), 1,
                    cut_off_line(2, 6) + "Finish it (y/n)? y\n" + listed +
                        "The cut-off save is not finished; its journal stays: " + state.path() + "/hitscale/" +
                        journals[0] + "\n\n");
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
    EXPECT_NE(r.out.find("/chars/c2/a.cns: not saved (changed since it was read)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/chars/c1/b.st: saved\n"), std::string::npos) << r.out;
    EXPECT_EQ(cli::tree_files(moved), before) << "written outside the game";
    EXPECT_EQ(journals_in(state), 1u);
}

// End-to-end: several targets in one run, each with its factor, a game's
// roster (select.def), one report and one answer for all of it.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

using cli::expect_run;

namespace {

// A made-up game. kfm names a file in other letter case and the game's shared
// file, which is not in its folder; Ryu's folder is listed in other letter
// case; ghost is not there; outside lies beside chars/.
const char kKfmDef[] = "[Files]\r\ncns = kfm.cns\r\nst = states\\Normal.st\r\nstcommon = common1.cns\r\n";
const char kKfmCns[] = "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 30, 10\r\n";
const char kKfmNormal[] = "[State 210, 1]\r\ntype = HitDef\r\ndamage = 50\r\n";
const char kRyuDef[] = "[Files]\ncns = ryu.cns\n";
const char kRyuCns[] = "[State 1]\ntype = LifeAdd\nvalue = -20\n";
const char kSelect[] =
    "; the game's characters\r\n"
    "[Characters]\r\n"
    "kfm, stages/kfm.def\r\n"
    "RYU\\Ryu.def   ; in other letter case\r\n"
    "randomselect\r\n"
    "ghost\r\n"
    "../outside\r\n"
    "kfm, order = 2\r\n"
    "\r\n"
    "[ExtraStages]\r\n"
    "stages/x.def\r\n";

// What -g at 2 makes of the game's files.
const char kKfmCns2[] = "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 60, 20\r\n";
const char kKfmNormal2[] = "[State 210, 1]\r\ntype = HitDef\r\ndamage = 100\r\n";
const char kRyuCns2[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -40\r\n";

// The game with its roster at `roster` ("data/select.def" or "select.def").
Files game(const std::string &roster) {
    return {{"game/" + roster, kSelect},
            {"game/chars/kfm/kfm.def", kKfmDef},
            {"game/chars/kfm/kfm.cns", kKfmCns},
            {"game/chars/kfm/States/Normal.st", kKfmNormal},
            {"game/chars/Ryu/ryu.def", kRyuDef},
            {"game/chars/Ryu/ryu.cns", kRyuCns},
            {"game/outside/outside.def", kRyuDef},
            {"game/outside/ryu.cns", kRyuCns}};
}

// `files` with the bytes of `changes` where it names them.
Files with(Files files, const Files &changes) {
    for (const auto &c : changes) files[c.first] = c.second;
    return files;
}

const char kLeftAlone[] =
    "game/chars/kfm/common1.cns: not in the character's folder, left alone\n"
    "game/chars/ghost/ghost.def: no such character, left alone\n"
    "game/chars/../outside/outside.def: outside the game's chars folder, left alone\n";

const char kGameReport[] =
    "game/chars/kfm/kfm.def:\n"
    "game/chars/kfm/kfm.cns:\n"
    "   4: [State 200, 1] HitDef: damage (30,10) -> (60,20)\n"
    "game/chars/kfm/states/Normal.st:\n"
    "   3: [State 210, 1] HitDef: damage (50,0) -> (100,0)\n"
    "game/chars/kfm/common1.cns: not in the character's folder, left alone\n"
    "  game/chars/kfm/kfm.def: scaled 2, left unchanged 0, passed over 0, files to save 2\n"
    "game/chars/Ryu/ryu.def:\n"
    "game/chars/Ryu/ryu.cns:\n"
    "   3: [State 1] LifeAdd: value (-20) -> (-40)\n"
    "  game/chars/Ryu/ryu.def: scaled 1, left unchanged 0, passed over 0, files to save 1\n"
    "game/chars/ghost/ghost.def: no such character, left alone\n"
    "game/chars/../outside/outside.def: outside the game's chars folder, left alone\n"
    "Summary: scaled 3, left unchanged 0, passed over 0, files to save 3\n";

class Game : public testing::Test {
protected:
    // Writes `files`, making their folders on the way.
    void put(const Files &files) const { cli::write_tree(dir_.path(), files); }
    cli::Result go(const Args &args, const std::string &answer = "") const {
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    // Every file below the folder with its bytes.
    Files files() const { return cli::tree_files(dir_.path()); }

    cli::TempDir dir_;
};

}  // namespace

// The roster in data/ beside chars/, and in the game's folder itself: each
// character found once, its lines under its .def's heading, every entry
// that names none told; one summary, one answer, every file saved by it.
TEST_F(Game, RosterRunWithOneAnswer) {
    const Files saved = {{"game/chars/kfm/kfm.cns", kKfmCns2},
                         {"game/chars/kfm/States/Normal.st", kKfmNormal2},
                         {"game/chars/Ryu/ryu.cns", kRyuCns2}};
    const Files backups = {{"game/chars/kfm/kfm.cns.bak", kKfmCns},
                           {"game/chars/kfm/States/Normal.st.bak", kKfmNormal},
                           {"game/chars/Ryu/ryu.cns.bak", kRyuCns}};
    struct Row {
        Args options;
        std::string answer;
        std::string out;  // behind the report, or the whole output with -q
        bool saves;
        bool backs_up;
    };
    const std::vector<Row> rows = {
        {{"-g"}, "y", "Save (y/n)? y\nSaved.\n\n", true, false},
        {{"-g"}, "n", "Save (y/n)? n\nAborted.\n\n", false, false},
        {{"-gn"}, "y", "Dry run: nothing saved.\n\n", false, false},
        {{"-gyb"}, "", "Save (y/n)? y\nSaved.\n\n", true, true},
        {{"-qgy"}, "", std::string(kLeftAlone) + "Save (y/n)? y\nSaved.\n\n", true, false},
    };
    for (const std::string roster : {"data/select.def", "select.def"}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(roster + " " + testing::PrintToString(row.options));
            const Files before = game(roster);
            put(before);
            Args args = row.options;
            args.push_back("game/" + roster);
            args.push_back("2");
            const bool quiet = row.options[0].find('q') != std::string::npos;
            expect_run(go(args, row.answer), 0, quiet ? row.out : kGameReport + row.out);
            Files expected = row.saves ? with(before, saved) : before;
            if (row.backs_up) expected = with(expected, backups);
            EXPECT_EQ(files(), expected);
            for (const auto &f : files()) unlink(dir_.file(f.first).c_str());
        }
    }
}

// With -t, one table holds every character's rows, each as a run on that
// character alone gives them, in the order of the report.
TEST_F(Game, RosterTableHoldsEveryCharacter) {
    put(game("data/select.def"));
    EXPECT_EQ(go({"-gan", "-t", "all.csv", "game/data/select.def", "2"}).status, 0);
    EXPECT_EQ(go({"-gan", "-t", "kfm.csv", "game/chars/kfm/kfm.def", "2"}).status, 0);
    EXPECT_EQ(go({"-gan", "-t", "ryu.csv", "game/chars/Ryu/ryu.def", "2"}).status, 0);
    const Files all = files();
    const std::string kfm = all.at("kfm.csv");
    const std::string ryu = all.at("ryu.csv");
    const size_t header = kfm.find("\r\n") + 2;
    ASSERT_EQ(kfm.compare(0, header, ryu, 0, header), 0);
    EXPECT_EQ(all.at("all.csv"), kfm + ryu.substr(header));
    EXPECT_NE(kfm.find("game/chars/kfm/kfm.def,game/chars/kfm/states/Normal.st,3,"), std::string::npos) << kfm;
}

// Each character of a roster run ends with the bytes that a run on its .def
// alone gives it, with every option that changes bytes.
TEST_F(Game, RosterRunGivesTheBytesOfSeparateRuns) {
    const Files characters = {
        {"chars/a/a.def", "[Files]\r\ncmd = a.cmd\r\ncns = a.cns\r\nst = s/A.st\r\n"},
        {"chars/a/a.cmd", "[Statedef -1]\n[State -1, x]\ntype = ChangeState\nvalue = 200\n"},
        {"chars/a/a.cns", "[Statedef 200]\n[State 200, 1]\ntype = HitDef\ndamage = 63, 8 ; hit\r\n"
                          "fall.damage = 40\n[State 200, 2]\ntype = LifeAdd\nvalue = 20\n"},
        {"chars/a/s/A.st", "[Statedef 300]\r\n[State 300, 1]\r\n\ttype = Projectile\r\n\tdamage = 10 * var(1), 5\r\n"
                           "[State 300, 2]\r\ntype = TargetLifeAdd\r\nvalue = -35\r\n\x1a" "tail"},
        {"chars/b/b.def", "[Files]\ncns = b.cns\nst = ../a/a.cns\nst1 = moves\n"},
        {"chars/b/moves.zss", "[StateDef 3000]\r\nHitDef{damage: 40, 10; p2stateno: 3010}\n[StateDef 3010]\n"
                              "LifeAdd{value: -25} # thrown\n"},
        {"chars/b/b.cns", "[Statedef -2]\n[State -2, 1]\ntype = LifeAdd\nvalue = -3\n"
                          "[State 5]\ntype = HitDef\ndamage = ifelse(var(1), 20, 30)\n"},
    };
    for (const auto &f : characters) put({{"roster/" + f.first, f.second}, {"alone/" + f.first, f.second}});
    put({{"roster/data/select.def", "[Characters]\na\nb/b.def\n"}});
    const Args options = {"-g", "-a", "-e", "-l", "-y"};
    Args args = options;
    args.insert(args.end(), {"roster/data/select.def", "0.8"});
    EXPECT_EQ(go(args).status, 0);
    for (const char *def : {"alone/chars/a/a.def", "alone/chars/b/b.def"}) {
        Args one = options;
        one.insert(one.end(), {def, "0.8"});
        EXPECT_EQ(go(one).status, 0) << def;
    }
    Files in_roster;
    Files alone;
    for (const auto &f : files()) {
        if (f.first.rfind("roster/chars/", 0) == 0) in_roster[f.first.substr(7)] = f.second;
        if (f.first.rfind("alone/chars/", 0) == 0) alone[f.first.substr(6)] = f.second;
    }
    EXPECT_EQ(in_roster, alone);
    EXPECT_NE(in_roster, characters);  // the runs did scale
}

// A state file reached twice is scaled once, with the factor of its first
// mention: named by two .defs in one folder, given directly beside its .def,
// named twice on the command line. With -b its one backup holds its old bytes.
TEST_F(Game, AFileReachedTwiceIsScaledOnce) {
    const char shared[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    const char own[] = "[State 2]\r\ntype = LifeAdd\r\nvalue = -1\r\n";
    const Files duo = {{"duo/a.def", "[Files]\r\ncns = shared.cns\r\nst = a.cns\r\n"},
                       {"duo/b.def", "[Files]\r\ncns = SHARED.cns\r\nst = b.cns\r\n"},
                       {"duo/shared.cns", shared},
                       {"duo/a.cns", own},
                       {"duo/b.cns", own}};
    put(duo);
    expect_run(go({"-yb", "duo/a.def", "duo/b.def", "duo/shared.cns", "2"}), 0,
               "duo/a.def:\n"
               "duo/shared.cns:\n"
               "   3: [State 1] LifeAdd: value (-10) -> (-20)\n"
               "duo/a.cns:\n"
               "   3: [State 2] LifeAdd: value (-1) -> (-2)\n"
               "  duo/a.def: scaled 2, left unchanged 0, passed over 0, files to save 2\n"
               "duo/b.def:\n"
               "duo/SHARED.cns: named before, left alone\n"
               "duo/b.cns:\n"
               "   3: [State 2] LifeAdd: value (-1) -> (-2)\n"
               "  duo/b.def: scaled 1, left unchanged 0, passed over 0, files to save 1\n"
               "duo/shared.cns: named before, left alone\n"
               "Summary: scaled 3, left unchanged 0, passed over 0, files to save 3\n"
               "Save (y/n)? y\nSaved.\n\n");
    const std::string doubled = "[State 2]\r\ntype = LifeAdd\r\nvalue = -2\r\n";
    EXPECT_EQ(files(), with(duo, {{"duo/shared.cns", "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n"},
                                  {"duo/shared.cns.bak", shared},
                                  {"duo/a.cns", doubled},
                                  {"duo/a.cns.bak", own},
                                  {"duo/b.cns", doubled},
                                  {"duo/b.cns.bak", own}}));
    // Given first, with a factor of its own; a .def named twice once.
    put(duo);
    for (const char *bak : {"duo/shared.cns.bak", "duo/a.cns.bak", "duo/b.cns.bak"}) unlink(dir_.file(bak).c_str());
    expect_run(go({"-qy", "duo/shared.cns", "3", "duo/a.def", "duo/a.def", "2"}), 0,
               "duo/shared.cns: named before, left alone\nduo/a.def: named before, left alone\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(files(), with(duo, {{"duo/shared.cns", "[State 1]\r\ntype = LifeAdd\r\nvalue = -30\r\n"},
                                  {"duo/a.cns", doubled}}));
}

// A command line, what the run gives and the files it changes.
struct RunRow {
    Args args;
    int status;
    std::string out;
    Files changes;
};

// Command lines of several targets: each group of targets with its factor,
// read in full before anything is; two positional arguments as ever.
TEST_F(Game, CommandLineGroups) {
    const char a[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    const char b[] = "[State 2]\r\ntype = LifeAdd\r\nvalue = -4\r\n";
    auto value = [](int state, int v) {
        return "[State " + std::to_string(state) + "]\r\ntype = LifeAdd\r\nvalue = " + std::to_string(v) + "\r\n";
    };
    auto line = [](int state, int from, int to) {
        return "   3: [State " + std::to_string(state) + "] LifeAdd: value (" + std::to_string(from) + ") -> (" +
               std::to_string(to) + ")\n";
    };
    const Files start = {{"a.cns", a}, {"b.cns", b}, {"0.8", a}};
    auto summary = [](int n) {
        return "Summary: scaled " + std::to_string(n) + ", left unchanged 0, passed over 0, files to save " +
               std::to_string(n) + "\nSave (y/n)? y\nSaved.\n\n";
    };
    std::vector<RunRow> rows = {
        {{"a.cns", "2"}, 0, line(1, -10, -20) + "Save (y/n)? y\nSaved.\n\n", {{"a.cns", value(1, -20)}}},
        {{"0.8", "2"}, 0, line(1, -10, -20) + "Save (y/n)? y\nSaved.\n\n", {{"0.8", value(1, -20)}}},
        {{"a.cns", "b.cns", "2"}, 0, "a.cns:\n" + line(1, -10, -20) + "b.cns:\n" + line(2, -4, -8) + summary(2),
         {{"a.cns", value(1, -20)}, {"b.cns", value(2, -8)}}},
        {{"a.cns", "0.5", "b.cns", "3"}, 0, "a.cns:\n" + line(1, -10, -5) + "b.cns:\n" + line(2, -4, -12) + summary(2),
         {{"a.cns", value(1, -5)}, {"b.cns", value(2, -12)}}},
        {{"./0.8", "b.cns", "2"}, 0, "./0.8:\n" + line(1, -10, -20) + "b.cns:\n" + line(2, -4, -8) + summary(2),
         {{"0.8", value(1, -20)}, {"b.cns", value(2, -8)}}},
        {{"a.cns", "a.cns", "2"}, 0, "a.cns:\n" + line(1, -10, -20) + "a.cns: named before, left alone\n" + summary(1),
         {{"a.cns", value(1, -20)}}},
        {{"a.cns", "2", "b.cns", "./a.cns", "3"}, 0,
         "a.cns:\n" + line(1, -10, -20) + "b.cns:\n" + line(2, -4, -12) + "./a.cns: named before, left alone\n" +
             summary(2),
         {{"a.cns", value(1, -20)}, {"b.cns", value(2, -12)}}},
        {{"a.cns", "2", "b.cns"}, 1, "Error: Invalid scale factor b.cns\n", {}},
        {{"a.cns", "b.cns"}, 1, "Error: Invalid scale factor b.cns\n", {}},
        {{"a.cns", "2", "3"}, 1, "Error: no file for scale factor 3\n", {}},
        {{"a.cns", "2", "b.cns", "1e39"}, 1, "Error: Invalid scale factor 1e39\n", {}},
        {{"z*.cns", "2"}, 1, "Can't read z*.cns\n", {}},  // a pattern that matches nothing stays as written
    };
    if (cli::on_windows()) {
        // The Windows console leaves patterns to the program.
        rows.push_back({{"*.cns", "2"}, 0, "a.cns:\n" + line(1, -10, -20) + "b.cns:\n" + line(2, -4, -8) + summary(2),
                        {{"a.cns", value(1, -20)}, {"b.cns", value(2, -8)}}});
        rows.push_back({{"?.CNS", "0.8", "x*", "2"}, 1,
                        "a.cns:\n" + line(1, -10, -8) + "b.cns:\n" + line(2, -4, -3) + "x*:\nCan't read x*\n",
                        {}});
    }
    for (const RunRow &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        put(start);
        expect_run(go(row.args, "y"), row.status, row.out);
        EXPECT_EQ(files(), with(start, row.changes));
    }
}

// Behind "--" every argument is a target or a factor: a file whose name
// begins with '-' can be named, by itself or (on Windows, where the program
// expands patterns) by a pattern.
TEST_F(Game, DoubleDashEndsTheOptions) {
    const char a[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    const Files start = {{"-2-3.cns", a}, {"--help", a}};
    const std::string scaled = "[State 1]\r\ntype = LifeAdd\r\nvalue = -8\r\n";
    const std::string line = "   3: [State 1] LifeAdd: value (-10) -> (-8)\n";
    const std::string dry = "Summary: scaled 2, left unchanged 0, passed over 0, files to save 2\n"
                            "Dry run: nothing saved.\n\n";
    std::vector<RunRow> rows = {
        {{"--", "-2-3.cns", "0.8"}, 0, line + "Save (y/n)? y\nSaved.\n\n", {{"-2-3.cns", scaled}}},
        {{"-n", "--", "-2-3.cns", "--help", "0.8"}, 0, "-2-3.cns:\n" + line + "--help:\n" + line + dry, {}},
        {{"-2-3.cns", "0.8"}, 1, "Error: Invalid option -2\n\n", {}},
    };
    if (cli::on_windows())
        rows.push_back({{"-n", "--", "-*.cns", "--h?lp", "0.8"}, 0, "-2-3.cns:\n" + line + "--help:\n" + line + dry, {}});
    for (const RunRow &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        put(start);
        expect_run(go(row.args, "y"), row.status, row.out);
        EXPECT_EQ(files(), with(start, row.changes));
    }
}

// Every problem of the run is listed, in its place; then the run ends with
// status 1, before the summary, and nothing is saved.
TEST_F(Game, EveryFileThatCannotBeReadIsListedAndNothingIsSaved) {
    const char a[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    const Files start = {{"a.cns", a},
                         {"b.cns", a},
                         {"folder.cns/x", a},
                         {"chr/chr.def", "[Files]\ncns = c.cns\n"},
                         {"bad.zss", "[StateDef 1]\nHitDef{damage: 10\n"}};
    put(start);
    const cli::Result r =
        go({"-y", "a.cns", "none.cns", "folder.cns", "none.def", "chr/chr.def", "bad.zss", "b.cns", "2"});
    expect_run(r, 1,
               "a.cns:\n   3: [State 1] LifeAdd: value (-10) -> (-20)\n"
               "none.cns:\nCan't read none.cns\n"
               "folder.cns:\nCan't read folder.cns\n"
               "Can't read none.def\n"
               "chr/chr.def:\nchr/c.cns: not in the character's folder, left alone\n"
               "chr/chr.def: no state file to scale, left alone\n"
               "bad.zss:\nCan't read bad.zss\n"
               "b.cns:\n   3: [State 1] LifeAdd: value (-10) -> (-20)\n");
    for (const char *name : {"none.cns", "folder.cns", "none.def"})
        EXPECT_NE(r.err.find(std::string("hitscale: ") + name + ": "), std::string::npos) << name;
    EXPECT_NE(r.err.find("hitscale: bad.zss: not a well-formed .zss file (line "), std::string::npos) << r.err;
    EXPECT_EQ(files(), start);
}

// Runs that print a summary ask nothing when nothing is to be saved; runs
// with nothing at all to scale end with an error.
TEST_F(Game, NothingToSaveAndNothingToScale) {
    const char heal[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 10\r\n";
    const Files start = {{"a.cns", heal},
                         {"b.cns", "[State 1]\r\ntype = HitDef\r\ndamage = 0\r\n"},
                         {"chr/chr.def", "[Files]\ncns = ../a.cns\n"},
                         {"chr/one.def", "[Files]\ncns = one.cns\n"},
                         {"chr/one.cns", heal},
                         {"lone/select.def", "[Characters]\nghost\n"},
                         {"game/chars/x/x.def", "[Files]\n"},
                         {"game/select.def", "[Characters]\nghost\nrandomselect\n"}};
    put(start);
    struct Row {
        Args args;
        int status;
        std::string out;
    };
    const std::vector<Row> rows = {
        {{"-a", "a.cns", "b.cns", "2"}, 0,
         "a.cns:\n   3: [State 1] LifeAdd: value (10) left unchanged: a heal\nb.cns:\n"
         "   3: [State 1] HitDef: damage (0,0) -> (0,0)\n"
         "Summary: scaled 1, left unchanged 1, passed over 0, files to save 0\nNothing to save.\n\n"},
        {{"-qa", "a.cns", "b.cns", "2"}, 0, "Nothing to save.\n\n"},
        {{"-na", "a.cns", "b.cns", "2"}, 0,
         "a.cns:\n   3: [State 1] LifeAdd: value (10) left unchanged: a heal\nb.cns:\n"
         "   3: [State 1] HitDef: damage (0,0) -> (0,0)\n"
         "Summary: scaled 1, left unchanged 1, passed over 0, files to save 0\nDry run: nothing saved.\n\n"},
        {{"-qa", "chr/one.def", "1"}, 0, "Nothing to save.\n\n"},
        {{"-q", "chr/chr.def", "game/chars/x/x.def", "2"}, 1,
         "chr/../a.cns: outside the character's folder, left alone\n"
         "chr/chr.def: no state file to scale, left alone\n"
         "game/chars/x/x.def: no state file to scale, left alone\n"
         "Error: nothing to scale\n"},
        {{"game/select.def", "2"}, 1, "game/chars/ghost/ghost.def: no such character, left alone\nError: nothing to scale\n"},
        {{"lone/select.def", "2"}, 1, "Error: no chars folder beside lone/select.def\n"},
        {{"-q", "lone/select.def", "chr/one.def", "2"}, 0,
         "lone/select.def: no chars folder beside it, left alone\nSave (y/n)? y\nSaved.\n\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        put(start);
        expect_run(go(row.args, "y"), row.status, row.out);
    }
}

// A file that changes while the run waits for its answer (its bytes, or the
// file the name leads to) is not written, nor is any other.
TEST_F(Game, AFileChangedBeforeTheAnswerSavesNothing) {
    const char a[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    const char edited[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -11\r\n";
    struct Row {
        const char *title;
        void (*change)(const cli::TempDir &dir, const char *bytes);
    };
    const std::vector<Row> rows = {
        {"edited", [](const cli::TempDir &dir, const char *bytes) { cli::write_bytes(dir.file("b.cns"), bytes); }},
        {"replaced by a copy of the same bytes",
         [](const cli::TempDir &dir, const char *) {
             cli::write_bytes(dir.file("copy"), cli::read_bytes(dir.file("b.cns")));
             rename(dir.file("copy").c_str(), dir.file("b.cns").c_str());
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        put({{"a.cns", a}, {"b.cns", a}});
        cli::Options options;
        options.cwd = dir_.path();
        options.answer_later = true;
        cli::Process run({"-q", "a.cns", "b.cns", "2"}, options);
        ASSERT_TRUE(run.shows_at_end(cli::console("Save (y/n)? ")));
        row.change(dir_, edited);
        run.answer("y");
        const cli::Result r = run.wait();
        expect_run(r, 1, "Save (y/n)? y\nCan't write b.cns\n");
        EXPECT_NE(r.err.find("hitscale: b.cns: changed since it was read"), std::string::npos) << r.err;
        const Files after = files();
        EXPECT_EQ(after.at("a.cns"), a);
        EXPECT_EQ(after.size(), 2u);
    }
}

// An entry whose path meets a file where a folder must be (a state file, or
// a .zss file and a name below it) names no character.
TEST_F(Game, AnEntryThroughAFileIsNoSuchCharacter) {
    put(game("data/select.def"));
    put({{"game/chars/kfm/kfm.zss", "[Statedef 1]\n"},
         {"game/data/select.def", "[Characters]\r\nkfm/kfm.cns\r\nkfm/kfm.zss\r\nkfm/kfm.zss/x.def\r\n"}});
    expect_run(go({"-n", "game/data/select.def", "2"}), 1,
               "game/chars/kfm/kfm.cns/kfm.cns.def: no such character, left alone\n"
               "game/chars/kfm/kfm.zss/kfm.zss.def: no such character, left alone\n"
               "game/chars/kfm/kfm.zss/x.def: no such character, left alone\n"
               "Error: nothing to scale\n");
}

// A roster line of many parts is resolved in time that grows with its
// length: two lines of 10 MB, one of parts that are not there, one of "./"
// (the issue asks for at most 5 s).
TEST_F(Game, ALineOfManyPartsIsResolvedInLinearTime) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    put(game("data/select.def"));
    const size_t parts = 5000000;
    std::string missing, here;
    for (size_t i = 0; i < parts; ++i) missing += "x/";
    for (size_t i = 0; i < parts; ++i) here += "./";
    put({{"game/data/select.def", "[Characters]\r\n" + missing + "kfm\r\n" + here + "Ryu\r\n"}});
    const auto start = std::chrono::steady_clock::now();
    const cli::Result r = go({"-q", "-n", "game/data/select.def", "2"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // No entry can have a name that long.
    expect_run(r, 1,
               "game/chars/" + missing + "kfm/kfm.def: no such character, left alone\n"
               "game/chars/" + here + "Ryu/Ryu.def: no such character, left alone\n"
               "Error: nothing to scale\n");
    EXPECT_LT(seconds, 5.0);
}

// Folders made with cp -al: the roster reaches one file by two names. Each
// name gets the new bytes by its own rename (the two become separate files,
// each scaled once), the later entry says so, and a file with a name the run
// does not reach says that name keeps the old bytes.
TEST_F(Game, HardLinksReachedByTwoEntriesAreEachSavedOnce) {
    put({{"game/data/select.def", "[Characters]\r\nRyu\r\ncopy/ryu.def\r\n"},
         {"game/chars/Ryu/ryu.def", kRyuDef},
         {"game/chars/Ryu/ryu.cns", kRyuCns},
         {"game/chars/Ryu/extra.cns", kRyuCns}});
    mkdir(dir_.file("game/chars/copy").c_str(), 0755);
    for (const char *name : {"ryu.def", "ryu.cns"})
        ASSERT_EQ(link(dir_.file(std::string("game/chars/Ryu/") + name).c_str(),
                       dir_.file(std::string("game/chars/copy/") + name).c_str()),
                  0);
    ASSERT_EQ(link(dir_.file("game/chars/Ryu/ryu.cns").c_str(), dir_.file("game/elsewhere.cns").c_str()), 0);
    expect_run(go({"-q", "game/data/select.def", "2"}, "y"), 0,
               "game/chars/Ryu/ryu.cns: has other names on disk, which keep the old bytes\n"
               "game/chars/copy/ryu.cns: the same file as game/chars/Ryu/ryu.cns\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(cli::read_bytes(dir_.file("game/chars/Ryu/ryu.cns")), kRyuCns2);
    EXPECT_EQ(cli::read_bytes(dir_.file("game/chars/copy/ryu.cns")), kRyuCns2);
    EXPECT_EQ(cli::read_bytes(dir_.file("game/elsewhere.cns")), kRyuCns);
    // A name through a symbolic link is the same entry: saved once.
    ASSERT_EQ(symlink("Ryu", dir_.file("game/chars/ryu-link").c_str()), 0);
    put({{"game/data/select.def", "[Characters]\r\nRyu\r\nryu-link/ryu.def\r\n"}});
    expect_run(go({"-q", "-n", "game/data/select.def", "2"}), 0, "Dry run: nothing saved.\n\n");
}

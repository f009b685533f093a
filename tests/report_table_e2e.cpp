// End-to-end: the table of -t, every value a run counts as a row of CSV,
// written before the prompt; and the runs that write none.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

using cli::expect_run;

namespace {

// A made-up character: its .def, a constants file with a state of its own
// life, and a file of moves whose name holds a comma (and, where names may
// hold one, a quote).
const char kDef[] =
    "[Files]\r\n"
    "cns = hero.cns\r\n"
    "st = MOVES\r\n"
    "stcommon = common1.cns\r\n";

const char kCns[] =
    "[Statedef -02]\n"
    "[State -2, regen]\n"
    "type = LifeAdd\n"
    "value = -5\n"
    "[Statedef 1950]\n"
    "[State 1950, taunt]\n"
    "type = LifeAdd\n"
    "value = 20\n"
    "[State 1950, cost]\n"
    "type = LifeAdd\n"
    "value = 1.5\n";

const char kMoves[] =
    "[Statedef 200]\n"
    "[State 200, jab]\n"
    "type = HitDef\n"
    "attr = S, NA\n"
    "damage = 23            ; no guard part\n"
    "fall.damage = 0030\n"
    "[Statedef 210]\n"
    "[State 210, strong]\n"
    "type = HitDef\n"
    "attr = S, NA\n"
    "damage = 63,8\n"
    "[State 210, no chip]\n"
    "type = HitDef\n"
    "damage = 40, 0\n"
    "[Statedef 1000]\n"
    "[State 1000, fireball]\n"
    "type = Projectile\n"
    "attr = S, SP\n"
    "damage = 60, 15\n"
    "[Statedef 3000]\n"
    "[State 3000, super]\n"
    "type = HitDef\n"
    "attr = S, HA\n"
    "damage = ifelse(command = \"x\", 120, 100), 30\n"
    "[State 3000, bonus]\n"
    "type = HitDef\n"
    "damage = 40*fvar(1), 10\n"
    "[State 3000, broken]\n"
    "type = HitDef\n"
    "damage = (30, 5\n"
    "[Statedef 810]\n"
    "[State 810, throw]\n"
    "type = TargetLifeAdd\n"
    "value = -LifeMax\n"
    "[State 810, throw hit]\n"
    "type = TargetLifeAdd\n"
    "value = -70\n";

const char kHeader[] =
    "character,file,line,state,runner,controller,attr,key,hit_before,guard_before,hit_after,guard_after,"
    "text_before,text_after,result,reason,class,animtype,attack\r\n";

// The name of the file of moves, and how the table's file field holds it.
std::string moves_name() { return cli::on_windows() ? "moves, 1.st" : "moves, \"1\".st"; }
std::string moves_field() { return cli::on_windows() ? "\"hero/moves, 1.st\"" : "\"hero/moves, \"\"1\"\".st\""; }

// The rows of the table, each behind "CHARACTER,FILE," (HERO for hero.cns,
// MOVES for the file of moves).
std::string rows(const std::string &character, const std::string &lines) {
    std::string out;
    size_t begin = 0;
    for (size_t end; (end = lines.find('\n', begin)) != std::string::npos; begin = end + 1) {
        std::string line = lines.substr(begin, end - begin);
        const bool moves = line.compare(0, 6, "MOVES,") == 0;
        line = character + "," + (moves ? moves_field() : "hero/hero.cns") + line.substr(line.find(',')) + "\r\n";
        out += line;
    }
    return kHeader + out;
}

// What the run with -g -a -e at 0.8 reports, and its table.
const char kReport[] =
    "hero/hero.cns:\n"
    "   4: [State -2, regen] LifeAdd: value (-5) left unchanged: own life in state -2\n"
    "   8: [State 1950, taunt] LifeAdd: value (20) left unchanged: a heal\n"
    "  11: [State 1950, cost] LifeAdd: value (1.5) left unchanged: a heal\n"
    "MOVES:\n"
    "   5: [State 200, jab] HitDef: damage (23,0) -> (18,0)\n"
    "   6: [State 200, jab] HitDef: fall.damage (30) -> (24)\n"
    "  11: [State 210, strong] HitDef: damage (63,8) -> (50,6)\n"
    "  14: [State 210, no chip] HitDef: damage (40,0) -> (32,0)\n"
    "  19: [State 1000, fireball] Projectile: damage (60,15) -> (48,12)\n"
    "  24: [State 3000, super] HitDef: damage (ifelse(command = \"x\", 120, 100), 30) -> "
    "(floor((ifelse(command = \"x\", 120, 100))*0.8 + 0.5), 24)\n"
    "  27: [State 3000, bonus] HitDef: damage (40*fvar(1), 10) -> (floor((40*fvar(1))*0.8 + 0.5), 8)\n"
    "  30: [State 3000, broken] HitDef: damage ((30, 5) left unchanged: not an expression hitscale can scale\n"
    "  34: [State 810, throw] TargetLifeAdd: value (-LifeMax) left unchanged: a whole life bar\n"
    "  37: [State 810, throw hit] TargetLifeAdd: value (-70) -> (-56)\n"
    "hero/common1.cns: not in the character's folder, left alone\n"
    "Summary: scaled 8, left unchanged 5, passed over 0, files to save 1\n";

// The rows of the plain damage values, with -g at 0.8.
const char kPlainRows[] =
    "MOVES,5,200,unknown,HitDef,\"S, NA\",damage,23,,18,,23,18,scaled,,light,,\n"
    "MOVES,6,200,unknown,HitDef,\"S, NA\",fall.damage,30,,24,,0030,24,scaled,,light,,\n"
    "MOVES,11,210,unknown,HitDef,\"S, NA\",damage,63,8,50,6,\"63,8\",\"50, 6\",scaled,,light,,\n"
    "MOVES,14,210,unknown,HitDef,,damage,40,0,32,,\"40, 0\",32,scaled,,other,,\n"
    "MOVES,19,1000,unknown,Projectile,\"S, SP\",damage,60,15,48,12,\"60, 15\",\"48, 12\",scaled,,projectile,,\n";

const std::string kRows =
    "HERO,4,-2,character,LifeAdd,,value,-5,,-5,,-5,-5,left unchanged,own life in state -2,other,,\n"
    "HERO,8,1950,unknown,LifeAdd,,value,20,,20,,20,20,left unchanged,a heal,other,,\n"
    "HERO,11,1950,unknown,LifeAdd,,value,,,,,1.5,1.5,left unchanged,a heal,other,,\n" +
    std::string(kPlainRows) +
    "MOVES,24,3000,unknown,HitDef,\"S, HA\",damage,,,,,\"ifelse(command = \"\"x\"\", 120, 100), 30\","
    "\"floor((ifelse(command = \"\"x\"\", 120, 100))*0.8 + 0.5), 24\",scaled,,hyper,,\n"
    "MOVES,27,3000,unknown,HitDef,,damage,,,,,\"40*fvar(1), 10\",\"floor((40*fvar(1))*0.8 + 0.5), 8\",scaled,,other,,\n"
    "MOVES,30,3000,unknown,HitDef,,damage,,,,,\"(30, 5\",\"(30, 5\",left unchanged,"
    "not an expression hitscale can scale,other,,\n"
    "MOVES,34,810,unknown,TargetLifeAdd,,value,,,,,-LifeMax,-LifeMax,left unchanged,a whole life bar,other,,\n"
    "MOVES,37,810,unknown,TargetLifeAdd,,value,-70,,-56,,-70,-56,scaled,,other,,\n";

class Table : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("hero").c_str(), 0755), 0);
        for (const auto &f : original()) cli::write_bytes(dir_.file(f.first), f.second);
    }
    static std::map<std::string, std::string> original() {
        std::string def = kDef;
        def.replace(def.find("MOVES"), 5, moves_name());
        return {{"hero/hero.def", def}, {"hero/hero.cns", kCns}, {"hero/" + moves_name(), kMoves}};
    }
    cli::Result go(const Args &args, const std::string &answer = "") {
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    // The files of the character, with their bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const std::string &name : cli::folder_entries(dir_.file("hero"))) {
            struct stat st;
            if (stat(dir_.file("hero/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                all["hero/" + name] = cli::read_bytes(dir_.file("hero/" + name));
        }
        return all;
    }
    std::string table(const std::string &name = "moves.csv") const { return cli::read_bytes(dir_.file(name)); }
    static std::string report(const char *text) {
        std::string out = text;
        out.replace(out.find("MOVES"), 5, "hero/" + moves_name());
        return out;
    }

    cli::TempDir dir_;
};

}  // namespace

// A dry run writes the table and nothing else: every value with its line,
// state and attr, the numbers where plain, each reason.
TEST_F(Table, DryRunWritesTheTableAlone) {
    expect_run(go({"-gaen", "-t", "moves.csv", "hero/hero.def", "0.8"}), 0,
               report(kReport) + "Dry run: nothing saved.\n\n");
    EXPECT_EQ(table(), rows("hero/hero.def", kRows));
    EXPECT_EQ(files(), original());
    EXPECT_EQ(dir_.entries(), (Names{"hero", "moves.csv"}));
}

// -q keeps the table whole; -r keeps the states picked; the answer n saves
// nothing but the table is there; without -e a value that does not begin
// with a number is passed over, one that does is not a plain number.
TEST_F(Table, QuietWithStatesAndAnswerNo) {
    expect_run(go({"-q", "-ga", "-r", "1950,200-210,1000,3000", "-tmoves.csv", "hero/hero.def", "0.8"}, "n"), 0,
               "hero/common1.cns: not in the character's folder, left alone\nSave (y/n)? n\nAborted.\n\n");
    EXPECT_EQ(table(),
              rows("hero/hero.def",
                   "HERO,8,1950,unknown,LifeAdd,,value,20,,20,,20,20,left unchanged,a heal,other,,\n"
                   "HERO,11,1950,unknown,LifeAdd,,value,,,,,1.5,1.5,left unchanged,not a plain number,other,,\n" +
                       std::string(kPlainRows) +
                   "MOVES,24,3000,unknown,HitDef,\"S, HA\",damage,,,,,\"ifelse(command = \"\"x\"\", 120, 100), 30\","
                   "\"ifelse(command = \"\"x\"\", 120, 100), 30\",passed over,not a plain number,hyper,,\n"
                   "MOVES,27,3000,unknown,HitDef,,damage,,,,,\"40*fvar(1), 10\",\"40*fvar(1), 10\",left unchanged,"
                   "not a plain number,other,,\n"
                   "MOVES,30,3000,unknown,HitDef,,damage,,,,,\"(30, 5\",\"(30, 5\",passed over,not a plain number,other,,\n"));
    EXPECT_EQ(files(), original());
}

// A state file given directly has no character; with -t alone the run
// prints its summary, and on y saves as without it. A later -t wins.
TEST_F(Table, StateFileGivenDirectlyAndSaved) {
    expect_run(go({"-t", "first.csv", "-t", "out.CSV", "hero/hero.cns", "2"}, "y"), 0,
               "   4: [State -2, regen] LifeAdd: value (-5) -> (-10)\n"
               "   8: [State 1950, taunt] LifeAdd: value (20) -> (40)\n"
               "  11: [State 1950, cost] LifeAdd: value (1.5) left unchanged: not a plain number\n"
               "Summary: scaled 2, left unchanged 1, passed over 0, files to save 1\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(table("out.CSV"), rows("",
                                     "HERO,4,-2,character,LifeAdd,,value,-5,,-10,,-5,-10,scaled,,other,,\n"
                                     "HERO,8,1950,unknown,LifeAdd,,value,20,,40,,20,40,scaled,,other,,\n"
                                     "HERO,11,1950,unknown,LifeAdd,,value,,,,,1.5,1.5,left unchanged,"
                                     "not a plain number,other,,\n"));
    std::string saved = kCns;
    saved.replace(saved.find("value = -5\n"), 11, "value = -10\n");
    saved.replace(saved.find("value = 20\n"), 11, "value = 40\n");
    for (size_t at = 0; (at = saved.find('\n', at)) != std::string::npos; at += 2) saved.insert(at, "\r");
    EXPECT_EQ(files().at("hero/hero.cns"), saved);
    EXPECT_EQ(dir_.entries(), (Names{"hero", "out.CSV"}));
}

// Runs that end in an error write no table and save nothing, -y or not: the
// table named as a file the run reads (found as the file is, by what it is
// on disk), a table that cannot be written, a file that cannot be read.
TEST_F(Table, NoTableAndNothingSavedWhenTheRunFails) {
    cli::write_bytes(dir_.file("hero/two.def"), "[Files]\ncns = hero.cns\nst = Moves.csv\n");
    cli::write_bytes(dir_.file("hero/moves.csv"), kMoves);
    cli::write_bytes(dir_.file("hero/three.def"), "[Files]\ncns = hero.cns\nst = States\n");
    ASSERT_EQ(mkdir(dir_.file("hero/States").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("folder.csv").c_str(), 0755), 0);
    const std::string missing = cli::on_windows() ? "Path not found." : std::strerror(ENOENT);
    const std::string is_folder = cli::on_windows() ? "Access denied." : std::strerror(EISDIR);
    const std::string cns_report =
        "hero/hero.cns:\n"
        "   4: [State -2, regen] LifeAdd: value (-5) -> (-10)\n"
        "   8: [State 1950, taunt] LifeAdd: value (20) -> (40)\n"
        "  11: [State 1950, cost] LifeAdd: value (1.5) left unchanged: not a plain number\n";
    struct Row {
        Args args;
        std::string out;
        std::string err;
    };
    const std::vector<Row> rows = {
        {{"-y", "-t", "hero/./moves.csv", "hero/two.def", "2"},
         cns_report + "hero/Moves.csv:\nError: the table can't be written over hero/Moves.csv\n", ""},
        {{"-y", "-t", "hero/moves.csv", "hero/moves.csv", "2"},
         "Error: the table can't be written over hero/moves.csv\n", ""},
        {{"-gaey", "-t", "nowhere/moves.csv", "hero/hero.def", "0.8"},
         report(kReport) + "Can't write nowhere/moves.csv\n", "hitscale: nowhere/moves.csv: " + missing + "\n"},
        {{"-gaey", "-t", "folder.csv", "hero/hero.def", "0.8"}, report(kReport) + "Can't write folder.csv\n",
         "hitscale: folder.csv: " + is_folder + "\n"},
        {{"-ny", "-t", "moves.csv", "hero/three.def", "2"}, cns_report + "hero/States:\nCan't read hero/States\n",
         "hitscale: hero/States: " + (cli::on_windows() ? "Access denied." : std::string(std::strerror(EISDIR))) +
             "\n"},
    };
    const std::map<std::string, std::string> before = files();
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const cli::Result r = go(row.args, "y");
        expect_run(r, 1, row.out);
        EXPECT_EQ(r.err, cli::console(row.err));
        EXPECT_EQ(files(), before);
        EXPECT_EQ(dir_.entries(), (Names{"folder.csv", "hero"}));
        EXPECT_EQ(cli::folder_entries(dir_.file("folder.csv")), Names{});
    }
}

// The .def itself, reached through a link named as the table.
TEST_F(Table, NotOverTheDefinition) {
    ASSERT_EQ(symlink("hero/hero.def", dir_.file("hero.csv").c_str()), 0);
    expect_run(go({"-t", "hero.csv", "hero/hero.def", "2"}, "y"), 1,
               "Error: the table can't be written over hero/hero.def\n");
    EXPECT_EQ(files(), original());
}

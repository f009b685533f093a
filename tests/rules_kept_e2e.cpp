// End-to-end: the values -a leaves as they are although they read as
// damage (a KO value, a hit of the own side, life set to a level, a heal by
// a hit, a hit the opponent deals), each beside one that stays scaled, and
// the three controllers that deal damage like a HitDef: ReversalDef,
// ModifyReversalDef and ModifyProjectile, in a .cns and in a .zss file.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

using cli::expect_run;

namespace {

// A made-up character. The command state sends it into 1600, which its
// ReversalDef also sends the opponent into (both run it); the team attack
// sends the opponent into 1500 (only the opponent runs it). 1700 is a
// helper's: its only HitDef catches the own side and the TargetLifeAdd
// refills the root; 1800 holds one own-side hit and one that is not.
const Lines kCns = {
    "[Statedef -1]",  // 1
    "[State -1, to the super]",  // 2
    "type = ChangeState",  // 3
    "value = 1600",  // 4
    "[Statedef 200]",  // 5
    "[State 200, kill]",  // 6
    "type = TargetLifeAdd",  // 7
    "value = -9999",  // 8
    "kill = 1",  // 9
    "absolute = 1",  // 10
    "[State 200, nearly a kill]",  // 11
    "type = HitDef",  // 12
    "damage = 9998",  // 13
    "[State 200, kill and chip]",  // 14
    "type = HitDef",  // 15
    "damage = 9999, 3",  // 16
    "[State 200, wrapped kill]",  // 17
    "type = LifeAdd",  // 18
    "redirectid = var(2)",  // 19
    "value = -9999999999",  // 20
    "[State 200, healing hit]",  // 21
    "type = HitDef",  // 22
    "damage = -30",  // 23
    "fall.damage = 5",  // 24
    "[State 200, to a level]",  // 25
    "type = TargetLifeAdd",  // 26
    "value = -((target,life)-(helper(8000),var(14)))",  // 27
    "absolute = 1",  // 28
    "[State 200, a share]",  // 29
    "type = TargetLifeAdd",  // 30
    "value = -ceil(target, life*0.1)",  // 31
    "[State 200, team attack]",  // 32
    "type = HitDef",  // 33
    "affectteam = B",  // 34
    "damage = 40",  // 35
    "p2stateno = 1500",  // 36
    "[Statedef 1500]",  // 37
    "[State 1500, thrown]",  // 38
    "type = HitDef",  // 39
    "damage = 50",  // 40
    "[State 1500, thrown life]",  // 41
    "type = TargetLifeAdd",  // 42
    "value = -20",  // 43
    "[Statedef 1600]",  // 44
    "[State 1600, both]",  // 45
    "type = HitDef",  // 46
    "damage = 60",  // 47
    "[Statedef 1700]",  // 48
    "[State 1700, catch the root]",  // 49
    "type = HitDef",  // 50
    "affectteam = f",  // 51
    "damage = 10",  // 52
    "[State 1700, refill]",  // 53
    "type = TargetLifeAdd",  // 54
    "value = root,lifemax - root,life - 1",  // 55
    "absolute = 1",  // 56
    "[Statedef 1800]",  // 57
    "[State 1800, own and other]",  // 58
    "type = ReversalDef",  // 59
    "affectteam = F",  // 60
    "damage = 11",  // 61
    "[State 1800, enemy]",  // 62
    "type = HitDef",  // 63
    "affectteam = E",  // 64
    "damage = 12",  // 65
    "[State 1800, mixed block]",  // 66
    "type = TargetLifeAdd",  // 67
    "value = -13",  // 68
};

const Lines kSt = {
    "[Statedef 1100]",  // 1
    "[State 1100, counter]",  // 2
    "type = ReversalDef",  // 3
    "reversal.attr = SCA, AA",  // 4
    "p2stateno = 1600",  // 5
    "damage = 10, 0",  // 6
    "redlife = 5",  // 7
    "[State 1100, stronger]",  // 8
    "type = ModifyReversalDef",  // 9
    "attr = S, NA",  // 10
    "damage = 20",  // 11
    "fall.damage = 7",  // 12
    "[State 1100, faster]",  // 13
    "type = ModifyProjectile",  // 14
    "damage = 30, 4",  // 15
};

const Lines kZss = {
    "[StateDef 1200]",  // 1
    "ReversalDef{reversal.attr: SCA, AA; damage: 12; p2stateno: 1500}",  // 2
    "ModifyReversalDef{damage: 9999}",  // 3
    "ModifyProjectile{attr: A, SP; damage: 16, 2; redlife: 8}",  // 4
    "[StateDef 1300]",  // 5
    "HitDef{affectteam: F; damage: 5}",  // 6
    "TargetRedLifeAdd{value: -40}",  // 7
    "[Function Refill()]",  // 8
    "HitDef{affectteam: F; damage: 6}",  // 9
    "TargetLifeAdd{value: -3}",  // 10
};

// The names are relative to the folder of fox.def. The expected reports and the table list the
// three files in this same order, so swapping entries here means reordering kAll, kWithoutA and
// kRows too.
const char kDef[] =
    "[Files]\r\n"
    "cns = fox.cns\r\n"
    "st = fox.st\r\n"
    "st1 = fox.zss\r\n";

// `lines`, each ended by `end`, with the lines `changed` (numbered from 1)
// in their place.
std::string file(const Lines &lines, const char *end, const std::map<int, std::string> &changed = {}) {
    // The same function makes the input files and the expected saved files, so a test states just
    // the lines that differ and each other byte, line endings included, has to match the original.
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The map counts from 1 and the vector from 0: key 13 replaces lines[12]. A key past the
        // last line matches nothing and is ignored without an error, so a mistyped number leaves
        // the original line in the expected text.
        const auto at = changed.find(static_cast<int>(i) + 1);
        // The brackets are needed because + binds tighter than ?:, and without them an unchanged
        // line would lose its ending. A replacement is a whole line without an ending of its own,
        // since the ending is added here in both cases.
        out += (at == changed.end() ? lines[i] : at->second) + end;
    }
    return out;
}

// -g -a -e at 0.8.
const char kAll[] =
    "fox/fox.cns:\n"
    "   8: [State 200, kill] TargetLifeAdd: value (-9999) left unchanged: a KO value\n"
    "  13: [State 200, nearly a kill] HitDef: damage (9998,0) -> (7998,0)\n"
    "  16: [State 200, kill and chip] HitDef: damage (9999, 3) left unchanged: a KO value\n"
    "  20: [State 200, wrapped kill] LifeAdd: value (-9999999999) left unchanged: a KO value\n"
    "  23: [State 200, healing hit] HitDef: damage (-30) left unchanged: a heal\n"
    "  24: [State 200, healing hit] HitDef: fall.damage (5) left unchanged: a heal\n"
    "  27: [State 200, to a level] TargetLifeAdd: value (-((target,life)-(helper(8000),var(14)))) left "
    "unchanged: sets life to a level\n"
    "  31: [State 200, a share] TargetLifeAdd: value (-ceil(target, life*0.1)) -> (floor((-ceil(target, "
    "life*0.1))*0.8 + 0.5))\n"
    "  35: [State 200, team attack] HitDef: damage (40,0) -> (32,0)\n"
    "  40: [State 1500, thrown] HitDef: damage (50) left unchanged: dealt by the opponent in state 1500\n"
    "  43: [State 1500, thrown life] TargetLifeAdd: value (-20) left unchanged: dealt by the opponent in state 1500\n"
    "  47: [State 1600, both] HitDef: damage (60,0) -> (48,0)\n"
    "  52: [State 1700, catch the root] HitDef: damage (10) left unchanged: hits its own side\n"
    "  55: [State 1700, refill] TargetLifeAdd: value (root,lifemax - root,life - 1) left unchanged: hits its "
    "own side\n"
    "  61: [State 1800, own and other] ReversalDef: damage (11) left unchanged: hits its own side\n"
    "  65: [State 1800, enemy] HitDef: damage (12,0) -> (10,0)\n"
    "  68: [State 1800, mixed block] TargetLifeAdd: value (-13) -> (-10)\n"
    "fox/fox.st:\n"
    "   6: [State 1100, counter] ReversalDef: damage (10,0) -> (8,0)\n"
    "   7: [State 1100, counter] ReversalDef: redlife (5,0) -> (4,0)\n"
    "  11: [State 1100, stronger] ModifyReversalDef: damage (20,0) -> (16,0)\n"
    "  12: [State 1100, stronger] ModifyReversalDef: fall.damage (7) -> (6)\n"
    "  15: [State 1100, faster] ModifyProjectile: damage (30,4) -> (24,3)\n"
    "fox/fox.zss:\n"
    "   2: [StateDef 1200] ReversalDef: damage (12,0) -> (10,0)\n"
    "   3: [StateDef 1200] ModifyReversalDef: damage (9999) left unchanged: a KO value\n"
    "   4: [StateDef 1200] ModifyProjectile: damage (16,2) -> (13,2)\n"
    "   4: [StateDef 1200] ModifyProjectile: redlife (8,0) -> (6,0)\n"
    "   6: [StateDef 1300] HitDef: damage (5) left unchanged: hits its own side\n"
    "   7: [StateDef 1300] TargetRedLifeAdd: value (-40) left unchanged: hits its own side\n"
    "   9: [Function Refill] HitDef: damage (6) left unchanged: hits its own side\n"
    "  10: [Function Refill] TargetLifeAdd: value (-3) -> (-2)\n"
    "Summary: scaled 15, left unchanged 15, passed over 0, files to save 3\n";

// -g -e at 0.8: no rule of -a, no controller but HitDef and LifeAdd.
const char kWithoutA[] =
    "fox/fox.cns:\n"
    "  13: [State 200, nearly a kill] HitDef: damage (9998,0) -> (7998,0)\n"
    "  16: [State 200, kill and chip] HitDef: damage (9999,3) -> (7999,2)\n"
    "  20: [State 200, wrapped kill] LifeAdd: value (-9999999999) -> (floor((-9999999999)*0.8 + 0.5))\n"
    "  23: [State 200, healing hit] HitDef: damage (-30,0) -> (-24,0)\n"
    "  24: [State 200, healing hit] HitDef: fall.damage (5) -> (4)\n"
    "  35: [State 200, team attack] HitDef: damage (40,0) -> (32,0)\n"
    "  40: [State 1500, thrown] HitDef: damage (50,0) -> (40,0)\n"
    "  47: [State 1600, both] HitDef: damage (60,0) -> (48,0)\n"
    "  52: [State 1700, catch the root] HitDef: damage (10,0) -> (8,0)\n"
    "  65: [State 1800, enemy] HitDef: damage (12,0) -> (10,0)\n"
    "fox/fox.st:\n"
    "fox/fox.zss:\n"
    "   6: [StateDef 1300] HitDef: damage (5,0) -> (4,0)\n"
    "   9: [Function Refill] HitDef: damage (6,0) -> (5,0)\n"
    "Summary: scaled 12, left unchanged 0, passed over 0, files to save 2\n";

// -g -a at 0.8: kAll without the lines of the values that do not begin with
// a number, which without -e are passed over before any rule is asked.
std::string without_expressions() {
    // Derived from kAll instead of written out, so a report line changed there needs no second
    // edit here; the summary is the one line that has to be kept right by hand.
    std::string out;
    const std::string all = kAll;
    // Cuts the text at each newline and keeps that newline in the piece. Text behind the last
    // newline would be dropped, so kAll has to end with one.
    for (size_t begin = 0, end; (end = all.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = all.substr(begin, end + 1 - begin);
        // The closing bracket ties each marker to the name of a block, so the reason "sets life to
        // a level" cannot match by itself. The search minds case: "refill]" finds the
        // TargetLifeAdd of state 1700 but not "[Function Refill]", whose two lines must stay.
        if (line.find("to a level]") != std::string::npos || line.find("a share]") != std::string::npos ||
            line.find("refill]") != std::string::npos)
            continue;
        // The three lines taken out are one scaled value, the share of life, and two left
        // unchanged, the level and the refill. So 15 and 15 become 14 and 13, and the three are
        // counted as passed over. All three files still hold a scaled value, which keeps the files
        // to save at 3.
        out += line.compare(0, 8, "Summary:") == 0
                   ? "Summary: scaled 14, left unchanged 13, passed over 3, files to save 3\n"
                   : line;
    }
    return out;
}

// The table of -g -a -e at 0.8, each row behind "fox/fox.def,".
const char kRows[] =
    "fox/fox.cns,8,200,unknown,TargetLifeAdd,,value,-9999,,-9999,,-9999,-9999,left unchanged,a KO value,other,,\n"
    "fox/fox.cns,13,200,unknown,HitDef,,damage,9998,,7998,,9998,7998,scaled,,other,,\n"
    "fox/fox.cns,16,200,unknown,HitDef,,damage,,,,,\"9999, 3\",\"9999, 3\",left unchanged,a KO value,other,,\n"
    "fox/fox.cns,20,200,unknown,LifeAdd,,value,,,,,-9999999999,-9999999999,left unchanged,a KO value,other,,\n"
    "fox/fox.cns,23,200,unknown,HitDef,,damage,,,,,-30,-30,left unchanged,a heal,other,,\n"
    "fox/fox.cns,24,200,unknown,HitDef,,fall.damage,5,,5,,5,5,left unchanged,a heal,other,,\n"
    "fox/fox.cns,27,200,unknown,TargetLifeAdd,,value,,,,,\"-((target,life)-(helper(8000),var(14)))\","
    "\"-((target,life)-(helper(8000),var(14)))\",left unchanged,sets life to a level,other,,\n"
    "fox/fox.cns,31,200,unknown,TargetLifeAdd,,value,,,,,\"-ceil(target, life*0.1)\",\"floor((-ceil(target, "
    "life*0.1))*0.8 + 0.5)\",scaled,,other,,\n"
    "fox/fox.cns,35,200,unknown,HitDef,,damage,40,,32,,40,32,scaled,,other,,\n"
    "fox/fox.cns,40,1500,opponent,HitDef,,damage,,,,,50,50,left unchanged,dealt by the opponent in state 1500,other,,\n"
    "fox/fox.cns,43,1500,opponent,TargetLifeAdd,,value,-20,,-20,,-20,-20,left unchanged,dealt by the "
    "opponent in state 1500,throw,,\n"
    "fox/fox.cns,47,1600,both,HitDef,,damage,60,,48,,60,48,scaled,,other,,\n"
    "fox/fox.cns,52,1700,unknown,HitDef,,damage,,,,,10,10,left unchanged,hits its own side,other,,\n"
    "fox/fox.cns,55,1700,unknown,TargetLifeAdd,,value,,,,,\"root,lifemax - root,life - 1\",\"root,lifemax - "
    "root,life - 1\",left unchanged,hits its own side,other,,\n"
    "fox/fox.cns,61,1800,unknown,ReversalDef,,damage,,,,,11,11,left unchanged,hits its own side,other,,\n"
    "fox/fox.cns,65,1800,unknown,HitDef,,damage,12,,10,,12,10,scaled,,other,,\n"
    "fox/fox.cns,68,1800,unknown,TargetLifeAdd,,value,-13,,-10,,-13,-10,scaled,,other,,\n"
    "fox/fox.st,6,1100,unknown,ReversalDef,,damage,10,0,8,,\"10, 0\",8,scaled,,other,,\n"
    "fox/fox.st,7,1100,unknown,ReversalDef,,redlife,5,,4,,5,4,scaled,,other,,\n"
    "fox/fox.st,11,1100,unknown,ModifyReversalDef,\"S, NA\",damage,20,,16,,20,16,scaled,,other,,\n"
    "fox/fox.st,12,1100,unknown,ModifyReversalDef,\"S, NA\",fall.damage,7,,6,,7,6,scaled,,other,,\n"
    "fox/fox.st,15,1100,unknown,ModifyProjectile,,damage,30,4,24,3,\"30, 4\",\"24, 3\",scaled,,other,,\n"
    "fox/fox.zss,2,1200,unknown,ReversalDef,,damage,12,,10,,12,10,scaled,,other,,\n"
    "fox/fox.zss,3,1200,unknown,ModifyReversalDef,,damage,,,,,9999,9999,left unchanged,a KO value,other,,\n"
    "fox/fox.zss,4,1200,unknown,ModifyProjectile,\"A, SP\",damage,16,2,13,2,\"16, 2\",\"13, 2\",scaled,,projectile,,\n"
    "fox/fox.zss,4,1200,unknown,ModifyProjectile,\"A, SP\",redlife,8,,6,,8,6,scaled,,projectile,,\n"
    "fox/fox.zss,6,1300,unknown,HitDef,,damage,,,,,5,5,left unchanged,hits its own side,other,,\n"
    "fox/fox.zss,7,1300,unknown,TargetRedLifeAdd,,value,-40,,-40,,-40,-40,left unchanged,hits its own side,other,,\n"
    "fox/fox.zss,9,,character,HitDef,,damage,,,,,6,6,left unchanged,hits its own side,other,,\n"
    "fox/fox.zss,10,,character,TargetLifeAdd,,value,-3,,-2,,-3,-2,scaled,,other,,\n";

// GoogleTest builds a new fixture object for each test, so each one starts from freshly written
// files and the save in one test cannot reach the other.
class Kept : public testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before the files are written into it. A failed ASSERT ends
        // SetUp, and GoogleTest then skips the test body, so no run is made on a half-built
        // character.
        ASSERT_EQ(mkdir(dir_.file("fox").c_str(), 0755), 0);
        cli::write_bytes(dir_.file("fox/fox.def"), kDef);
        // The .cns and .st files get CRLF endings and the .zss file plain LF, so the byte
        // comparisons after a save also show that each file keeps its own kind of ending.
        cli::write_bytes(dir_.file("fox/fox.cns"), file(kCns, "\r\n"));
        cli::write_bytes(dir_.file("fox/fox.st"), file(kSt, "\r\n"));
        cli::write_bytes(dir_.file("fox/fox.zss"), file(kZss, "\n"));
    }
    // The answer is meant for the question "Save (y/n)?". Dry runs do not ask it and leave the
    // answer empty.
    cli::Result go(const Args &args, const std::string &answer = "") {
        cli::Options options;
        options.input = answer;
        // Running inside the temporary folder lets the arguments be relative, so the expected
        // output can name "fox/fox.cns" and the table can be found as rows.csv, whatever the real
        // path of the folder is.
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    std::string bytes(const std::string &name) const { return cli::read_bytes(dir_.file(name)); }

    cli::TempDir dir_;
};

}  // namespace

// Each rule leaves its value whole, with its reason, and its neighbour is
// scaled: damage 9998, a share of life, affectteam B, a HitDef in a state
// both run, a TargetLifeAdd in a block not all of whose hits are the own
// side's, and in a function; the saved files change in those values alone.
TEST_F(Kept, EveryRuleBesideAValueThatIsScaled) {
    // One run checks three results of the same scaling: the printed report here, then the saved
    // files, then the table. The table name is relative, so it lands beside the fox folder and not
    // in it.
    expect_run(go({"-g", "-a", "-e", "-t", "rows.csv", "fox/fox.def", "0.8"}, "y"), 0,
               std::string(kAll) + "Save (y/n)? y\nSaved.\n\n");
    // Six of the seventeen values reported for this file change. 9998 * 0.8 = 7998.4 gives 7998,
    // 12 * 0.8 = 9.6 gives 10 and -13 * 0.8 = -10.4 gives -10, while the expression is wrapped and
    // not calculated. The report prints a missing guard as 0, as in (7998,0), but the saved line
    // stays without one.
    EXPECT_EQ(bytes("fox/fox.cns"), file(kCns, "\r\n",
                                         {{13, "damage = 7998"},
                                          {31, "value = floor((-ceil(target, life*0.1))*0.8 + 0.5)"},
                                          {35, "damage = 32"},
                                          {47, "damage = 48"},
                                          {65, "damage = 10"},
                                          {68, "value = -10"}}));
    EXPECT_EQ(bytes("fox/fox.st"), file(kSt, "\r\n",
                                        {{6, "damage = 8"},
                                         {7, "redlife = 4"},
                                         {11, "damage = 16"},
                                         {12, "fall.damage = 6"},
                                         {15, "damage = 24, 3"}}));
    EXPECT_EQ(bytes("fox/fox.zss"),
              file(kZss, "\n",
                   {{2, "ReversalDef{reversal.attr: SCA, AA; damage: 10; p2stateno: 1500}"},
                    {4, "ModifyProjectile{attr: A, SP; damage: 13, 2; redlife: 6}"},
                    {10, "TargetLifeAdd{value: -2}"}}));
    // The four number columns are empty where a value is carried as text alone, such as the kept
    // "9999, 3" or an expression; text_before and text_after are filled in each row. Texts with a
    // comma are quoted, which keeps the columns aligned.
    std::string want =
        "character,file,line,state,runner,controller,attr,key,hit_before,guard_before,hit_after,guard_after,"
        "text_before,text_after,result,reason,class,animtype,attack\r\n";
    const std::string rows = kRows;
    // Unlike the loop in without_expressions, this one leaves the newline out of each piece,
    // because the table ends its rows with CRLF whatever the endings of the character's files. The
    // last row in kRows needs its newline, or it would be missing from the expected table.
    for (size_t begin = 0, end; (end = rows.find('\n', begin)) != std::string::npos; begin = end + 1)
        want += "fox/fox.def," + rows.substr(begin, end - begin) + "\r\n";
    EXPECT_EQ(bytes("rows.csv"), want);
}

// Without -a nothing of the above holds; without -e the rules that read no
// expression still do.
TEST_F(Kept, WithoutAllControllersOrExpressions) {
    const std::string dry = "Dry run: nothing saved.\n\n";
    // With the rules of -a off, the KO value is scaled like any other damage: 9999, 3 gives 7999.2
    // and 2.4, so (7999,2). fox.st is still listed, but with no entries, because its controllers
    // are just the three that need -a.
    expect_run(go({"-n", "-g", "-e", "fox/fox.def", "0.8"}), 0, kWithoutA + dry);
    // Plain numbers still meet the rules for KO values, heals, own-side hits and hits dealt by the
    // opponent. Even -9999999999 is among them, since it begins with a number and so is not passed
    // over.
    expect_run(go({"-n", "-g", "-a", "fox/fox.def", "0.8"}), 0, without_expressions() + dry);
    // Checked after both runs, so a write by either one would show. The second report relies on
    // this as well, since it expects the original values as its input.
    EXPECT_EQ(bytes("fox/fox.cns"), file(kCns, "\r\n"));
    EXPECT_EQ(bytes("fox/fox.zss"), file(kZss, "\n"));
}

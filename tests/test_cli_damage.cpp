// End-to-end: what counts as damage. Integers read in decimal in every mode;
// with -a a character's own life, heals and whole life bars left alone; a
// wrapper whose factor comes back to 1 taken off.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

using Args = std::vector<std::string>;

namespace {

// Each test gets a fresh fixture and so a folder of its own. A test puts its files there, runs the
// program with that folder as working directory, and compares both the printed report and the
// bytes left on disk. File names in the arguments can therefore stay relative, and appear in the
// report just as they were given.
class Damage : public testing::Test {
protected:
    cli::Result go(Args args) {
        cli::Options options;
        // One answer for the one save question of a run; kSaved expects it to be accepted.
        options.input = "y";
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    void put(const std::string &name, const std::string &bytes) { cli::write_bytes(dir_.file(name), bytes); }
    std::string bytes(const std::string &name) const { return cli::read_bytes(dir_.file(name)); }

    cli::TempDir dir_;
};

// The end of the output expected from each run in these tests. It follows the report and the
// summary, so a test joins its own text in front of it.
const char kSaved[] = "Save (y/n)? y\nSaved.\n\n";

// Leading zeros, a hexadecimal look and a number followed by a letter, in
// every combination of -g, -a and -e.
TEST_F(Damage, IntegersAreDecimalInEveryMode) {
    const std::vector<std::string> lines = {
        "[State 1, a]", "type = HitDef",     "damage = 010",      "x = 1",             // 1-4
        "[State 2, b]", "type = HitDef",     "damage = 0010, 05", "x = 1",             // 5-8
        "[State 3, c]", "type = HitDef",     "damage = 0x1E",     "x = 1",             // 9-12
        "[State 4, d]", "type = HitDef",     "damage = -007",     "x = 1",             // 13-16
        "[State 5, e]", "type = HitDef",     "damage = 30, 0x10", "fall.damage = 010", // 17-20
        "[State 6, f]", "type = LifeAdd",    "value = -010",      "x = 1",             // 21-24
        "[State 7, g]", "type = Projectile", "damage = 0010, 05", "x = 1",             // 25-28
    };
    // Joins the lines with CRLF, for the input and for the expected file alike, so a changed line
    // ending would fail the comparison too.
    auto file = [](const std::vector<std::string> &l) {
        std::string out;
        for (const std::string &line : l) out += line + "\r\n";
        return out;
    };
    // The three bits of mode stand for -g, -a and -e, which gives all eight combinations. Mode 5,
    // for example, is -g with -e.
    for (int mode = 0; mode < 8; ++mode) {
        const bool g = mode & 1, a = mode & 2, e = mode & 4;
        Args args;
        if (g) args.push_back("-g");
        if (a) args.push_back("-a");
        if (e) args.push_back("-e");
        SCOPED_TRACE(testing::PrintToString(args));
        // With -g the second value is scaled as well: 5 * 1.5 = 7.5, rounded to 8. Without it the
        // 5 stays, though the first value of the same line changes.
        const std::string guard = g ? "8" : "5";
        const std::string not_plain = " left unchanged: not a plain number\n";
        // Halves round away from zero: -7 * 1.5 = -10.5 becomes -11. A missing second value is
        // shown as 0 here but is not written to the file. In state 5 the 0x10 holds back the whole
        // line without -e, even the plain 30; with -e the 30 becomes 45, and 0x10 is wrapped only
        // if -g asks for the second value.
        std::string report = "   3: [State 1, a] HitDef: damage (10,0) -> (15,0)\n"
                             "   7: [State 2, b] HitDef: damage (10,5) -> (15," + guard + ")\n"
                             "  11: [State 3, c] HitDef: damage (0x1E)" +
                             (e ? " -> (floor((0x1E)*1.5 + 0.5))\n" : not_plain) +
                             "  15: [State 4, d] HitDef: damage (-7,0) -> (-11,0)\n"
                             "  19: [State 5, e] HitDef: damage (30, 0x10)" +
                             (!e ? not_plain
                                 : g ? " -> (45, floor((0x10)*1.5 + 0.5))\n" : " -> (45, 0x10)\n") +
                             "  20: [State 5, e] HitDef: fall.damage (10) -> (15)\n"
                             "  23: [State 6, f] LifeAdd: value (-10) -> (-15)\n";
        // The Projectile is reported only with -a; in the other modes its line is neither scaled
        // nor mentioned.
        if (a) report += "  27: [State 7, g] Projectile: damage (10,5) -> (15," + guard + ")\n";
        if (a || e)  // the new options bring the summary
            report += "Summary: scaled " + std::to_string((e ? 7 : 5) + a) + ", left unchanged " +
                      std::to_string(e ? 0 : 2) + ", passed over 0, files to save 1\n";
        // Starts from the input, so every line not replaced below must come back as it was. A
        // scaled number loses its leading zeros, as 010 becomes 15, while 0x1E keeps its spelling
        // inside the wrapper.
        std::vector<std::string> after = lines;
        after[2] = "damage = 15";
        after[6] = "damage = 15, " + guard;
        if (e) after[10] = "damage = floor((0x1E)*1.5 + 0.5)";
        after[14] = "damage = -11";
        if (e) after[18] = g ? "damage = 45, floor((0x10)*1.5 + 0.5)" : "damage = 45, 0x10";
        after[19] = "fall.damage = 15";
        after[22] = "value = -15";
        if (a) after[26] = "damage = 15, " + guard;

        // Written anew for each mode, because the run before has saved its scaled values over the
        // file.
        put("chr.cns", file(lines));
        args.insert(args.end(), {"chr.cns", "1.5"});
        cli::expect_run(go(args), 0, report + kSaved);
        EXPECT_EQ(bytes("chr.cns"), file(after));
    }
}

// A character of its own: the game's own life states -3 and -2, a state
// with heals, costs, whole life bars and a throw, and the custom state the
// throw sends the opponent to.
const char kDef[] =
    "[Info]\r\n"
    "name = \"Tester\"\r\n"
    "[Files]\r\n"
    "cns = tester.cns\r\n"
    "st = tester.st\r\n";

// The numbers at the line ends are those the report must show. In states -3 and -2 a plain LifeAdd
// acts on the character itself and is left alone. The one with redirectid goes to another player,
// and TargetLifeAdd to the target, so both of these are scaled.
const char kCns[] =
    "[Data]\r\n"                                       // 1
    "life = 1000\r\n"                                  // 2
    "[Statedef -3]\r\n"                                // 3
    "type = S\r\n"                                     // 4
    "[State -3, regeneration]\r\n"                     // 5
    "type = LifeAdd\r\n"                               // 6
    "trigger1 = life < lifemax\r\n"                    // 7
    "value = 2\r\n"                                    // 8
    "ignorehitpause = 1\r\n"                           // 9
    "[State -3, poison taken]\r\n"                     // 10
    "type = LifeAdd\r\n"                               // 11
    "trigger1 = var(10) > 0\r\n"                       // 12
    "value = -3\r\n"                                   // 13
    "ignorehitpause = 1\r\n"                           // 14
    "[State -3, poison given]\r\n"                     // 15
    "type = LifeAdd\r\n"                               // 16
    "trigger1 = numhelper(9000)\r\n"                   // 17
    "redirectid = var(20)\r\n"                         // 18
    "value = -5\r\n"                                   // 19
    "ignorehitpause = 1\r\n"                           // 20
    "[Statedef -2]\r\n"                                // 21
    "[State -2, self KO]\r\n"                          // 22
    "type = LifeAdd\r\n"                               // 23
    "trigger1 = var(5) = 1\r\n"                        // 24
    "value = -LifeMax      ; KO\r\n"                   // 25
    "kill = 1\r\n"                                     // 26
    "[State -2, drain]\r\n"                            // 27
    "type = TargetLifeAdd\r\n"                         // 28
    "trigger1 = numtarget\r\n"                         // 29
    "value = -ceil(target, lifemax * 0.01)\r\n"        // 30
    "ignorehitpause = 1\r\n";                          // 31

// In state 200 the sign and the amount decide: positive values are heals, -Life and -(enemy, life)
// are whole bars, but -lifemax/10 is only a part of one and is scaled. The grab has no damage line
// and is not reported. Its p2stateno puts the opponent in state 810, so the LifeAdd there is a hit
// on the opponent.
const char kSt[] =
    "[Statedef 200]\r\n"                               // 1
    "type = S\r\n"                                     // 2
    "[State 200, punch]\r\n"                           // 3
    "type = HitDef\r\n"                                // 4
    "trigger1 = animelem = 3\r\n"                      // 5
    "damage = 30, 10\r\n"                              // 6
    "fall.damage = 12\r\n"                             // 7
    "[State 200, potion]\r\n"                          // 8
    "type = LifeAdd\r\n"                               // 9
    "trigger1 = time = 0\r\n"                          // 10
    "value = 50\r\n"                                   // 11
    "[State 200, elixir]\r\n"                          // 12
    "type = LifeAdd\r\n"                               // 13
    "trigger1 = time = 1\r\n"                          // 14
    "value = (LifeMax*0.3)\r\n"                        // 15
    "[State 200, cost]\r\n"                            // 16
    "type = LifeAdd\r\n"                               // 17
    "trigger1 = time = 2\r\n"                          // 18
    "value = -lifemax/10\r\n"                          // 19
    "[State 200, give up]\r\n"                         // 20
    "type = LifeAdd\r\n"                               // 21
    "trigger1 = command = \"giveup\"\r\n"              // 22
    "value = -Life\r\n"                                // 23
    "[State 200, finisher]\r\n"                        // 24
    "type = TargetLifeAdd\r\n"                         // 25
    "trigger1 = numtarget\r\n"                         // 26
    "value = -(enemy, life)\r\n"                       // 27
    "[State 200, grab]\r\n"                            // 28
    "type = HitDef\r\n"                                // 29
    "trigger1 = animelem = 2\r\n"                      // 30
    "p2stateno = 810\r\n"                              // 31
    "p2getp1state = 1\r\n"                             // 32
    "[Statedef 810]\r\n"                               // 33
    "type = A\r\n"                                     // 34
    "[State 810, slam]\r\n"                            // 35
    "type = LifeAdd\r\n"                               // 36
    "trigger1 = animelem = 5\r\n"                      // 37
    "value = -80\r\n"                                  // 38
    "kill = 0\r\n";                                    // 39

TEST_F(Damage, CharacterOwnLifeHealsAndBarsAreLeftAlone) {
    ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
    put("chr/tester.def", kDef);
    put("chr/tester.cns", kCns);
    put("chr/tester.st", kSt);
    // Only the .def is named; the other two files are reached through its [Files] section, each
    // with its own heading and line numbers. The self KO is a whole bar as well, but the reason
    // given is its state. 12 * 0.8 = 9.6 rounds to 10.
    cli::expect_run(
        go({"-g", "-a", "-e", "chr/tester.def", "0.8"}), 0,
        "chr/tester.cns:\n"
        "   8: [State -3, regeneration] LifeAdd: value (2) left unchanged: own life in state -3\n"
        "  13: [State -3, poison taken] LifeAdd: value (-3) left unchanged: own life in state -3\n"
        "  19: [State -3, poison given] LifeAdd: value (-5) -> (-4)\n"
        "  25: [State -2, self KO] LifeAdd: value (-LifeMax) left unchanged: own life in state -2\n"
        "  30: [State -2, drain] TargetLifeAdd: value (-ceil(target, lifemax * 0.01)) -> "
        "(floor((-ceil(target, lifemax * 0.01))*0.8 + 0.5))\n"
        "chr/tester.st:\n"
        "   6: [State 200, punch] HitDef: damage (30,10) -> (24,8)\n"
        "   7: [State 200, punch] HitDef: fall.damage (12) -> (10)\n"
        "  11: [State 200, potion] LifeAdd: value (50) left unchanged: a heal\n"
        "  15: [State 200, elixir] LifeAdd: value ((LifeMax*0.3)) left unchanged: a heal\n"
        "  19: [State 200, cost] LifeAdd: value (-lifemax/10) -> (floor((-lifemax/10)*0.8 + 0.5))\n"
        "  23: [State 200, give up] LifeAdd: value (-Life) left unchanged: a whole life bar\n"
        "  27: [State 200, finisher] TargetLifeAdd: value (-(enemy, life)) left unchanged: a whole life bar\n"
        "  38: [State 810, slam] LifeAdd: value (-80) -> (-64)\n"
        "Summary: scaled 6, left unchanged 7, passed over 0, files to save 2\n" +
            std::string(kSaved));

    std::string cns = kCns, st = kSt;
    // The first match is replaced, so the texts carry their line end to match a whole value.
    // ASSERT_NE leaves only this lambda: a text not found is recorded as a failure and the test
    // goes on.
    auto replace = [](std::string &text, const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(cns, "value = -5\r\n", "value = -4\r\n");
    replace(cns, "value = -ceil(target, lifemax * 0.01)\r\n",
            "value = floor((-ceil(target, lifemax * 0.01))*0.8 + 0.5)\r\n");
    replace(st, "damage = 30, 10\r\n", "damage = 24, 8\r\n");
    replace(st, "fall.damage = 12\r\n", "fall.damage = 10\r\n");
    replace(st, "value = -lifemax/10\r\n", "value = floor((-lifemax/10)*0.8 + 0.5)\r\n");
    replace(st, "value = -80\r\n", "value = -64\r\n");
    // The three files and nothing else: the save may leave no extra file in the folder.
    EXPECT_EQ(cli::folder_entries(dir_.file("chr")), (std::vector<std::string>{"tester.cns", "tester.def", "tester.st"}));
    EXPECT_EQ(bytes("chr/tester.def"), kDef);
    EXPECT_EQ(bytes("chr/tester.cns"), cns);
    EXPECT_EQ(bytes("chr/tester.st"), st);
}

// By 2 and back by 0.5: the values, written as hitscale writes them, come
// back byte for byte; the comment keeps the column it had room in.
TEST_F(Damage, ByTwoAndBackByAHalf) {
    // The comment starts after 50 characters. The damage text grows from 23 to 40 characters, so
    // the gap in front of it shrinks from 27 spaces to 10 and the comment stays in place.
    const std::string before =
        "[Statedef 1000]\r\n"                                                  // 1
        "[State 1000, 1]\r\n"                                                  // 2
        "type = HitDef\r\n"                                                    // 3
        "damage = 40*fvar(1), 10                           ; charged\r\n"      // 4
        "fall.damage = var(2)*3\r\n"                                           // 5
        "[State 1000, 2]\r\n"                                                  // 6
        "type = LifeAdd\r\n"                                                   // 7
        "value = -5*(1+var(2))\r\n"                                            // 8
        "[State 1000, 3]\r\n"                                                  // 9
        "type = Projectile\r\n"                                                // 10
        "damage = 61, 7\r\n"                                                   // 11
        "[State 1000, 4]\r\n"                                                  // 12
        "type = TargetLifeAdd\r\n"                                             // 13
        "value = -35\r\n";                                                     // 14
    // Doubling whole numbers loses nothing to rounding, so halving can restore them: 61 to 122 and
    // back, 7 to 14 and back. The expression is put in parentheses before the factor, so that the
    // factor applies to all of it.
    const std::string doubled =
        "[Statedef 1000]\r\n"
        "[State 1000, 1]\r\n"
        "type = HitDef\r\n"
        "damage = floor((40*fvar(1))*2 + 0.5), 20          ; charged\r\n"
        "fall.damage = floor((var(2)*3)*2 + 0.5)\r\n"
        "[State 1000, 2]\r\n"
        "type = LifeAdd\r\n"
        "value = floor((-5*(1+var(2)))*2 + 0.5)\r\n"
        "[State 1000, 3]\r\n"
        "type = Projectile\r\n"
        "damage = 122, 14\r\n"
        "[State 1000, 4]\r\n"
        "type = TargetLifeAdd\r\n"
        "value = -70\r\n";
    // Each value as the report shows it, before and doubled.
    struct Change {
        const char *where;
        const char *before;
        const char *doubled;
    };
    // Pairs of plain numbers are shown without a space, as 61,7, but a pair with an expression is
    // shown as the file has it.
    const std::vector<Change> changes = {
        {"   4: [State 1000, 1] HitDef: damage", "40*fvar(1), 10", "floor((40*fvar(1))*2 + 0.5), 20"},
        {"   5: [State 1000, 1] HitDef: fall.damage", "var(2)*3", "floor((var(2)*3)*2 + 0.5)"},
        {"   8: [State 1000, 2] LifeAdd: value", "-5*(1+var(2))", "floor((-5*(1+var(2)))*2 + 0.5)"},
        {"  11: [State 1000, 3] Projectile: damage", "61,7", "122,14"},
        {"  14: [State 1000, 4] TargetLifeAdd: value", "-35", "-70"},
    };
    const std::string summary = "Summary: scaled 5, left unchanged 0, passed over 0, files to save 1\n";
    std::string up, down;
    // Both reports come from the same rows. The way down swaps the two texts, so each doubled
    // value must be read back exactly as it was written.
    for (const Change &c : changes) {
        up += std::string(c.where) + " (" + c.before + ") -> (" + c.doubled + ")\n";
        down += std::string(c.where) + " (" + c.doubled + ") -> (" + c.before + ")\n";
    }
    put("chr.cns", before);
    cli::expect_run(go({"-g", "-a", "-e", "chr.cns", "2"}), 0, up + summary + kSaved);
    EXPECT_EQ(bytes("chr.cns"), doubled);
    // Runs on the file the first run saved. The factor in the wrapper becomes 2 * 0.5 = 1, so
    // floor, the added 0.5 and the extra parentheses all go, instead of a second wrapper being put
    // around the first. -g is needed both times, or the guard value 10 would not follow.
    cli::expect_run(go({"-g", "-a", "-e", "chr.cns", "0.5"}), 0, down + summary + kSaved);
    EXPECT_EQ(bytes("chr.cns"), before);
}

}  // namespace

// End-to-end: what counts as damage. Integers read in decimal in every mode;
// with -a a character's own life, heals and whole life bars left alone, who
// runs a state read from every state file of the character (or from the one
// file given), values that read the damage of a hit left alone; a wrapper
// whose factor comes back to 1 taken off.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using Args = std::vector<std::string>;

namespace {

// Base of the tests here, and of Runners further down. GoogleTest builds a new fixture object for
// each test, so files put by one test are not in dir_ when the next one starts. Within one test
// the folder stays the same, and a second run reads what the first one saved.
class Damage : public testing::Test {
protected:
    // Runs the tool once inside dir_, so the relative names in args and in the expected reports
    // match the names given to put and bytes. The input "y" answers the save prompt; a run with -n
    // ends without that prompt, so one helper serves both kinds of test.
    cli::Result go(Args args) {
        cli::Options options;
        options.input = "y";
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    // The name is relative to dir_. Tests that put files under chr/ make that folder first,
    // because the tool has to find the .def and the files it names side by side.
    void put(const std::string &name, const std::string &bytes) { cli::write_bytes(dir_.file(name), bytes); }
    // Comparisons go through this reader so that line endings and spacing count as much as the
    // values do.
    std::string bytes(const std::string &name) const { return cli::read_bytes(dir_.file(name)); }

    cli::TempDir dir_;
};

// How the output of a saving run ends, prompt and answer included. Tests append it to the expected
// report, since the whole output is compared; runs with -n end in kDry instead.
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
    // Builds both the input and the expected result, so each line, the last included, must keep
    // its CRLF through a save.
    auto file = [](const std::vector<std::string> &l) {
        std::string out;
        for (const std::string &line : l) out += line + "\r\n";
        return out;
    };
    // The three low bits of mode switch the options on: 1 for -g, 2 for -a, 4 for -e. Mode 5, for
    // instance, runs with -g -e, and mode 0 with no option at all.
    for (int mode = 0; mode < 8; ++mode) {
        const bool g = mode & 1, a = mode & 2, e = mode & 4;
        Args args;
        if (g) args.push_back("-g");
        if (a) args.push_back("-a");
        if (e) args.push_back("-e");
        // Names the options in a failure message; without it a mismatch would not tell which of
        // the eight modes caused it.
        SCOPED_TRACE(testing::PrintToString(args));
        // The second number of a damage pair is scaled only with -g: 5 * 1.5 = 7.5 rounds to 8.
        // Without -g it stays 5, though it is still rewritten without its leading zero when the
        // first number is scaled.
        const std::string guard = g ? "8" : "5";
        const std::string not_plain = " left unchanged: not a plain number\n";
        // A half rounds away from zero on both sides: -7 * 1.5 = -10.5 gives -11. A damage with
        // one number is shown with a second one of 0. One unplain number holds back the whole pair
        // without -e, so the 30 in "30, 0x10" stays too; with -e the 30 becomes 45, and 0x10 is
        // wrapped only if -g asks for the second number. Negative HitDef damage counts as a heal
        // under -a, while a negative LifeAdd is a loss and is scaled.
        std::string report = "   3: [State 1, a] HitDef: damage (10,0) -> (15,0)\n"
                             "   7: [State 2, b] HitDef: damage (10,5) -> (15," + guard + ")\n"
                             "  11: [State 3, c] HitDef: damage (0x1E)" +
                             (e ? " -> (floor((0x1E)*1.5 + 0.5))\n" : not_plain) +
                             (a ? "  15: [State 4, d] HitDef: damage (-007) left unchanged: a heal\n"
                                : "  15: [State 4, d] HitDef: damage (-7,0) -> (-11,0)\n") +
                             "  19: [State 5, e] HitDef: damage (30, 0x10)" +
                             (!e ? not_plain
                                 : g ? " -> (45, floor((0x10)*1.5 + 0.5))\n" : " -> (45, 0x10)\n") +
                             "  20: [State 5, e] HitDef: fall.damage (10) -> (15)\n"
                             "  23: [State 6, f] LifeAdd: value (-10) -> (-15)\n";
        // Projectile is picked up only with -a; in the other modes it gets no line in the report,
        // not even as left unchanged.
        if (a) report += "  27: [State 7, g] Projectile: damage (10,5) -> (15," + guard + ")\n";
        if (a || e)  // the new options bring the summary
            report += "Summary: scaled " + std::to_string(e ? 7 : 5) + ", left unchanged " +
                      std::to_string((e ? 0 : 2) + a) + ", passed over 0, files to save 1\n";
        // Starts from the input, so lines not reassigned below must come back byte for byte, such
        // as "damage = 0x1E" without -e or the Projectile without -a.
        std::vector<std::string> after = lines;
        // The 0 shown in the report for the missing second number is not written to the file: the
        // line keeps its single number.
        after[2] = "damage = 15";
        // The space after the comma stays, and 05 turns into a plain 5 or 8, depending on -g.
        after[6] = "damage = 15, " + guard;
        // The text as written goes inside its own parentheses before the factor is applied, and
        // adding 0.5 under floor rounds the result to the nearest integer.
        if (e) after[10] = "damage = floor((0x1E)*1.5 + 0.5)";
        if (!a) after[14] = "damage = -11";  // with -a, a heal
        // Without -g only the first half changes, and 0x10 keeps its hexadecimal look.
        if (e) after[18] = g ? "damage = 45, floor((0x10)*1.5 + 0.5)" : "damage = 45, 0x10";
        after[19] = "fall.damage = 15";
        after[22] = "value = -15";
        if (a) after[26] = "damage = 15, " + guard;

        // Written again for every mode, because the run before it saved its scaled values over the
        // same file; without this the factors would pile up from mode to mode.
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

// The number after each line is the one the report cites, so a line added here shifts the expected
// report. State -3 holds three LifeAdds that differ in target and sign: the gain of 2 and the loss
// of 3 act on the character, while redirectid sends the loss of 5 to another player, which makes
// it damage. In state -2 the drain is a TargetLifeAdd and so counts as damage, even though it sits
// beside the character's own KO.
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

// Nothing in these files sends the character into state 200, so its LifeAdds are judged by their
// values: 50 and (LifeMax*0.3) are heals, -Life is a whole bar, and -lifemax/10 is only part of a
// bar and is scaled. The grab has no damage key and therefore gets no line in the report. Its
// p2stateno makes 810 the opponent's state, where -80 is damage.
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
    // An assertion that ends the test, since the writes into chr/ below depend on the folder.
    ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
    put("chr/tester.def", kDef);
    put("chr/tester.cns", kCns);
    put("chr/tester.st", kSt);
    // Given a .def, the tool reads the files it names and heads each one's lines with its path;
    // line numbers start again at 1 in each. At 0.8, 12 gives 9.6 and rounds to 10, while -80
    // gives exactly -64. The summary adds up both files: 2 + 4 scaled and 3 + 4 left unchanged.
    // The ; KO comment behind -LifeMax is not part of the value shown.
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

    // Expected contents are made from the inputs, so the text around the six scaled values must be
    // unchanged as well.
    std::string cns = kCns, st = kSt;
    // Replaces the first match only. The CRLF at the end of each search text keeps "value = -5"
    // from matching the start of a longer number. ASSERT_NE leaves just this lambda, not the test,
    // so after a missing text the comparisons below still run and fail with their own message.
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
    // Saving leaves no further file in the folder, such as a backup or a temporary copy.
    EXPECT_EQ(cli::folder_entries(dir_.file("chr")), (std::vector<std::string>{"tester.cns", "tester.def", "tester.st"}));
    // The .def only names the files to read; it must not be rewritten itself.
    EXPECT_EQ(bytes("chr/tester.def"), kDef);
    EXPECT_EQ(bytes("chr/tester.cns"), cns);
    EXPECT_EQ(bytes("chr/tester.st"), st);
}

// By 2 and back by 0.5: the values, written as hitscale writes them, come
// back byte for byte; the comment keeps the column it had room in.
TEST_F(Damage, ByTwoAndBackByAHalf) {
    // Chosen so that the way back is exact: expressions go through the wrapper, and plain integers
    // double without rounding, so halving loses nothing. No value is a heal or a whole bar, and no
    // state is known to be the character's own, so -a keeps none of them back.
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
        // The report line up to the value: line number, state and key. It is the same in both
        // directions, because scaling neither adds nor removes lines.
        const char *where;
        // The text between the report's parentheses, which is not always the file's: a plain pair
        // is shown without its space, as 61,7, while a pair with an expression keeps it, as
        // 40*fvar(1), 10.
        const char *before;
        // The new value of the first run and the old value of the second.
        const char *doubled;
    };
    // Listed in file order, because the loop below joins them into the report as they stand.
    const std::vector<Change> changes = {
        {"   4: [State 1000, 1] HitDef: damage", "40*fvar(1), 10", "floor((40*fvar(1))*2 + 0.5), 20"},
        {"   5: [State 1000, 1] HitDef: fall.damage", "var(2)*3", "floor((var(2)*3)*2 + 0.5)"},
        {"   8: [State 1000, 2] LifeAdd: value", "-5*(1+var(2))", "floor((-5*(1+var(2)))*2 + 0.5)"},
        {"  11: [State 1000, 3] Projectile: damage", "61,7", "122,14"},
        {"  14: [State 1000, 4] TargetLifeAdd: value", "-35", "-70"},
    };
    // Serves both runs: removing a wrapper counts as scaling, so the way back also reports five
    // scaled values.
    const std::string summary = "Summary: scaled 5, left unchanged 0, passed over 0, files to save 1\n";
    std::string up, down;
    // One table gives both reports with the two values swapped, so neither direction can expect
    // something the other does not.
    for (const Change &c : changes) {
        up += std::string(c.where) + " (" + c.before + ") -> (" + c.doubled + ")\n";
        down += std::string(c.where) + " (" + c.doubled + ") -> (" + c.before + ")\n";
    }
    put("chr.cns", before);
    // This run has to save, since the next one starts from the file it leaves behind.
    cli::expect_run(go({"-g", "-a", "-e", "chr.cns", "2"}), 0, up + summary + kSaved);
    EXPECT_EQ(bytes("chr.cns"), doubled);
    // Each wrapped value now starts with floor(, and must still be recognised as a loss and as the
    // tool's own wrapper. Otherwise it would be left alone, or wrapped a second time.
    cli::expect_run(go({"-g", "-a", "-e", "chr.cns", "0.5"}), 0, down + summary + kSaved);
    EXPECT_EQ(bytes("chr.cns"), before);
}

// Who runs a state.
const char kRunnerDef[] =
    "[Info]\r\n"
    "name = \"Runner\"\r\n"
    "[Files]\r\n"
    "cmd = runner.cmd\r\n"
    "cns = runner.cns\r\n"
    "st = runner.st\r\n";

// The command state sends the character into the super, the throw and
// the stance, and into a state held in a variable.
const char kRunnerCmd[] =
    "[Command]\r\n"                          // 1
    "name = \"super\"\r\n"                   // 2
    "command = ~D, DF, F, x+y\r\n"           // 3
    "[Statedef -1]\r\n"                      // 4
    "[State -1, super]\r\n"                  // 5
    "type = ChangeState\r\n"                 // 6
    "value = 3000\r\n"                       // 7
    "triggerall = command = \"super\"\r\n"   // 8
    "trigger1 = ctrl\r\n"                    // 9
    "[State -1, throw]\r\n"                  // 10
    "type = ChangeState\r\n"                 // 11
    "value = 1000\r\n"                       // 12
    "trigger1 = command = \"throw\"\r\n"     // 13
    "[State -1, stance]\r\n"                 // 14
    "type = ChangeState\r\n"                 // 15
    "value = 810\r\n"                        // 16
    "trigger1 = command = \"stance\"\r\n"    // 17
    "[State -1, stored]\r\n"                 // 18
    "type = ChangeState\r\n"                 // 19
    "value = var(1)\r\n"                     // 20
    "trigger1 = command = \"x\"\r\n";        // 21

// The game's own states and the helper's.
const char kRunnerCns[] =
    "[Data]\r\n"                             // 1
    "life = 1000\r\n"                        // 2
    "[Statedef -2]\r\n"                      // 3
    "[State -2, regeneration]\r\n"           // 4
    "type = LifeAdd\r\n"                     // 5
    "value = -1\r\n"                         // 6
    "[Statedef 195]\r\n"                     // 7
    "[State 195, taunt cost]\r\n"            // 8
    "type = LifeAdd\r\n"                     // 9
    "value = -10\r\n"                        // 10
    "[Statedef 4000]\r\n"                    // 11
    "[State 4000, helper's price]\r\n"       // 12
    "type = LifeAdd\r\n"                     // 13
    "value = -5\r\n";                        // 14

// The graph hangs on a few steps. Helper in 3000 leads to 4000. The grab in 1000 sends the
// character to 1020 and the opponent to 1010, whose ChangeState leads on to 1011, and the
// TargetState there reaches 810. No step with a readable number leads to 900. State 1010 then
// gathers the forms of ifelse and cond: both branches a whole bar, both a heal, nested bars, and a
// mix of loss and heal.
const char kRunnerSt[] =
    "[Statedef 3000]\r\n"                                              // 1
    "[State 3000, drain]\r\n"                                          // 2
    "type = LifeAdd\r\n"                                               // 3
    "trigger1 = life > 1 && time % 2 = 0\r\n"                          // 4
    "value = -1\r\n"                                                   // 5
    "[State 3000, blast]\r\n"                                          // 6
    "type = HitDef\r\n"                                                // 7
    "damage = 120, 30\r\n"                                             // 8
    "[State 3000, summon]\r\n"                                         // 9
    "type = Helper\r\n"                                                // 10
    "stateno = 4000\r\n"                                               // 11
    "[State 3000, curse]\r\n"                                          // 12
    "type = LifeAdd\r\n"                                               // 13
    "redirectid = var(20)\r\n"                                         // 14
    "value = -30\r\n"                                                  // 15
    "[State 3000, last stand]\r\n"                                     // 16
    "type = LifeAdd\r\n"                                               // 17
    "value = ifelse(!alive, lifemax, -lifemax)\r\n"                    // 18
    "[Statedef 1000]\r\n"                                              // 19
    "[State 1000, grab]\r\n"                                           // 20
    "type = HitDef\r\n"                                                // 21
    "damage = 10\r\n"                                                  // 22
    "p1stateno = 1020\r\n"                                             // 23
    "p2stateno = 1010\r\n"                                             // 24
    "[Statedef 1010]\r\n"                                              // 25
    "[State 1010, slam]\r\n"                                           // 26
    "type = LifeAdd\r\n"                                               // 27
    "value = -60\r\n"                                                  // 28
    "[State 1010, KO or revive]\r\n"                                   // 29
    "type = LifeAdd\r\n"                                               // 30
    "value = ifelse(!alive,lifemax,-lifemax)\r\n"                      // 31
    "[State 1010, mercy]\r\n"                                          // 32
    "type = LifeAdd\r\n"                                               // 33
    "value = (IfElse(life < 300, 40, 20))\r\n"                         // 34
    "[State 1010, nested]\r\n"                                         // 35
    "type = LifeAdd\r\n"                                               // 36
    "value = cond(var(1), ifelse(var(2), life, -life), -lifemax)\r\n"  // 37
    "[State 1010, either]\r\n"                                         // 38
    "type = LifeAdd\r\n"                                               // 39
    "value = ifelse(var(1), -50, 20)\r\n"                              // 40
    "[State 1010, deep]\r\n"                                           // 41
    "type = TargetLifeAdd\r\n"                                         // 42
    "value = ifelse(var(1), 10, cond(var(2), 5, -5))\r\n"              // 43
    "[State 1010, next]\r\n"                                           // 44
    "type = ChangeState\r\n"                                           // 45
    "value = 1011\r\n"                                                 // 46
    "[Statedef 1011]\r\n"                                              // 47
    "[State 1011, bounce]\r\n"                                         // 48
    "type = LifeAdd\r\n"                                               // 49
    "value = -40\r\n"                                                  // 50
    "[State 1011, stand them up]\r\n"                                  // 51
    "type = TargetState\r\n"                                           // 52
    "value = 810\r\n"                                                  // 53
    "[Statedef 1020]\r\n"                                              // 54
    "[State 1020, counter]\r\n"                                        // 55
    "type = HitDef\r\n"                                                // 56
    "damage = floor(GetHitVar(damage) * 1.5), 5\r\n"                   // 57
    "fall.damage = 20\r\n"                                             // 58
    "[State 1020, back]\r\n"                                           // 59
    "type = ChangeState\r\n"                                           // 60
    "value = 0\r\n"                                                    // 61
    "[Statedef 810]\r\n"                                               // 62
    "[State 810, stance]\r\n"                                          // 63
    "type = LifeAdd\r\n"                                               // 64
    "value = -25\r\n"                                                  // 65
    "[Statedef 900]\r\n"                                               // 66
    "[State 900, stored]\r\n"                                          // 67
    "type = LifeAdd\r\n"                                               // 68
    "value = -15\r\n"                                                  // 69
    "[State 900, refund]\r\n"                                          // 70
    "type = LifeAdd\r\n"                                               // 71
    "value = gethitvar( damage )\r\n";                                 // 72

// Adds one character, spread over a command file, a .cns and a .st, to the helpers of Damage. The
// tests differ in the options and in which files the graph is built from.
class Runners : public Damage {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no run starts without
        // the folder.
        ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
        put("chr/runner.def", kRunnerDef);
        put("chr/runner.cmd", kRunnerCmd);
        put("chr/runner.cns", kRunnerCns);
        put("chr/runner.st", kRunnerSt);
    }
};

// The end of a run with -n. There is no prompt in it, and the answer given by go stays unused.
const char kDry[] = "Dry run: nothing saved.\n\n";

// `text` with each pair of `changes` (old line, new line), in the order of
// the lines, made once.
std::string changed(std::string text, const std::vector<std::pair<std::string, std::string>> &changes) {
    // The search moves forward only, so a line that has just been written cannot match a later
    // pair. In kStChanges -30 becomes -15 near the top, and the last pair, from -15 to -8, must
    // find the line in state 900 instead.
    size_t from = 0;
    for (const auto &change : changes) {
        // The CRLF on both sides asks for a whole line: "damage = 10" matches neither "fall.damage
        // = 10" nor "damage = 10, 5". The first line of the text has no CRLF before it and so
        // cannot be matched.
        const size_t at = text.find("\r\n" + change.first + "\r\n", from);
        EXPECT_NE(at, std::string::npos) << change.first;
        // The function returns a string, so ASSERT_NE, which needs a void function, cannot be
        // used. The missing pair is reported and skipped, and the next one is searched from the
        // same place.
        if (at == std::string::npos) continue;
        // The 2 steps over the CRLF in front of the match, so that only the line's own text is
        // replaced.
        text.replace(at + 2, change.first.size(), change.second);
        // Stops right before the CRLF that closes the new line, which can then open the next
        // match; two neighbouring lines can both be changed.
        from = at + 2 + change.second.size();
    }
    return text;
}

// What -g -a -e at 0.5 reports from the throw on, the command file read
// or not: the throw's states and 810 are the opponent's (810 the
// character's too when the command file is read), 900 is nobody's known.
const std::string kFromTheThrowOn =
    "  22: [State 1000, grab] HitDef: damage (10,0) -> (5,0)\n"
    "  28: [State 1010, slam] LifeAdd: value (-60) -> (-30)\n"
    "  31: [State 1010, KO or revive] LifeAdd: value (ifelse(!alive,lifemax,-lifemax)) left unchanged: "
    "a whole life bar\n"
    "  34: [State 1010, mercy] LifeAdd: value ((IfElse(life < 300, 40, 20))) left unchanged: a heal\n"
    "  37: [State 1010, nested] LifeAdd: value (cond(var(1), ifelse(var(2), life, -life), -lifemax)) "
    "left unchanged: a whole life bar\n"
    "  40: [State 1010, either] LifeAdd: value (ifelse(var(1), -50, 20)) -> "
    "(floor((ifelse(var(1), -50, 20))*0.5 + 0.5))\n"
    "  43: [State 1010, deep] TargetLifeAdd: value (ifelse(var(1), 10, cond(var(2), 5, -5))) left unchanged: "
    "dealt by the opponent in state 1010\n"
    "  50: [State 1011, bounce] LifeAdd: value (-40) -> (-20)\n"
    "  57: [State 1020, counter] HitDef: damage (floor(GetHitVar(damage) * 1.5), 5) left unchanged: "
    "follows the damage it reads\n"
    "  58: [State 1020, counter] HitDef: fall.damage (20) -> (10)\n"
    "  65: [State 810, stance] LifeAdd: value (-25) -> (-13)\n"
    "  69: [State 900, stored] LifeAdd: value (-15) -> (-8)\n"
    "  72: [State 900, refund] LifeAdd: value (gethitvar( damage )) left unchanged: "
    "follows the damage it reads\n";

// The lines of runner.st that -g -a -e at 0.5 rewrites, in their order,
// the command file read or not.
const std::vector<std::pair<std::string, std::string>> kStChanges = {
    {"damage = 120, 30", "damage = 60, 15"},
    {"value = -30", "value = -15"},
    {"damage = 10", "damage = 5"},
    {"value = -60", "value = -30"},
    {"value = ifelse(var(1), -50, 20)", "value = floor((ifelse(var(1), -50, 20))*0.5 + 0.5)"},
    {"value = -40", "value = -20"},
    {"fall.damage = 20", "fall.damage = 10"},
    {"value = -25", "value = -13"},
    {"value = -15", "value = -8"},
};

// The super's drain, the helper's price and the engine state's cost are
// the character's own; the throw's states, the state both run and the one
// held in a variable are scaled; heals and life bars behind ifelse and
// cond are kept, and so are values that read the damage of a hit.
TEST_F(Runners, WhoRunsAStateDecidesWhatALifeAddIs) {
    // The runner is looked at before the value: the same ifelse over lifemax is "own life" in 3000
    // but "a whole life bar" in 1010, which the opponent runs. In 1010 a TargetLifeAdd is dealt by
    // the opponent and stays. An ifelse is a heal only if both branches are, so the one with -50
    // and 20 is wrapped. State 810 is run by both, and its -25 gives -12.5, rounded to -13. The
    // command file is read and named in the report although it has nothing to scale.
    cli::expect_run(
        go({"-g", "-a", "-e", "chr/runner.def", "0.5"}), 0,
        "chr/runner.cmd:\n"
        "chr/runner.cns:\n"
        "   6: [State -2, regeneration] LifeAdd: value (-1) left unchanged: own life in state -2\n"
        "  10: [State 195, taunt cost] LifeAdd: value (-10) left unchanged: own life in state 195\n"
        "  14: [State 4000, helper's price] LifeAdd: value (-5) left unchanged: own life in state 4000\n"
        "chr/runner.st:\n"
        "   5: [State 3000, drain] LifeAdd: value (-1) left unchanged: own life in state 3000\n"
        "   8: [State 3000, blast] HitDef: damage (120,30) -> (60,15)\n"
        "  15: [State 3000, curse] LifeAdd: value (-30) -> (-15)\n"
        "  18: [State 3000, last stand] LifeAdd: value (ifelse(!alive, lifemax, -lifemax)) left unchanged: "
        "own life in state 3000\n" +
            kFromTheThrowOn +
        "Summary: scaled 9, left unchanged 11, passed over 0, files to save 1\n" +
            std::string(kSaved));
    // Only runner.st has scaled values, hence "files to save 1"; the other three files must keep
    // their bytes.
    EXPECT_EQ(bytes("chr/runner.def"), kRunnerDef);
    EXPECT_EQ(bytes("chr/runner.cmd"), kRunnerCmd);
    EXPECT_EQ(bytes("chr/runner.cns"), kRunnerCns);
    // The values left unchanged are not in kStChanges, so this also checks that their lines were
    // not touched.
    EXPECT_EQ(bytes("chr/runner.st"), changed(kRunnerSt, kStChanges));
}

// Without -a every LifeAdd is scaled as before, and -e wraps every
// expression, the one that reads the damage too.
TEST_F(Runners, WithoutAllControllersEveryLifeAddIsScaled) {
    cli::expect_run(
        go({"-n", "-e", "chr/runner.def", "0.5"}), 0,
        "chr/runner.cmd:\n"
        "chr/runner.cns:\n"
        "   6: [State -2, regeneration] LifeAdd: value (-1) -> (-1)\n"
        "  10: [State 195, taunt cost] LifeAdd: value (-10) -> (-5)\n"
        "  14: [State 4000, helper's price] LifeAdd: value (-5) -> (-3)\n"
        "chr/runner.st:\n"
        "   5: [State 3000, drain] LifeAdd: value (-1) -> (-1)\n"
        "   8: [State 3000, blast] HitDef: damage (120,30) -> (60,30)\n"
        "  15: [State 3000, curse] LifeAdd: value (-30) -> (-15)\n"
        "  18: [State 3000, last stand] LifeAdd: value (ifelse(!alive, lifemax, -lifemax)) -> "
        "(floor((ifelse(!alive, lifemax, -lifemax))*0.5 + 0.5))\n"
        "  22: [State 1000, grab] HitDef: damage (10,0) -> (5,0)\n"
        "  28: [State 1010, slam] LifeAdd: value (-60) -> (-30)\n"
        "  31: [State 1010, KO or revive] LifeAdd: value (ifelse(!alive,lifemax,-lifemax)) -> "
        "(floor((ifelse(!alive,lifemax,-lifemax))*0.5 + 0.5))\n"
        "  34: [State 1010, mercy] LifeAdd: value ((IfElse(life < 300, 40, 20))) -> "
        "(floor(((IfElse(life < 300, 40, 20)))*0.5 + 0.5))\n"
        "  37: [State 1010, nested] LifeAdd: value (cond(var(1), ifelse(var(2), life, -life), -lifemax)) -> "
        "(floor((cond(var(1), ifelse(var(2), life, -life), -lifemax))*0.5 + 0.5))\n"
        "  40: [State 1010, either] LifeAdd: value (ifelse(var(1), -50, 20)) -> "
        "(floor((ifelse(var(1), -50, 20))*0.5 + 0.5))\n"
        "  50: [State 1011, bounce] LifeAdd: value (-40) -> (-20)\n"
        "  57: [State 1020, counter] HitDef: damage (floor(GetHitVar(damage) * 1.5), 5) -> "
        "(floor((floor(GetHitVar(damage) * 1.5))*0.5 + 0.5), 5)\n"
        "  58: [State 1020, counter] HitDef: fall.damage (20) -> (10)\n"
        "  65: [State 810, stance] LifeAdd: value (-25) -> (-13)\n"
        "  69: [State 900, stored] LifeAdd: value (-15) -> (-8)\n"
        "  72: [State 900, refund] LifeAdd: value (gethitvar( damage )) -> "
        "(floor((gethitvar( damage ))*0.5 + 0.5))\n"
        "Summary: scaled 19, left unchanged 0, passed over 0, files to save 2\n" +
            std::string(kDry));
}

// -r picks what is scaled, not what the graph reads: the super is still
// the character's by the command file, which holds no state of the list.
TEST_F(Runners, StateListDoesNotNarrowTheGraph) {
    cli::expect_run(go({"-n", "-a", "-e", "-r", "3000,1010-1011,4000", "chr/runner.def", "0.5"}), 0,
                    "chr/runner.cmd:\n"
                    "chr/runner.cns:\n"
                    "  14: [State 4000, helper's price] LifeAdd: value (-5) left unchanged: own life in state 4000\n"
                    "chr/runner.st:\n"
                    "   5: [State 3000, drain] LifeAdd: value (-1) left unchanged: own life in state 3000\n"
                    "   8: [State 3000, blast] HitDef: damage (120,30) -> (60,30)\n"
                    "  15: [State 3000, curse] LifeAdd: value (-30) -> (-15)\n"
                    "  18: [State 3000, last stand] LifeAdd: value (ifelse(!alive, lifemax, -lifemax)) left "
                    "unchanged: own life in state 3000\n"
                    "  28: [State 1010, slam] LifeAdd: value (-60) -> (-30)\n"
                    "  31: [State 1010, KO or revive] LifeAdd: value (ifelse(!alive,lifemax,-lifemax)) left "
                    "unchanged: a whole life bar\n"
                    "  34: [State 1010, mercy] LifeAdd: value ((IfElse(life < 300, 40, 20))) left unchanged: "
                    "a heal\n"
                    "  37: [State 1010, nested] LifeAdd: value (cond(var(1), ifelse(var(2), life, -life), "
                    "-lifemax)) left unchanged: a whole life bar\n"
                    "  40: [State 1010, either] LifeAdd: value (ifelse(var(1), -50, 20)) -> "
                    "(floor((ifelse(var(1), -50, 20))*0.5 + 0.5))\n"
                    "  43: [State 1010, deep] TargetLifeAdd: value (ifelse(var(1), 10, cond(var(2), 5, -5))) left "
                    "unchanged: dealt by the opponent in state 1010\n"
                    "  50: [State 1011, bounce] LifeAdd: value (-40) -> (-20)\n"
                    "Summary: scaled 5, left unchanged 7, passed over 0, files to save 1\n" +
                        std::string(kDry));
}

// The state file given alone has a graph of its own: no command state
// sends the character into the super or the stance (810 is then the
// opponent's alone), nor, without the helper's file, is 4000 read; the
// throw's states are still the opponent's.
TEST_F(Runners, AStateFileAloneHasAGraphOfItsOwn) {
    // A state file given directly gets no path line above its values. With nothing leading into
    // 3000, its drain is an ordinary loss and counts as scaled, which makes 10 instead of the 9 of
    // the full character. The last stand is still left alone, but now because of its value, as a
    // whole life bar, rather than because of who runs the state.
    cli::expect_run(
        go({"-g", "-a", "-e", "chr/runner.st", "0.5"}), 0,
        "   5: [State 3000, drain] LifeAdd: value (-1) -> (-1)\n"
        "   8: [State 3000, blast] HitDef: damage (120,30) -> (60,15)\n"
        "  15: [State 3000, curse] LifeAdd: value (-30) -> (-15)\n"
        "  18: [State 3000, last stand] LifeAdd: value (ifelse(!alive, lifemax, -lifemax)) left unchanged: "
        "a whole life bar\n" +
            kFromTheThrowOn +
        "Summary: scaled 10, left unchanged 7, passed over 0, files to save 1\n" +
            std::string(kSaved));
    // The same list of changes fits although one more value is scaled: -1 at 0.5 rounds to -1, so
    // the drain's line looks the same after saving.
    EXPECT_EQ(bytes("chr/runner.st"), changed(kRunnerSt, kStChanges));
}

// A p2stateno the graph cannot read: the states the engine sends the
// character into are its own only where a step of it leads, so the cost
// in 195 is scaled while the one in 20, entered from the command state, is
// not.
TEST_F(Runners, AStateTheOpponentRunsMayBeAnyNumber) {
    // Replaces the state file from SetUp, while the .def and the command file stay in use. The
    // p2stateno is an expression, so the opponent may be sent to any state, 195 included.
    put("chr/runner.st",
        "[Statedef 1000]\r\n"
        "[State 1000, grab]\r\n"
        "type = HitDef\r\n"
        "damage = 10\r\n"
        "p2stateno = ifelse(var(4), 1010, 1020)\r\n");
    // Two states with the same cost of -10, so that only the way into them can make the
    // difference: a ChangeState in state -1 leads to 20, and no step leads to 195.
    put("chr/runner.cns",
        "[Statedef -1]\r\n"
        "[State -1, dash]\r\n"
        "type = ChangeState\r\n"
        "value = 20\r\n"
        "[Statedef 20]\r\n"
        "[State 20, cost]\r\n"
        "type = LifeAdd\r\n"
        "value = -10\r\n"
        "[Statedef 195]\r\n"
        "[State 195, cost]\r\n"
        "type = LifeAdd\r\n"
        "value = -10\r\n");
    // In the full character above, the cost in 195 was left alone as own life; here the unreadable
    // p2stateno turns it into possible damage, and -10 becomes -5. Neither -g nor -e is needed, as
    // the scaled values are plain numbers. The p2stateno expression is no damage value and gets no
    // line of its own.
    cli::expect_run(go({"-n", "-a", "chr/runner.def", "0.5"}), 0,
                    "chr/runner.cmd:\n"
                    "chr/runner.cns:\n"
                    "   8: [State 20, cost] LifeAdd: value (-10) left unchanged: own life in state 20\n"
                    "  12: [State 195, cost] LifeAdd: value (-10) -> (-5)\n"
                    "chr/runner.st:\n"
                    "   4: [State 1000, grab] HitDef: damage (10,0) -> (5,0)\n"
                    "Summary: scaled 2, left unchanged 1, passed over 0, files to save 2\n" +
                        std::string(kDry));
}

}  // namespace

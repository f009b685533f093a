// End-to-end: the built hitscale, run in a temporary folder with the answer
// on standard input; standard output and the saved bytes compared whole.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using cli::console;
using cli::run;
using Args = std::vector<std::string>;

using cli::expect_run;

namespace {

// The whole usage text, compared byte for byte, so a new option or a changed word in the tool must
// be changed here too. HITSCALE_VERSION is joined to its neighbours as adjacent string literals,
// so it has to be a macro that expands to a string literal.
const char kUsage[] =
    "HITSCALE " HITSCALE_VERSION " - Scales damages in a cns file\n"
    "Overwrites file, so make backups.\n"
    "\n"
    "Format:\n"
    "HITSCALE [options] <file.cns|character.def|select.def>... <scale_factor> ...\n"
    "HITSCALE [-n -y -q -b -t FILE -p FILE -o FILE] [--undo | --adopt FILE] <balance.def>\n"
    "  -q for quiet mode (doesn't show info)\n"
    "  -g to adjust guard damage too\n"
    "  -y yes to all\n"
    "  -a to adjust projectiles, reversals, Modify*, Target*, red life, tabs too\n"
    "  -e to adjust expressions too\n"
    "  -b to keep a backup (.bak) of each file saved\n"
    "  -l to keep each line's own line end (LF or CR LF)\n"
    "  -n to show the changes without saving\n"
    "  -r LIST to adjust only the states in LIST (e.g. 200,3000-4999)\n"
    "  -t FILE to write every value to FILE as a table (CSV)\n"
    "  -p FILE to write a balance page of the run to FILE (HTML)\n"
    "  -o FILE to write a balance file's factors, auto ones chosen, to FILE (.def)\n"
    "  -- to end the options: every later argument is a file or a factor\n"
    "  --undo to give back every original of the balance file and remove its ledger\n"
    "  --adopt FILE to take FILE, edited since the balance was applied, as its new original\n"
    "\n";

// A small character: a state definition, two HitDefs, a LifeAdd, an
// expression, comments in a column, tabs, blank lines.
const char kStates[] =
    "; Demo states\r\n"                                  // 1
    "[Statedef 200]\r\n"                                 // 2
    "type = S\r\n"                                       // 3
    "\r\n"                                               // 4
    "[State 200, 1]\r\n"                                 // 5
    "type = HitDef\r\n"                                  // 6
    "damage = 30, 10      ; light punch\r\n"             // 7
    "animtype = Light\r\n"                               // 8
    "\tfall.damage = 70\r\n"                             // 9: a tab: not a key line
    "fall.damage = 70  \r\n"                             // 10
    "\r\n"                                               // 11
    "[State 200, 2]\r\n"                                 // 12
    "type = LifeAdd\r\n"                                 // 13
    "  value  =  -50 ;lose life\r\n"                     // 14
    "\r\n"                                               // 15
    "[State 210, 1]\r\n"                                 // 16
    "type = HitDef\r\n"                                  // 17
    "damage = 40*fvar(1), 10 ; stronger when charged\r\n"  // 18
    "fall.damage = ceil(20 * 1.5)\r\n"                   // 19
    "\r\n"                                               // 20
    "[State 210, 2]\r\n"                                 // 21
    "type = ChangeState\r\n"                             // 22
    "value = 0\r\n";                                     // 23

// Each TEST_F gets a fresh fixture object and so its own temporary folder; files left by one test
// can't change the folder listing another test checks.
class Cli : public testing::Test {
protected:
    std::string put(const std::string &bytes, const std::string &name = "chr.cns") {
        // Returns the file's path for a test that passes it on as an argument; the others ignore
        // it and name the file relative to the folder. Tests call this again to put back the
        // starting bytes before the next run.
        const std::string p = dir_.file(name);
        cli::write_bytes(p, bytes);
        return p;
    }
    // Runs in the temporary folder with the file given by its name.
    cli::Result go(const Args &args, const std::string &answer = "") {
        // The folder becomes the working directory, so arguments can be bare names and the
        // expected messages hold no temporary path. An empty answer stands for no input at all,
        // which AnswersOtherThanYesAbort relies on.
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        return run(args, options);
    }
    std::string bytes(const std::string &name = "chr.cns") const { return cli::read_bytes(dir_.file(name)); }
    // Compared with the exact list of expected names, so a backup or temporary file left beside
    // the input fails the test.
    std::vector<std::string> entries() const { return dir_.entries(); }

    cli::TempDir dir_;
};


}  // namespace

// Every row ends with status 1, the ones that print the usage for -h included. Each run is given
// the answer "y", so a run that wrongly reached the prompt would save and the byte comparison
// would show it.
TEST_F(Cli, UsageAndInvalidOptionsNeverTouchTheFile) {
    struct Row {
        Args args;
        std::string out;
    };
    // The length is given because the text holds a NUL: a lone "-" has no letter behind it, and
    // the message prints the string's terminator as the letter. 23 bytes up to the dash, the NUL
    // and two line feeds make 26; without the length the string would end after the dash.
    const std::string invalid_nul("Error: Invalid option -\0\n\n", 26);
    // Arguments count from left to right: "-x -h" reports -x, while "-h -x" prints the usage.
    // Letters are case sensitive, so -H and -Q are errors. A factor that starts with a dash is
    // taken for an option, which is why "-0.5" is reported as -0.
    const std::vector<Row> rows = {
        {{}, kUsage},
        {{"chr.cns"}, kUsage},
        {{"-g", "chr.cns"}, kUsage},
        {{"chr.cns", "1.5", "-h"}, kUsage},
        {{"-?", "chr.cns", "1.5"}, kUsage},
        {{"-help"}, kUsage},
        {{"-x", "-h", "chr.cns", "1.5"}, "Error: Invalid option -x\n\n"},
        {{"-h", "-x"}, kUsage},
        {{"-Q", "chr.cns", "1.5"}, "Error: Invalid option -Q\n\n"},
        {{"-G", "chr.cns", "1.5"}, "Error: Invalid option -G\n\n"},
        {{"-Y", "chr.cns", "1.5"}, "Error: Invalid option -Y\n\n"},
        {{"-H"}, "Error: Invalid option -H\n\n"},
        {{"chr.cns", "-0.5"}, "Error: Invalid option -0\n\n"},
        {{"-", "chr.cns", "1.5"}, invalid_nul},
    };
    // Written once for the whole loop, as no row may change it; a row that did would also fail the
    // rows after it.
    put(kStates);
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        expect_run(go(row.args, "y"), 1, row.out);
        EXPECT_EQ(bytes(), kStates);
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
}

// With -g both halves of the damage are scaled: 30 and 10 by 1.5 give 45 and 15. The damage of
// state 210 begins with a number but is an expression, so it is reported and kept; ceil(20 * 1.5)
// begins with a letter and gets no line in the report.
TEST_F(Cli, ScalesHitDefDamageFallDamageAndLifeAddWithGuard) {
    put(kStates);
    expect_run(go({"-g", "chr.cns", "1.5"}, "y"), 0,
               "   7: [State 200, 1] HitDef: damage (30,10) -> (45,15)\n"
               "  11: [State 200, 1] HitDef: fall.damage (70) -> (105)\n"
               "  15: [State 200, 2] LifeAdd: value (-50) -> (-75)\n"
               "  18: [State 210, 1] HitDef: damage (40*fvar(1), 10) left unchanged: not a plain number\n"
               "Save (y/n)? y\n"
               "Saved.\n\n");
    std::string expected = kStates;
    // Replaces the first match. A failed ASSERT_NE leaves the lambda alone, not the test, so the
    // comparison below still runs and fails as well.
    auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("damage = 30, 10      ; light punch", "damage = 45, 15      ; light punch");
    replace("fall.damage = 70  \r\n", "fall.damage = 105\r\n");
    replace("  value  =  -50 ;lose life", "  value  =  -75 ;lose life");
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
}

// Without -g the guard stays 10 while the hit damage doubles. No input is given here: -y answers
// the prompt, which is still printed together with its "y".
TEST_F(Cli, WithoutGuardOptionTheGuardIsCopied) {
    put(kStates);
    expect_run(go({"-y", "chr.cns", "2"}), 0,
               "   7: [State 200, 1] HitDef: damage (30,10) -> (60,10)\n"
               "  11: [State 200, 1] HitDef: fall.damage (70) -> (140)\n"
               "  15: [State 200, 2] LifeAdd: value (-50) -> (-100)\n"
               "  18: [State 210, 1] HitDef: damage (40*fvar(1), 10) left unchanged: not a plain number\n"
               "Save (y/n)? y\n"
               "Saved.\n\n");
    EXPECT_NE(bytes().find("damage = 60, 10      ; light punch\r\n"), std::string::npos);
    // The new value is one character longer, so the blank in front of the comment is used up: "-50
    // ;" becomes "-100;" and the semicolon stays in its column.
    EXPECT_NE(bytes().find("  value  =  -100;lose life\r\n"), std::string::npos);
}

// Options are accepted behind the file and the factor too. -q drops the lines about values but not
// the prompt or its outcome.
TEST_F(Cli, QuietAndOptionsAfterThePositionals) {
    put(kStates);
    expect_run(go({"chr.cns", "1.5", "-q", "-y"}), 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_NE(bytes().find("damage = 45, 10      ; light punch\r\n"), std::string::npos);
}

// The run from the overview: lines 4 to 7 of a file.
TEST_F(Cli, PositionNumberIsTheLineAfterTheKey) {
    put("; a\n; b\n\n[State 200, 1]\ntype = HitDef\ndamage = 30, 10\nanimtype = Light\n");
    expect_run(go({"-g", "chr.cns", "1.5"}, "n"), 0,
               "   6: [State 200, 1] HitDef: damage (30,10) -> (45,15)\n"
               "Save (y/n)? n\n"
               "Aborted.\n\n");
    // A blank line behind the key: the number is that of the next line with content.
    put("[State 1]\ntype = HitDef\ndamage = 5\n\n; note\nhitflag = MAF\n");
    expect_run(go({"chr.cns", "2"}, "n"), 0,
               "   5: [State 1] HitDef: damage (5,0) -> (10,0)\nSave (y/n)? n\nAborted.\n\n");
    // The key on the last line with content: its own line number.
    put("[State 1]\ntype = LifeAdd\n\n\nvalue = 5 ; heal\n\n; end\n");
    expect_run(go({"chr.cns", "2"}, "n"), 0,
               "   5: [State 1] LifeAdd: value (5) -> (10)\nSave (y/n)? n\nAborted.\n\n");
}

TEST_F(Cli, DamageForms) {
    struct Row {
        const char *line;
        Args options;
        const char *factor;
        const char *report;   // what follows "damage " in the printed line; "" when nothing is printed
        const char *written;  // the line as saved
    };
    // Results are rounded to the nearest number, halves upwards: 5 * 1.5 = 7.5 gives 8. A result
    // above the int range stops at 2147483647, while an input beyond it is left unchanged. Leading
    // zeros are decimal, so 010 is 10. A guard of 1 scaled by 0.1 stays 1, though a hit of 1
    // becomes 0. A missing guard reads as 0, and a guard that ends as 0 is not written.
    const std::vector<Row> rows = {
        {"damage = 30", {}, "1.5", "(30,0) -> (45,0)", "damage = 45"},
        {"damage = 30, 0", {"-g"}, "1.5", "(30,0) -> (45,0)", "damage = 45"},
        {"damage = 30,10", {}, "1.5", "(30,10) -> (45,10)", "damage = 45, 10"},
        {"damage = 1, 1", {"-g"}, "0.1", "(1,1) -> (0,1)", "damage = 0, 1"},
        {"damage = 1, -1", {"-g"}, "0.3", "(1,-1) -> (0,0)", "damage = 0"},
        {"damage = 0030, 010", {"-g"}, "1", "(30,10) -> (30,10)", "damage = 30, 10"},
        {"damage = 0x1E, 010", {"-g"}, "1", "(0x1E, 010) left unchanged: not a plain number", "damage = 0x1E, 010"},
        {"damage = 2000000000, 5", {"-g"}, "1.5", "(2000000000,5) -> (2147483647,8)", "damage = 2147483647, 8"},
        {"Damage=\t7 ,3 ;x", {}, "1", "(\t7 ,3) left unchanged: not a plain number", "Damage=\t7 ,3 ;x"},
        {"damage = 30, 10abc", {}, "2", "(30, 10abc) left unchanged: not a plain number", "damage = 30, 10abc"},
        {"damage = 20, 10 + var(1)", {}, "2", "(20, 10 + var(1)) left unchanged: not a plain number",
         "damage = 20, 10 + var(1)"},
        {"damage = 99999999999", {}, "2", "(99999999999) left unchanged: not a plain number", "damage = 99999999999"},
        {"damage =", {}, "2", "", "damage ="},
        {"damage = ifelse(var(1), 20, 10)", {}, "2", "", "damage = ifelse(var(1), 20, 10)"},
        {"damage 30, 10", {}, "2", "", "damage 30, 10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        put(std::string("[State 1, a]\r\ntype = hitdef\r\n") + row.line + "\r\nx = 1\r\n");
        Args args = row.options;
        // The factor goes last, behind the file name; the row's own options stay in front.
        args.insert(args.end(), {"-y", "chr.cns", row.factor});
        // An empty report means that no line at all is expected, as for an empty value, a value
        // that starts with a name, or a line without "=". The file is still saved and "Saved."
        // printed.
        const std::string out = *row.report ? std::string("   3: [State 1, a] hitdef: damage ") + row.report + "\n" : "";
        expect_run(go(args), 0, out + "Save (y/n)? y\nSaved.\n\n");
        EXPECT_EQ(bytes(), std::string("[State 1, a]\r\ntype = hitdef\r\n") + row.written + "\r\nx = 1\r\n");
    }
}

TEST_F(Cli, SingleValueForms) {
    struct Row {
        const char *type;
        const char *line;
        const char *out;      // what is printed before the prompt
        const char *written;  // the line as saved
    };
    // The type is matched in any letter case and printed as the file spells it, but must match as
    // a whole: HitDef2 is not HitDef. Tabs around a single value are accepted and dropped, unlike
    // the tab in the damage pair of DamageForms. A leading plus is dropped as well: +5 doubles to
    // 10.
    const std::vector<Row> rows = {
        {"LifeAdd", "value = 010", "   3: [State 5] LifeAdd: value (10) -> (20)\n", "value = 20"},
        {"LIFEADD", "VALUE = +5", "   3: [State 5] LIFEADD: value (5) -> (10)\n", "VALUE = 10"},
        {"LifeAdd", "value = 0x1F", "   3: [State 5] LifeAdd: value (0x1F) left unchanged: not a plain number\n",
         "value = 0x1F"},
        {"LifeAdd", "value = -50*(1+var(2))",
         "   3: [State 5] LifeAdd: value (-50*(1+var(2))) left unchanged: not a plain number\n",
         "value = -50*(1+var(2))"},
        {"LifeAdd", "value =", "", "value ="},
        {"LifeAdd", "value = var(3)", "", "value = var(3)"},
        {"HitDef", "fall.damage = 1.5", "   3: [State 5] HitDef: fall.damage (1.5) left unchanged: not a plain number\n",
         "fall.damage = 1.5"},
        {"HitDef", "fall.damage = \t12\t", "   3: [State 5] HitDef: fall.damage (12) -> (24)\n", "fall.damage = 24"},
        {"HitDef2", "fall.damage = 12", "", "fall.damage = 12"},
        {"ChangeState", "value = 12", "", "value = 12"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        put(std::string("[State 5]\ntype = ") + row.type + "\n" + row.line + "\nend = 1\n");
        expect_run(go({"chr.cns", "2", "-y"}), 0, std::string(row.out) + "Save (y/n)? y\nSaved.\n\n");
        // The input has LF ends and the saved file CR LF, on the lines that were not scaled as
        // well: without -l the save rewrites each line end.
        EXPECT_EQ(bytes(), std::string("[State 5]\r\ntype = ") + row.type + "\r\n" + row.written + "\r\nend = 1\r\n");
    }
}

TEST_F(Cli, OnlyStateSectionsAreScaled) {
    const std::string body = "type = LifeAdd\nvalue = 10\n";
    // The same LifeAdd under seven headers. The first three are scaled: a header has to begin with
    // "[State" in any letter case and then one space, and "[State ]" with nothing more is enough.
    // Statedef, no space, a space before the word, or a tab behind it leave the value alone.
    put("[State 1]\n" + body + "[STATE 2]\n" + body + "[State ]\n" + body + "[Statedef 3]\n" + body + "[State]\n" +
        body + "[ State 4]\n" + body + "[State\t5]\n" + body);
    // One -y run covers all seven sections, so a header wrongly taken or missed shows as 30 or 10
    // in its own place in the file.
    expect_run(go({"-q", "chr.cns", "3", "-y"}), 0, "Save (y/n)? y\nSaved.\n\n");
    const std::string scaled = "type = LifeAdd\r\nvalue = 30\r\n";
    const std::string kept = "type = LifeAdd\r\nvalue = 10\r\n";
    EXPECT_EQ(bytes(), "[State 1]\r\n" + scaled + "[STATE 2]\r\n" + scaled + "[State ]\r\n" + scaled +
                           "[Statedef 3]\r\n" + kept + "[State]\r\n" + kept + "[ State 4]\r\n" + kept +
                           "[State\t5]\r\n" + kept);
}

// The entire argument must read as a number; it need not be an integer, as 0.5 and 1E1 show.
// Blanks around it are allowed, but text left over behind the number refuses it.
TEST_F(Cli, FactorMustBeAWholeNumber) {
    struct Row {
        const char *factor;
        const char *report;  // nullptr: the factor is refused
    };
    // Rounding goes to the nearest with halves upwards, also below zero: 7 * 0.5 = 3.5 gives 4,
    // and 7 * -1.5 = -10.5 gives -10. The blank in front of -1.5 keeps it from being read as an
    // option. 1e-50 is too small for a float and acts as 0, whereas 1e39 is too large and is
    // refused. Hexadecimal, inf and nan are refused too.
    const std::vector<Row> rows = {
        {"0.5", "(7) -> (4)"},   {".75", "(7) -> (5)"},  {"+2", "(7) -> (14)"},  {"3e-1", "(7) -> (2)"},
        {"1.", "(7) -> (7)"},    {"1E1", "(7) -> (70)"}, {" 2\t", "(7) -> (14)"}, {"0.9", "(7) -> (6)"},
        {" -1.5", "(7) -> (-10)"}, {"0", "(7) -> (0)"}, {"1e-50", "(7) -> (0)"},
        {"abc", nullptr},        {"O.8", nullptr},       {"1,5", nullptr},       {"1.5x", nullptr},
        {"", nullptr},           {" ", nullptr},         {".", nullptr},         {"1e", nullptr},
        {"1e+", nullptr},        {"0x10", nullptr},      {"inf", nullptr},       {"nan", nullptr},
        {"infinity", nullptr},   {"1e39", nullptr},      {"+-1", nullptr},       {"1 2", nullptr},
        {"b.cns", nullptr},
    };
    const std::string before = "[State 1]\ntype = LifeAdd\nvalue = 7\n";
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.factor)));
        put(before);
        // Accepted factors are answered "n" and refused ones "y", so the file has to keep its
        // bytes either way and one check below serves both.
        if (row.report) {
            expect_run(go({"chr.cns", row.factor}, "n"), 0,
                       std::string("   3: [State 1] LifeAdd: value ") + row.report + "\nSave (y/n)? n\nAborted.\n\n");
        } else {
            // The argument is repeated as given, blanks and tabs included; an empty factor leaves
            // the message ending in a space.
            expect_run(go({"chr.cns", row.factor}, "y"), 1,
                       std::string("Error: Invalid scale factor ") + row.factor + "\n");
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
}

TEST_F(Cli, FactorThatIsNotFiniteIsRefused) {
    put(kStates);
    for (const char *factor : {"inf", "-inf", "nan", "1e39", "infinity"}) {
        SCOPED_TRACE(factor);
        // "-inf" is refused earlier than the others: its dash makes it an option, and the first
        // letter behind the dash is the one named.
        const bool option = factor[0] == '-';
        expect_run(go({"chr.cns", factor}, "y"), 1,
                   option ? "Error: Invalid option -i\n\n" : std::string("Error: Invalid scale factor ") + factor + "\n");
        EXPECT_EQ(bytes(), kStates);
    }
}

// A file named last, where the factor belongs, is refused before anything
// is read, and neither file is touched.
TEST_F(Cli, FileNameInThePlaceOfTheFactorChangesNothing) {
    put(kStates, "a.cns");
    put(kStates, "b.cns");
    // -y is given so that no prompt would stand between a wrong reading and a save. The last
    // positional is taken as the factor, even though 1.5 in front of it would be a valid one.
    expect_run(go({"-y", "-g", "a.cns", "1.5", "b.cns"}), 1, "Error: Invalid scale factor b.cns\n");
    EXPECT_EQ(bytes("a.cns"), kStates);
    EXPECT_EQ(bytes("b.cns"), kStates);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.cns", "b.cns"}));
}

// The first of --help, --version, -h or an invalid option decides, and what follows it has no
// effect. --help ends with status 0, whereas the same text for -h ends with 1.
TEST_F(Cli, LongHelpAndVersionActWhereTheyStand) {
    put(kStates);
    struct Row {
        Args args;
        int status;
        std::string out;
    };
    const std::string version = std::string("hitscale ") + HITSCALE_VERSION + "\n";
    // An unknown long option is reported as "--", since the character behind the first dash is
    // itself a dash; the match is case sensitive, so --Help is unknown. A bare "--" ends the
    // options and leaves no file or factor, hence the usage with status 1.
    const std::vector<Row> rows = {
        {{"--help"}, 0, kUsage},
        {{"chr.cns", "1.5", "--help"}, 0, kUsage},
        {{"--version"}, 0, version},
        {{"-y", "chr.cns", "2", "--version", "-h"}, 0, version},
        {{"--help", "--version"}, 0, kUsage},
        {{"-x", "--version"}, 1, "Error: Invalid option -x\n\n"},
        {{"--verbose", "chr.cns", "2"}, 1, "Error: Invalid option --\n\n"},
        {{"--Help"}, 1, "Error: Invalid option --\n\n"},
        {{"--"}, 1, kUsage},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        expect_run(go(row.args, "y"), row.status, row.out);
        EXPECT_EQ(bytes(), kStates);
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
}

TEST_F(Cli, AnswersOtherThanYesAbort) {
    put(kStates);
    // Just the first character of the input counts, so "yes" and "Yes" do save; the line feed and
    // the escape character are answers like any other and abort.
    for (const std::string answer : {"n", "\n", "\x1b", "yes", "Yes", "q"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        const auto r = go({"-q", "chr.cns", "2"}, answer);
        const bool yes = answer[0] == 'y' || answer[0] == 'Y';
        // The prompt is followed by the one character that was read, then a line feed. For the
        // answer "\n" this makes two line ends.
        expect_run(r, 0, std::string("Save (y/n)? ") + answer[0] + "\n" + (yes ? "Saved.\n\n" : "Aborted.\n\n"));
        if (!yes) {
            EXPECT_EQ(bytes(), kStates);
        }
        // Undoes the save of the "yes" rows, so that each answer meets the same file and the last
        // check below starts from kStates.
        put(kStates);
    }
    // No input at all: there is no answer character.
    expect_run(go({"chr.cns", "2", "-q"}), 0, "Save (y/n)? \nAborted.\n\n");
    EXPECT_EQ(bytes(), kStates);
    EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
}

TEST_F(Cli, FileWithoutStatesIsWrittenBackLineForLine) {
    // Long enough to show that a line is neither cut nor split on its way through the tool.
    const std::string long_line(600, 'x');
    // Nothing here can be scaled, yet the file is offered for saving and rewritten. The mixed ends
    // all become CR LF, and "last", which has no line end, gains one.
    put("; no states here\n[Statedef 1]\ntype = S\n" + long_line + "\n\tindented\r\nlast");
    expect_run(go({"chr.cns", "2"}, "Y"), 0, "Save (y/n)? Y\nSaved.\n\n");
    EXPECT_EQ(bytes(), "; no states here\r\n[Statedef 1]\r\ntype = S\r\n" + long_line + "\r\n\tindented\r\nlast\r\n");
}

TEST_F(Cli, UnreadableFile) {
    // The failure comes before the prompt, so the answer is not used and no "Save" line is
    // expected.
    expect_run(go({"missing.cns", "2"}, "y"), 1, "Can't read missing.cns\n");
    // A folder with a fitting name: on POSIX systems it can be opened for reading, and the error
    // shows up only in the read itself.
    ASSERT_EQ(mkdir(dir_.file("folder.cns").c_str(), 0755), 0);
    expect_run(go({"folder.cns", "2"}, "y"), 1, "Can't read folder.cns\n");
    expect_run(go({"-y", "nowhere/x.cns", "2"}), 1, "Can't read nowhere/x.cns\n");
}

TEST_F(Cli, AbsoluteAndLongPaths) {
    std::string rel;
    // Twelve nested folders of 30 characters with 11 slashes make 371 characters, and "/chr.cns"
    // brings the name to 379, beyond the 260 of MAX_PATH on Windows. mkdir makes one level at a
    // time, so each is created before the next is added.
    for (int i = 0; i < 12; ++i) {
        rel += (i ? "/" : "") + std::string(30, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(dir_.file(rel).c_str(), 0755), 0);
    }
    const std::string name = rel + "/chr.cns";
    ASSERT_GT(name.size(), 300u);
    put("[State 1]\ntype = LifeAdd\nvalue = 7\n", name);
    expect_run(go({"-q", "-y", name, "2"}), 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(bytes(name), "[State 1]\r\ntype = LifeAdd\r\nvalue = 14\r\n");

    // The second half names the file by the path put returned, passed through program_path,
    // instead of relative to the working folder.
    const std::string absolute = cli::program_path(put("[State 1]\ntype = LifeAdd\nvalue = 7\n"));
    expect_run(go({"-q", absolute, "3"}, "y"), 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(bytes(), "[State 1]\r\ntype = LifeAdd\r\nvalue = 21\r\n");
}

TEST_F(Cli, ReadOnlyFileIsNotWritten) {
    if (cli::on_windows()) GTEST_SKIP() << "file modes are POSIX";
    // Root may write to a file whatever its mode, so the test needs a run under an unprivileged
    // user and is skipped, with the reason, where that can't be had.
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    put(kStates);
    ASSERT_EQ(chmod(dir_.file("chr.cns").c_str(), 0444), 0);
    cli::Options options;
    options.input = "y";
    options.cwd = dir_.path();
    options.as_nobody = true;
    // The file can still be read, so the run gets as far as the prompt; the refusal comes with the
    // save and ends with status 1.
    expect_run(run({"-q", "chr.cns", "2"}, options), 1, "Save (y/n)? y\nError writing file\n");
    EXPECT_EQ(bytes(), kStates);
    EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
}

// A file-size limit stops the save half way whether or not SIGXFSZ is
// ignored: the file stays as it was and nothing is left beside it.
TEST_F(Cli, FileSizeLimitDuringTheSave) {
    if (cli::on_windows()) GTEST_SKIP() << "resource limits of a POSIX process";
    // 300000 filler bytes put the saved file far above the limit of 100000 set below, so the write
    // has to fail partway and not at the opening.
    const std::string big = std::string(kStates) + std::string(300000, ';') + "\r\n";
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
        // Put back for each round, so that damage from the first one can't pass into the second.
        put(big);
        cli::Options options;
        options.input = "y";
        options.cwd = dir_.path();
        options.file_size_limit = 100000;
        // By default SIGXFSZ ends the process, and when it is ignored the write fails with an
        // error instead. Both rounds expect the same message and status 1, so the tool has to
        // survive the signal.
        options.size_signal_ignored = ignored;
        expect_run(run({"-q", "chr.cns", "2"}, options), 1, "Save (y/n)? y\nError writing file\n");
        EXPECT_EQ(bytes(), big);
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
}

namespace {

// States -3, 200 and 3000, and a section above any Statedef, which belongs
// to no known state.
const char kSteered[] =
    "[State 0, before]\n"          // 1
    "type = LifeAdd\n"             // 2
    "value = 10\n"                 // 3
    "[Statedef -3]\n"              // 4
    "[State -3, 1]\n"              // 5
    "type = LifeAdd\n"             // 6
    "value = 20\n"                 // 7
    "[Statedef 200]\n"             // 8
    "[State 200, 1]\n"             // 9
    "type = HitDef\n"              // 10
    "damage = 30, 10\n"            // 11
    "fall.damage = 1.5\n"          // 12: left unchanged
    "[State 200, 2]\n"             // 13
    "type = HitDef\n"              // 14
    "damage = var(1)\n"            // 15: passed over without -e
    "[Statedef 3000]\n"            // 16
    "[State 3000, 1]\n"            // 17
    "type = Projectile\n"          // 18: only with -a
    "damage = 100, 20\n"           // 19
    "[State 3000, 2]\n"            // 20
    "type = LifeAdd\n"             // 21
    "value = -50\n";               // 22

// kSteered with `values` in place of its value lines, in their order, and
// CR LF line ends: as saved.
std::string steered_saved(const std::vector<std::string> &values) {
    std::string out;
    size_t next = 0;
    const std::string text = kSteered;
    // Relies on the text ending in a line feed. Without one, find would return npos, end + 1 would
    // wrap to 0 and the loop would start over.
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find('\n', begin);
        std::string line = text.substr(begin, end - begin);
        const size_t eq = line.find(" = ");
        // A value line is one with " = " that doesn't begin with "type"; it keeps its key and the
        // three characters behind it. kSteered has seven such lines, so `values` needs seven
        // entries in file order, unchanged ones included; at() throws if there are too few.
        if (eq != std::string::npos && line.compare(0, 4, "type") != 0) line = line.substr(0, eq + 3) + values.at(next++);
        out += line + "\r\n";
        begin = end + 1;
    }
    return out;
}

// The lines printed at factor 2, one constant per state, so that a row can put together what its
// state list lets through.
const char kBefore[] = "   3: [State 0, before] LifeAdd: value (10) -> (20)\n";
const char kMinus3[] = "   7: [State -3, 1] LifeAdd: value (20) -> (40)\n";
const char k200[] =
    "  11: [State 200, 1] HitDef: damage (30,10) -> (60,10)\n"
    "  12: [State 200, 1] HitDef: fall.damage (1.5) left unchanged: not a plain number\n";
const char kProjectile[] = "  19: [State 3000, 1] Projectile: damage (100,20) -> (200,20)\n";
const char k3000[] = "  22: [State 3000, 2] LifeAdd: value (-50) -> (-100)\n";
const char kDry[] = "Dry run: nothing saved.\n\n";
const char kAborted[] = "Save (y/n)? n\nAborted.\n\n";

}  // namespace

// Bundles, words, state lists and the dry run, each with the summary its
// kind of run prints; the file is saved only where the answer is yes.
TEST_F(Cli, SteeredRunsAndTheirSummary) {
    // The factor is 2 and the answer "n" in every row, so a file is saved only where the options
    // themselves say yes.
    struct Row {
        Args options;  // in front of "chr.cns 2"
        int status;
        std::string out;
        std::string saved;  // empty: the file stays as it was
    };
    const std::string all = std::string(kBefore) + kMinus3 + k200 + k3000;
    const std::string summary_all = "Summary: scaled 4, left unchanged 1, passed over 1, files to save 1\n";
    const std::string saved_all = steered_saved({"20", "40", "60, 10", "1.5", "var(1)", "100, 20", "-100"});
    const std::string saved_3000 = steered_saved({"10", "20", "30, 10", "1.5", "var(1)", "200, 20", "-100"});
    const std::vector<Row> rows = {
        {{}, 0, all + kAborted, ""},
        {{"-qy"}, 0, "Save (y/n)? y\nSaved.\n\n", saved_all},
        {{"-yq"}, 0, "Save (y/n)? y\nSaved.\n\n", saved_all},
        {{"-quiet", "-yes"}, 0, "Save (y/n)? y\nSaved.\n\n", saved_all},
        {{"-y"}, 0, all + "Save (y/n)? y\nSaved.\n\n", saved_all},
        {{"-n"}, 0, all + summary_all + kDry, ""},
        {{"-ny"}, 0, all + summary_all + kDry, ""},
        {{"-y", "-n"}, 0, all + summary_all + kDry, ""},
        {{"-qn"}, 0, kDry, ""},
        {{"-gn"}, 0,
         std::string(kBefore) + kMinus3 + "  11: [State 200, 1] HitDef: damage (30,10) -> (60,20)\n" +
             "  12: [State 200, 1] HitDef: fall.damage (1.5) left unchanged: not a plain number\n" + k3000 + summary_all +
             kDry,
         ""},
        {{"-b"}, 0, all + summary_all + kAborted, ""},
        {{"-l"}, 0, all + summary_all + kAborted, ""},
        {{"-e"}, 0,
         std::string(kBefore) + kMinus3 + "  11: [State 200, 1] HitDef: damage (30,10) -> (60,10)\n" +
             "  12: [State 200, 1] HitDef: fall.damage (1.5) -> (floor((1.5)*2 + 0.5))\n" +
             "  15: [State 200, 2] HitDef: damage (var(1)) -> (floor((var(1))*2 + 0.5))\n" + k3000 +
             "Summary: scaled 6, left unchanged 0, passed over 0, files to save 1\n" + kAborted,
         ""},
        {{"-gr", "3000-4999"}, 0,
         std::string(k3000) + "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\n" + kAborted, ""},
        {{"-ar3000-4999", "-y"}, 0,
         std::string(kProjectile) + k3000 + "Summary: scaled 2, left unchanged 0, passed over 0, files to save 1\n" +
             "Save (y/n)? y\nSaved.\n\n",
         saved_3000},
        {{"-all", "-r", "3000"}, 0,
         std::string(kProjectile) + k3000 + "Summary: scaled 2, left unchanged 0, passed over 0, files to save 1\n" +
             kAborted,
         ""},
        {{"-r", "-3--1,200"}, 0,
         std::string(kMinus3) + k200 + "Summary: scaled 2, left unchanged 1, passed over 1, files to save 1\n" + kAborted,
         ""},
        {{"-r", "-3", "-r", "0200"}, 0,
         std::string(kMinus3) + k200 + "Summary: scaled 2, left unchanged 1, passed over 1, files to save 1\n" + kAborted,
         ""},
        {{"-r", "-2147483648-2147483647", "-n"}, 0,
         std::string(kMinus3) + k200 + k3000 + "Summary: scaled 3, left unchanged 1, passed over 1, files to save 1\n" +
             kDry,
         ""},
        {{"-r0"}, 0, "Summary: scaled 0, left unchanged 0, passed over 0, files to save 1\n" + std::string(kAborted), ""},
        {{"-qr", "200"}, 0, kAborted, ""},
        {{"-rg"}, 1, "Error: Invalid state list g\n", ""},
        {{"-r", "200,"}, 1, "Error: Invalid state list 200,\n", ""},
        {{"-r", "200,,210"}, 1, "Error: Invalid state list 200,,210\n", ""},
        {{"-r", "4999-3000"}, 1, "Error: Invalid state list 4999-3000\n", ""},
        {{"-r", "+200"}, 1, "Error: Invalid state list +200\n", ""},
        {{"-r", "2147483648"}, 1, "Error: Invalid state list 2147483648\n", ""},
        {{"-r", "200", "-r", "x", "-y"}, 1, "Error: Invalid state list x\n", ""},
        {{"-Gr", "200"}, 1, "Error: Invalid option -G\n\n", ""},
        {{"-nX"}, 0, all + summary_all + kDry, ""},  // not a bundle: the first letter counts
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.options));
        put(kSteered);
        Args args = row.options;
        args.insert(args.end(), {"chr.cns", "2"});
        expect_run(go(args, "n"), row.status, row.out);
        // An empty `saved` stands for the untouched input, which still has its LF ends; any save
        // would have turned them into CR LF.
        EXPECT_EQ(bytes(), row.saved.empty() ? std::string(kSteered) : row.saved);
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
    // An -r with nothing behind it.
    put(kSteered);
    // With -r as the last argument the list is empty and is refused, so the message ends in a
    // space. The bundle -gr in the next run must do the same, and there -y would otherwise save.
    expect_run(go({"chr.cns", "2", "-r"}, "y"), 1, "Error: Invalid state list \n");
    expect_run(go({"-y", "chr.cns", "2", "-gr"}), 1, "Error: Invalid state list \n");
    EXPECT_EQ(bytes(), kSteered);
}

// A dry run writes nothing, not even with -y and -b: the bytes, the time of
// the last change and the folder stay as they were.
TEST_F(Cli, DryRunLeavesTheFileAsItWas) {
    // Written once, before the first stat; writing it again inside the loop would move the time
    // that each pass compares with.
    put(kStates);
    struct stat before;
    ASSERT_EQ(stat(dir_.file("chr.cns").c_str(), &before), 0);
    // -n stands first, last in a bundle, and in a bundle with -b and -l, each time together with
    // -y. The answer "y" is offered as well, so a prompt that wrongly appeared would lead to a
    // save.
    for (const Args &args : {Args{"-n", "-y", "-b", "chr.cns", "2"}, Args{"-ybn", "-q", "chr.cns", "2"},
                             Args{"-gaebln", "-y", "chr.cns", "0.5"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const cli::Result r = go(args, "y");
        EXPECT_EQ(r.status, 0);
        const std::string dry = cli::console(kDry);
        // Stops the test when the output is shorter than the expected ending; the subtraction in
        // the next line would wrap around and substr would throw.
        ASSERT_GE(r.out.size(), dry.size());
        EXPECT_EQ(r.out.substr(r.out.size() - dry.size()), dry);
        // Rules out the prompt and "Saved." alike. The search is case sensitive, so "nothing
        // saved" and "files to save" don't match.
        EXPECT_EQ(r.out.find("Save"), std::string::npos);
        struct stat after;
        ASSERT_EQ(stat(dir_.file("chr.cns").c_str(), &after), 0);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        // The nanoseconds catch a rewrite within the same second, which the comparison of st_mtime
        // would miss.
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(bytes(), kStates);
        // No .bak may appear either, although -b is in each of the argument lists.
        EXPECT_EQ(entries(), std::vector<std::string>{"chr.cns"});
    }
}

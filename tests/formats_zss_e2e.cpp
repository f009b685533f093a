// End-to-end: the open engine's characters. A .zss state file given directly
// and named by a .def (and in place of a missing name), files it refuses,
// red life in both formats, and the files that hold no states.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using Args = std::vector<std::string>;

using cli::expect_run;

namespace {

// A made-up .zss file: each line with its own line end, CR LF and LF mixed,
// the last without one.
const std::vector<std::pair<std::string, std::string>> kAttacks = {
    {"# made-up attacks", "\r\n"},                                                  // 1
    {"[StateDef 200; type: S; movetype: A;", "\r\n"},                               // 2
    {"  anim: 200;]   # light punch", "\r\n"},                                      // 3
    {"HitDef{attr: S, NA; damage: 20, 5; # light", "\r\n"},                         // 4
    {"  fall.damage: 10;", "\r\n"},                                                 // 5
    {"  hitsound: 5, 0}", "\r\n"},                                                  // 6
    {"if animElem = 3 {", "\n"},                                                    // 7
    {"  if time > 0 {", "\n"},                                                      // 8
    {"    hitDef{damage: 40, 10;   # given twice: the last counts", "\n"},          // 9
    {"      damage: 30, 8;", "\n"},                                                 // 10
    {"      fall.damage: 15 # after a value", "\n"},                                // 11
    {"    }", "\n"},                                                                // 12
    {"  }", "\n"},                                                                  // 13
    {"}", "\n"},                                                                    // 14
    {"[StateDef 210]", "\n"},                                                       // 15
    {"HitDef{damage: 50,", "\r\n"},                                                 // 16
    {"          12;  # on two lines", "\r\n"},                                      // 17
    {"  fall.damage: 9}", "\n"},                                                    // 18
    {"[statedef 1000]", "\n"},                                                      // 19
    {"Projectile{projanim: 1000; damage: 60, 15; text: \"# not a comment\"}", "\n"},  // 20
    {"if var(1) { TargetLifeAdd{value: -78} }", "\r\n"},                            // 21
    {"call Deal(30, 4);", "\n"},                                                    // 22
    {"[Function Deal(dam, guard)]", "\n"},                                          // 23
    {"HitDef{damage: $dam, $guard}", "\n"},                                         // 24
    {"LifeAdd{value: -10}", "\n"},                                                  // 25
    {"[StateDef -3]", "\r\n"},                                                      // 26
    {"LifeAdd{value: -2}    # poison", "\r\n"},                                     // 27
    {"[StateDef +1]", "\r\n"},                                                      // 28
    {"LifeAdd{value: -1; redirectid: var(3)}", "\r\n"},                             // 29
    {"LifeAdd{value: -4}", ""},                                                     // 30
};

// The file with the lines `changed` (numbered from 1) replaced, line ends kept.
std::string attacks(const std::map<int, std::string> &changed = {}) {
    std::string out;
    // The map counts lines from 1 and the vector from 0, so index 3 looks up key 4. A key outside
    // 1 to 30 matches no line and is dropped without notice.
    for (size_t i = 0; i < kAttacks.size(); ++i) {
        const auto line = changed.find(static_cast<int>(i) + 1);
        out += (line == changed.end() ? kAttacks[i].first : line->second) + kAttacks[i].second;
    }
    return out;
}

// What the factor 0.5 makes of the lines whose values every run scales.
const std::map<int, std::string> kHitDefs = {
    {4, "HitDef{attr: S, NA; damage: 10, 5; # light"},
    {5, "  fall.damage: 5;"},
    {10, "      damage: 15, 8;"},
    {11, "      fall.damage: 8 # after a value"},
    {18, "  fall.damage: 5}"},
};

std::map<int, std::string> with(std::map<int, std::string> lines, const std::map<int, std::string> &more) {
    for (const auto &line : more) lines[line.first] = line.second;
    return lines;
}

const char kHitDefReport[] =
    "   4: [StateDef 200] HitDef: damage (20,5) -> (10,5)\n"
    "   5: [StateDef 200] HitDef: fall.damage (10) -> (5)\n"
    "  10: [StateDef 200] hitDef: damage (30,8) -> (15,8)\n"
    "  11: [StateDef 200] hitDef: fall.damage (15) -> (8)\n"
    "  16: [StateDef 210] HitDef: damage (50,           12) left unchanged: spans lines\n"
    "  18: [StateDef 210] HitDef: fall.damage (9) -> (5)\n";

// These two lines appear only in runs with -a. Without it, Projectile and TargetLifeAdd are
// neither reported nor counted as passed over.
const char kAllReport[] =
    "  20: [StateDef 1000] Projectile: damage (60,15) -> (30,15)\n"
    "  21: [StateDef 1000] TargetLifeAdd: value (-78) -> (-39)\n";

const char kOwnLife[] =
    "  25: [Function Deal] LifeAdd: value (-10) left unchanged: own life in a function\n"
    "  27: [StateDef -3] LifeAdd: value (-2) left unchanged: own life in state -3\n"
    "  29: [StateDef +1] LifeAdd: value (-1) -> (-1)\n"
    "  30: [StateDef +1] LifeAdd: value (-4) left unchanged: own life in state +1\n";

// Without -a, the same four LifeAdd lines are all scaled, whoever's life they change and whether
// they stand in a function, a negative state or the +1 state.
const char kLifeScaled[] =
    "  25: [Function Deal] LifeAdd: value (-10) -> (-5)\n"
    "  27: [StateDef -3] LifeAdd: value (-2) -> (-1)\n"
    "  29: [StateDef +1] LifeAdd: value (-1) -> (-1)\n"
    "  30: [StateDef +1] LifeAdd: value (-4) -> (-2)\n";

const std::map<int, std::string> kLifeLines = {
    {25, "LifeAdd{value: -5}"}, {27, "LifeAdd{value: -1}    # poison"}, {30, "LifeAdd{value: -2}"}};

const std::map<int, std::string> kAllLines = {
    {20, "Projectile{projanim: 1000; damage: 30, 15; text: \"# not a comment\"}"},
    {21, "if var(1) { TargetLifeAdd{value: -39} }"}};

// The y after the question is the answer that was given, so this text fits only runs answered with
// y. It also stands in the -q runs: -q drops the report but not the question.
const char kSaved[] = "Save (y/n)? y\nSaved.\n\n";

// A string literal's bytes, NUL bytes included.
template <size_t N>
std::string literal(const char (&text)[N]) {
    // N counts the NUL that the compiler puts at the end of a literal, hence N - 1. Building the
    // string from the pointer alone would stop at the first NUL inside the text and cut the test
    // data short.
    return std::string(text, N - 1);
}

// GoogleTest builds a new fixture object for each test, so each one works in its own dir_ and may
// reuse file names such as atk.zss. Within one test the files stay from run to run and have to be
// put back by hand.
class Zss : public testing::Test {
protected:
    // Runs the tool inside dir_, so the names in args, and those in the expected output, are
    // relative to it. The answer to the save question is y unless a test passes another.
    cli::Result go(const Args &args, const std::string &answer = "y") {
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        return cli::run(args, options);
    }
    void put(const std::string &name, const std::string &bytes) { cli::write_bytes(dir_.file(name), bytes); }
    std::string bytes(const std::string &name) const { return cli::read_bytes(dir_.file(name)); }

    cli::TempDir dir_;
};

}  // namespace

// Every option that changes what is scaled, on the whole file: the report
// and every byte written, line ends as read with or without -l.
TEST_F(Zss, WholeReportAndFile) {
    struct Row {
        Args options;
        std::string out;
        std::string after;
    };
    // The plain run prints no summary line, while the rows with -a, -e or -r do. Both strings
    // serve the first two rows, as -q and -l must not alter the bytes that are written.
    const std::string plain = std::string(kHitDefReport) + kLifeScaled;
    const std::string plain_after = attacks(with(kHitDefs, kLifeLines));
    const std::vector<Row> rows = {
        {{}, plain + kSaved, plain_after},
        {{"-q", "-l"}, kSaved, plain_after},
        {{"-a"},
         std::string(kHitDefReport) + kAllReport + kOwnLife +
             "Summary: scaled 8, left unchanged 4, passed over 1, files to save 1\n" + kSaved,
         attacks(with(kHitDefs, kAllLines))},
        {{"-e"},
         std::string(kHitDefReport) +
             "  24: [Function Deal] HitDef: damage ($dam, $guard) -> (floor(($dam)*0.5 + 0.5), $guard)\n" +
             kLifeScaled + "Summary: scaled 10, left unchanged 1, passed over 0, files to save 1\n" + kSaved,
         attacks(with(with(kHitDefs, kLifeLines), {{24, "HitDef{damage: floor(($dam)*0.5 + 0.5), $guard}"}}))},
        {{"-g", "-a", "-e"},
         "   4: [StateDef 200] HitDef: damage (20,5) -> (10,3)\n"
         "   5: [StateDef 200] HitDef: fall.damage (10) -> (5)\n"
         "  10: [StateDef 200] hitDef: damage (30,8) -> (15,4)\n"
         "  11: [StateDef 200] hitDef: fall.damage (15) -> (8)\n"
         "  16: [StateDef 210] HitDef: damage (50,           12) left unchanged: spans lines\n"
         "  18: [StateDef 210] HitDef: fall.damage (9) -> (5)\n"
         "  20: [StateDef 1000] Projectile: damage (60,15) -> (30,8)\n"
         "  21: [StateDef 1000] TargetLifeAdd: value (-78) -> (-39)\n"
         "  24: [Function Deal] HitDef: damage ($dam, $guard) -> "
         "(floor(($dam)*0.5 + 0.5), floor(($guard)*0.5 + 0.5))\n" +
             std::string(kOwnLife) + "Summary: scaled 9, left unchanged 4, passed over 0, files to save 1\n" + kSaved,
         attacks(with(kHitDefs, {{4, "HitDef{attr: S, NA; damage: 10, 3; # light"},
                                 {10, "      damage: 15, 4;"},
                                 {20, "Projectile{projanim: 1000; damage: 30, 8; text: \"# not a comment\"}"},
                                 {21, "if var(1) { TargetLifeAdd{value: -39} }"},
                                 {24, "HitDef{damage: floor(($dam)*0.5 + 0.5), floor(($guard)*0.5 + 0.5)}"}}))},
        // -r selects by the StateDef's number: never the extra state or a function.
        {{"-a", "-r", "200,1000,1,-3"},
         "   4: [StateDef 200] HitDef: damage (20,5) -> (10,5)\n"
         "   5: [StateDef 200] HitDef: fall.damage (10) -> (5)\n"
         "  10: [StateDef 200] hitDef: damage (30,8) -> (15,8)\n"
         "  11: [StateDef 200] hitDef: fall.damage (15) -> (8)\n" +
             std::string(kAllReport) +
             "  27: [StateDef -3] LifeAdd: value (-2) left unchanged: own life in state -3\n" +
             "Summary: scaled 6, left unchanged 1, passed over 0, files to save 1\n" + kSaved,
         attacks(with({{4, kHitDefs.at(4)}, {5, kHitDefs.at(5)}, {10, kHitDefs.at(10)}, {11, kHitDefs.at(11)}},
                      kAllLines))},
        {{"-r", "210"},
         "  16: [StateDef 210] HitDef: damage (50,           12) left unchanged: spans lines\n"
         "  18: [StateDef 210] HitDef: fall.damage (9) -> (5)\n"
         "Summary: scaled 1, left unchanged 1, passed over 0, files to save 1\n" + std::string(kSaved),
         attacks({{18, kHitDefs.at(18)}})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.options));
        // Each run saves its result over the file, so the original has to be written again before
        // the next row; otherwise the values would be halved twice.
        put("atk.zss", attacks());
        Args args = row.options;
        args.insert(args.end(), {"atk.zss", "0.5"});
        expect_run(go(args), 0, row.out);
        EXPECT_EQ(bytes("atk.zss"), row.after);
    }
    // After all the rows only the file itself may be left: no run was given -b, so a backup or a
    // leftover working file would show up here.
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"atk.zss"}));
}

// A file in which nothing changes is not written; -n writes nothing.
TEST_F(Zss, NothingToWriteAndDryRun) {
    // One value that is not a plain number holds back its whole pair, so the 10 beside 0x1 is not
    // doubled either. The 0 counts as scaled, but 0 * 2 is 0 and the text stays the same.
    const std::string same = "[StateDef 1]\nHitDef{damage: 10, 0x1}\nLifeAdd{value: 0}\n";
    put("same.zss", same);
    // With nothing to save the question is not asked, and -b makes no backup; the folder listing
    // at the end of the test would show same.zss.bak.
    expect_run(go({"-b", "same.zss", "2"}), 0,
               "   2: [StateDef 1] HitDef: damage (10, 0x1) left unchanged: not a plain number\n"
               "   3: [StateDef 1] LifeAdd: value (0) -> (0)\n"
               "Summary: scaled 1, left unchanged 1, passed over 0, files to save 0\n"
               "Nothing to save.\n\n");
    EXPECT_EQ(bytes("same.zss"), same);
    put("atk.zss", attacks());
    // Doubling would change this file, so it is -n alone that keeps the bytes as they were. With
    // -q the report and the summary are gone too, which leaves the one line about the dry run.
    expect_run(go({"-q", "-n", "atk.zss", "2"}), 0, "Dry run: nothing saved.\n\n");
    EXPECT_EQ(bytes("atk.zss"), attacks());
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"atk.zss", "same.zss"}));
}

// NUL, Ctrl-Z and carriage returns anywhere are ordinary bytes: they come
// back as they were, the values behind them scaled, with or without -l.
TEST_F(Zss, EveryOtherByteAsRead) {
    // The data starts with a UTF-8 byte order mark, which must not hide the first header, and has
    // line ends of CR CR LF. literal() is needed for the NUL bytes. In the last line only the -4
    // before the NUL is scaled; the -5 behind it has to come back as read.
    const std::string before = literal("\xEF\xBB\xBF[StateDef 1]\r\r\n"
                                       "# a Ctrl-Z \x1a and a NUL \0 in a comment\n"
                                       "HitDef{damage: 10;\r text: \"\x1a\"}\r\n"
                                       "# \x1a\r\r\n"
                                       "LifeAdd{value: -4\0 -5}");
    const std::string after = literal("\xEF\xBB\xBF[StateDef 1]\r\r\n"
                                      "# a Ctrl-Z \x1a and a NUL \0 in a comment\n"
                                      "HitDef{damage: 20;\r text: \"\x1a\"}\r\n"
                                      "# \x1a\r\r\n"
                                      "LifeAdd{value: -8\0 -5}");
    // Both runs are held to the same expected bytes, so -l may not change a line end here either.
    for (const Args &options : {Args{}, Args{"-l"}}) {
        put("z.zss", before);
        Args args = options;
        args.insert(args.end(), {"-q", "z.zss", "2"});
        expect_run(go(args), 0, kSaved);
        EXPECT_EQ(bytes("z.zss"), after);
    }
}

// A file the engine refuses, given directly: nothing is asked or written.
TEST_F(Zss, BrokenFileGivenDirectly) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"[StateDef 1]\n\nHitDef{damage: 10; text: \"open}\n", "line 3: a \" with no partner on its line"},
        {"[StateDef 1]\r\nif time = 0 {\r\n  HitDef{damage: 10}\r\n[StateDef 2]\r\n", "line 2: a { never closed"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.second);
        put("bad.zss", row.first);
        // The second set of options shows that -q does not silence the refusal and that -a does
        // not change it.
        for (const Args &args : {Args{"bad.zss", "2"}, Args{"-q", "-a", "bad.zss", "2"}}) {
            const cli::Result r = go(args);
            expect_run(r, 1, "Can't read bad.zss\n");
            // The reason, with its line number, goes to the error stream, while the regular output
            // holds only the short "Can't read" line checked above.
            EXPECT_EQ(r.err, cli::console("hitscale: bad.zss: not a well-formed .zss file (" + row.second + ")\n"));
            EXPECT_EQ(bytes("bad.zss"), row.first);
        }
    }
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"bad.zss"}));
}

// A character of .zss files: one named as written, one in place of a
// missing x.cns, two the engine refuses, and files without states.
TEST_F(Zss, Character) {
    ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
    // The .def names x.cns, but only x.cns.zss exists, so that file is used and reported under its
    // full name. open.zss has a quote without a partner, and never.zss a brace still open at the
    // end of the file; empty.st and notes.zss are readable but hold no states.
    const std::map<std::string, std::string> before = {
        {"chr/chr.def",
         "[Files]\r\ncmd = chr.cmd\r\ncns = chr.cns\r\nst = atk.zss\r\nst1 = x.cns\r\nst2 = open.zss\r\n"
         "st3 = never.zss\r\nst4 = empty.st\r\nst5 = notes.zss\r\n"},
        {"chr/chr.cmd", "[Command]\r\nname = \"x\"\r\ncommand = x\r\n"},
        {"chr/chr.cns", "[Data]\r\nlife = 1000\r\n"},
        {"chr/atk.zss", attacks()},
        {"chr/x.cns.zss", "[StateDef 300]\nHitDef{damage: 30, 6}\n"},
        {"chr/open.zss", "[StateDef 1]\n\nHitDef{damage: 10; text: \"open}\n"},
        {"chr/never.zss", "[StateDef 1]\nif time = 0 {\n  HitDef{damage: 10}\n"},
        {"chr/empty.st", "; nothing here yet\r\n[Data]\r\nx = 1\r\n"},
        {"chr/notes.zss", "# nothing here yet\n"},
    };
    const char kNotes[] =
        "chr/open.zss: not a well-formed .zss file (line 3: a \" with no partner on its line), left alone\n";
    const char kNever[] = "chr/never.zss: not a well-formed .zss file (line 2: a { never closed), left alone\n";
    const char kEmpty[] = "chr/empty.st: no states in this file\n";
    const char kNone[] = "chr/notes.zss: no states in this file\n";
    // Only two of the nine files may change. The refused ones must stay byte for byte as they
    // were, even though each holds a HitDef with a damage that would otherwise be halved.
    std::map<std::string, std::string> after = before;
    after["chr/atk.zss"] = attacks(with(kHitDefs, kAllLines));
    after["chr/x.cns.zss"] = "[StateDef 300]\nHitDef{damage: 15, 6}\n";
    // The files come in the order in which the .def names them, each under a heading. chr.cmd and
    // chr.cns have no states either, but get just the heading without a note. The summary adds the
    // one HitDef of x.cns.zss to the 8 scaled in atk.zss, which makes 9; refused files add nothing
    // to the counts.
    const std::string report = "chr/chr.cmd:\nchr/chr.cns:\nchr/atk.zss:\n" + std::string(kHitDefReport) + kAllReport +
                               kOwnLife +
                               "chr/x.cns.zss:\n"
                               "   2: [StateDef 300] HitDef: damage (30,6) -> (15,6)\n"
                               "chr/open.zss:\n" +
                               kNotes + "chr/never.zss:\n" + kNever + "chr/empty.st:\n" + kEmpty + "chr/notes.zss:\n" +
                               kNone + "Summary: scaled 9, left unchanged 4, passed over 1, files to save 2\n";
    // Gathers the name and bytes of each file in dir_ and in chr, so one comparison finds a
    // changed file as well as one added or missing. The entry chr itself is skipped because it is
    // a folder and has no bytes to read.
    auto files = [&] {
        std::map<std::string, std::string> all;
        for (const std::string &name : dir_.entries())
            if (name != "chr") all[name] = bytes(name);
        for (const std::string &name : cli::folder_entries(dir_.file("chr"))) all["chr/" + name] = bytes("chr/" + name);
        return all;
    };
    // This writes the original files again but removes none, so backups from an earlier run would
    // remain. That is why the run with -b comes last.
    auto reset = [&] {
        for (const auto &f : before) put(f.first, f.second);
    };

    reset();
    // Answering n is not a failure: the whole report is printed, the run ends with 0 and no file
    // is written. The next run can therefore start without a reset.
    expect_run(go({"-a", "chr/chr.def", "0.5"}, "n"), 0, report + "Save (y/n)? n\nAborted.\n\n");
    EXPECT_EQ(files(), before);
    expect_run(go({"-a", "chr/chr.def", "0.5"}), 0, report + kSaved);
    EXPECT_EQ(files(), after);

    reset();
    // With -q the headings, the scaled values and the summary disappear, but the notes about
    // refused files and files without states are still printed.
    expect_run(go({"-q", "-a", "-b", "chr/chr.def", "0.5"}), 0,
               std::string(kNotes) + kNever + kEmpty + kNone + kSaved);
    // A backup holds the bytes from before the run, under the full name with .bak added. Only the
    // two files that were saved get one.
    std::map<std::string, std::string> backed_up = after;
    backed_up["chr/atk.zss.bak"] = before.at("chr/atk.zss");
    backed_up["chr/x.cns.zss.bak"] = before.at("chr/x.cns.zss");
    EXPECT_EQ(files(), backed_up);
}

// Red life follows damage, with -a only, in both formats.
TEST_F(Zss, RedLifeInBothFormats) {
    // The numbers beside the strings are the line numbers the report must give. dizzypoints is
    // there to show that a neighbouring value is not scaled, and the same controller, RedLifeAdd,
    // stands in state 200 and in state -2 because the two are treated differently.
    const std::string cns =
        "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 30, 10\r\nredlife = 20, 6\r\n"  // 1-5
        "dizzypoints = 50\r\n[State 200, 2]\r\ntype = ModifyHitDef\r\ndamage = 40\r\nfall.damage = 8\r\n"  // 6-10
        "redlife = 12\r\n[State 200, 3]\r\ntype = TargetRedLifeAdd\r\nvalue = -30\r\n[State 200, 4]\r\n"  // 11-15
        "type = RedLifeAdd\r\nvalue = -10\r\n[Statedef -2]\r\n[State -2, 1]\r\ntype = RedLifeAdd\r\n"  // 16-20
        "value = -3\r\n";
    // Each value is halved except dizzypoints and the last -3, which is the character's own life
    // in state -2. A single value stays single in the file, although the report shows damage = 40
    // as (40,0).
    const std::string cns_after =
        "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 15, 5\r\nredlife = 10, 3\r\n"
        "dizzypoints = 50\r\n[State 200, 2]\r\ntype = ModifyHitDef\r\ndamage = 20\r\nfall.damage = 4\r\n"
        "redlife = 6\r\n[State 200, 3]\r\ntype = TargetRedLifeAdd\r\nvalue = -15\r\n[State 200, 4]\r\n"
        "type = RedLifeAdd\r\nvalue = -5\r\n[Statedef -2]\r\n[State -2, 1]\r\ntype = RedLifeAdd\r\n"
        "value = -3\r\n";
    // The same controllers and values as in the .cns text, but several to a line, so that edits of
    // different lengths on one line are tested: 30, 10 and 8 lose a digit while 40 does not.
    const std::string zss =
        "[StateDef 200]\r\n"
        "HitDef{damage: 30, 10; redlife: 20, 6; dizzypoints: 50}\r\n"
        "ModifyHitDef{damage: 40; fall.damage: 8; redlife: 12}\r\n"
        "TargetRedLifeAdd{value: -30}\r\n"
        "RedLifeAdd{value: -10}\r\n"
        "[StateDef -2]\r\n"
        "RedLifeAdd{value: -3}\r\n";
    const std::string zss_after =
        "[StateDef 200]\r\n"
        "HitDef{damage: 15, 5; redlife: 10, 3; dizzypoints: 50}\r\n"
        "ModifyHitDef{damage: 20; fall.damage: 4; redlife: 6}\r\n"
        "TargetRedLifeAdd{value: -15}\r\n"
        "RedLifeAdd{value: -5}\r\n"
        "[StateDef -2]\r\n"
        "RedLifeAdd{value: -3}\r\n";
    struct Format {
        const char *name;
        std::string before;
        std::string hit_only;  // after -g
        std::string after;     // after -g -a
        std::string report;    // of -g -a, its first line that of -g
    };
    // The text expected after -g alone is the HitDef damage already halved, followed by the rest
    // of the original cut out from the next value or line on. ModifyHitDef and both red life
    // controllers thus have to stay as read without -a.
    const std::vector<Format> formats = {
        {"red.cns", cns,
         "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 15, 5\r\n" + cns.substr(cns.find("redlife")),
         cns_after,
         "   4: [State 200, 1] HitDef: damage (30,10) -> (15,5)\n"
         "   5: [State 200, 1] HitDef: redlife (20,6) -> (10,3)\n"
         "   9: [State 200, 2] ModifyHitDef: damage (40,0) -> (20,0)\n"
         "  10: [State 200, 2] ModifyHitDef: fall.damage (8) -> (4)\n"
         "  11: [State 200, 2] ModifyHitDef: redlife (12,0) -> (6,0)\n"
         "  14: [State 200, 3] TargetRedLifeAdd: value (-30) -> (-15)\n"
         "  17: [State 200, 4] RedLifeAdd: value (-10) -> (-5)\n"
         "  21: [State -2, 1] RedLifeAdd: value (-3) left unchanged: own life in state -2\n"},
        {"red.zss", zss,
         "[StateDef 200]\r\nHitDef{damage: 15, 5; redlife: 20, 6; dizzypoints: 50}\r\n" +
             zss.substr(zss.find("ModifyHitDef")),
         zss_after,
         "   2: [StateDef 200] HitDef: damage (30,10) -> (15,5)\n"
         "   2: [StateDef 200] HitDef: redlife (20,6) -> (10,3)\n"
         "   3: [StateDef 200] ModifyHitDef: damage (40,0) -> (20,0)\n"
         "   3: [StateDef 200] ModifyHitDef: fall.damage (8) -> (4)\n"
         "   3: [StateDef 200] ModifyHitDef: redlife (12,0) -> (6,0)\n"
         "   4: [StateDef 200] TargetRedLifeAdd: value (-30) -> (-15)\n"
         "   5: [StateDef 200] RedLifeAdd: value (-10) -> (-5)\n"
         "   7: [StateDef -2] RedLifeAdd: value (-3) left unchanged: own life in state -2\n"},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        put(f.name, f.before);
        // The first line of the full report, its line break included, is all that a run with -g
        // alone prints before the question. There is no summary, as -g by itself does not call for
        // one.
        expect_run(go({"-g", f.name, "0.5"}), 0, f.report.substr(0, f.report.find('\n') + 1) + kSaved);
        EXPECT_EQ(bytes(f.name), f.hit_only);
        // The run above saved its result, so the file is written afresh; a second pass over it
        // would turn the 15 into 8.
        put(f.name, f.before);
        expect_run(go({"-g", "-a", f.name, "0.5"}), 0,
                   f.report + "Summary: scaled 7, left unchanged 1, passed over 0, files to save 1\n" + kSaved);
        EXPECT_EQ(bytes(f.name), f.after);
    }
}

// A file given directly with no section of states says so in the runs that
// print a summary, with -q too; a run with only the old options does not.
TEST_F(Zss, NoStatesInThisFile) {
    struct Row {
        std::string name;
        std::string bytes;
        Args options;
        std::string out;
    };
    const std::string constants = "[Data]\r\nlife = 1000\r\n";
    // A section for state -1 is enough to count as holding states, even though its only controller
    // is Null and there is nothing to scale.
    const std::string only_minus_one = "[Command]\r\nname = \"x\"\r\n[Statedef -1]\r\n[State -1, x]\r\ntype = Null\r\n";
    // The note depends on the sections, not on whether a value was found: a lone [State 5] without
    // a Statedef before it also prevents the note. With -q the note remains and the summary goes.
    // The run without options asks and says it saved although no byte changes, while the one with
    // -a says there is nothing to save.
    const std::vector<Row> rows = {
        {"c.cns", constants, {"-n"},
         "c.cns: no states in this file\nSummary: scaled 0, left unchanged 0, passed over 0, files to save 0\n"
         "Dry run: nothing saved.\n\n"},
        {"c.cns", constants, {"-q", "-n"}, "c.cns: no states in this file\nDry run: nothing saved.\n\n"},
        {"c.cns", constants, {}, kSaved},
        {"c.cns", "[Data]\r\nlife = 1000\r\n[State 5]\r\ntype = Null\r\n", {"-n"},
         "Summary: scaled 0, left unchanged 0, passed over 0, files to save 0\nDry run: nothing saved.\n\n"},
        {"c.cmd", only_minus_one, {"-n"},
         "Summary: scaled 0, left unchanged 0, passed over 0, files to save 0\nDry run: nothing saved.\n\n"},
        {"n.zss", "# notes\n", {"-a"},
         "n.zss: no states in this file\nSummary: scaled 0, left unchanged 0, passed over 0, files to save 0\n"
         "Nothing to save.\n\n"},
        {"n.ZSS", "", {"-q", "-y"}, "Save (y/n)? y\nSaved.\n\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name + " " + testing::PrintToString(row.options));
        // Rows share names but not contents, so the file is written anew for each of them. None of
        // the runs may change it, which the last check of the loop confirms.
        put(row.name, row.bytes);
        Args args = row.options;
        args.insert(args.end(), {row.name, "2"});
        expect_run(go(args), 0, row.out);
        EXPECT_EQ(bytes(row.name), row.bytes);
    }
}

// Who runs a state is read from the files of both formats: a step in the
// command file leads the character into a .zss state, one in a .zss file
// into a .cns state; the state a .zss HitDef sends the opponent into is
// scaled.
TEST_F(Zss, WhoRunsAStateReadsBothFormats) {
    ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
    put("chr/c.def", "[Files]\r\ncmd = c.cmd\r\nst = super.zss\r\nst2 = more.cns\r\n");
    put("chr/c.cmd", "[Statedef -1]\r\n[State -1, super]\r\ntype = ChangeState\r\nvalue = 3000\r\n");
    // The character enters 3000 through the ChangeState in c.cmd, so the LifeAdd there is its own
    // life and stays. State 3010 is reached by p2stateno, so the opponent runs it and its -40 is
    // scaled as damage. The changeState in StateDef -1 leads to 3100, which lies in the other file
    // and in the other format.
    put("chr/super.zss",
        "[StateDef 3000]\n"
        "LifeAdd{value: -10}\n"
        "HitDef{damage: 50; p2stateno: 3010}\n"
        "[StateDef 3010]\n"
        "LifeAdd{value: -40}\n"
        "[StateDef -1]\n"
        "if command = \"x\" { changeState{value: 3100} }\n");
    // Nothing in this file tells who runs 3100. Only the step in super.zss does, so without
    // reading that the -5 could not be reported as own life.
    put("chr/more.cns", "[Statedef 3100]\r\n[State 3100, x]\r\ntype = LifeAdd\r\nvalue = -5\r\n");
    // Two values are scaled, the HitDef damage and the LifeAdd of 3010, and both lie in super.zss,
    // which leaves one file to save. c.cmd was read for its step but has nothing to scale, so only
    // its heading is printed.
    expect_run(go({"-n", "-a", "chr/c.def", "0.5"}), 0,
               "chr/c.cmd:\n"
               "chr/super.zss:\n"
               "   2: [StateDef 3000] LifeAdd: value (-10) left unchanged: own life in state 3000\n"
               "   3: [StateDef 3000] HitDef: damage (50,0) -> (25,0)\n"
               "   5: [StateDef 3010] LifeAdd: value (-40) -> (-20)\n"
               "chr/more.cns:\n"
               "   4: [State 3100, x] LifeAdd: value (-5) left unchanged: own life in state 3100\n"
               "Summary: scaled 2, left unchanged 2, passed over 0, files to save 1\n"
               "Dry run: nothing saved.\n\n");
}

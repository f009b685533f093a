// The command line read into options, without running anything.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Puts the program name in slot 0, so args[0] is argv[1], as in a real start. The pointers lead
// into the strings of `args` and the array itself is gone on return, so the result can't lean on
// argv. No null pointer closes the array, so the count alone bounds it. The version passed here is
// the one the --version and usage rows expect back.
CommandLine read(const Args &args) {
    std::vector<const char *> argv = {"hitscale"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    return read_command_line(static_cast<int>(argv.size()), argv.data(), "7.8.9");
}

// The options a row expects: their letters in the order q g y a e b l n,
// the states of -r and the table of -t.
struct Expected {
    // Compared as an exact string with what letters_of() builds, so a row must keep that order
    // whatever the order on its command line: "-bye" is expected as "yeb".
    const char *letters;
    // Ranges in the order given, both ends included; a single state n is {n, n}. Empty also means
    // that select_states must be false.
    std::vector<std::pair<int, int>> states;
    // Rows without -t leave this out. It must not be null, as the test reads its first character
    // to tell whether a table is expected.
    const char *table = "";
};

// Reads the parsed flags back in one fixed order, so the order and repetition of letters on the
// command line drop out: "-all" sets a once and l twice and comes back as "al".
std::string letters_of(const Options &o) {
    std::string s;
    // The one inverted flag: information is shown unless q is given, so a row that expects no q
    // also checks that show_info starts out true.
    if (!o.scale.show_info) s += 'q';
    if (o.scale.scale_guard) s += 'g';
    if (o.yes_to_all) s += 'y';
    if (o.scale.all_controllers) s += 'a';
    if (o.scale.expressions) s += 'e';
    if (o.keep_backup) s += 'b';
    if (o.keep_line_ends) s += 'l';
    if (o.dry_run) s += 'n';
    return s;
}

// Turns the ranges into pairs, which bring the equality and printing that EXPECT_EQ uses. The
// order is kept, so a test also sees in which order several lists were added.
std::vector<std::pair<int, int>> states_of(const Options &o) {
    std::vector<std::pair<int, int>> s;
    for (const StateRange &r : o.states) s.emplace_back(r.first, r.last);
    return s;
}

}  // namespace

// Each row must parse to a run of a.cns by factor 2, so that only the options differ. A word is a
// bundle when all its letters are options; otherwise its first letter alone counts, which makes
// "-nuke" plain n. An r or t ends the letters and takes the rest of the word, or the next argument
// if nothing is left: "-gtr1.csv" is g with the table r1.csv.
TEST(CommandLine, OptionsThatRun) {
    struct Row {
        Args args;
        Expected expected;
    };
    // Repeated -r adds up while the last -t wins: "-r 200,210,1000-1999 -r 5" gives four ranges,
    // but a.csv followed by b.csv leaves b.csv. The lowest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int before the minus is applied.
    const std::vector<Row> rows = {
        {{"a.cns", "2"}, {"", {}}},
        {{"-gaeb", "a.cns", "2"}, {"gaeb", {}}},
        {{"-qy", "a.cns", "2"}, {"qy", {}}},
        {{"-gqyaebln", "a.cns", "2"}, {"qgyaebln", {}}},
        {{"-quiet", "a.cns", "2"}, {"q", {}}},
        {{"-yes", "a.cns", "2"}, {"y", {}}},
        {{"-guard", "a.cns", "2"}, {"g", {}}},
        {{"-all", "a.cns", "2"}, {"al", {}}},
        {{"-bye", "a.cns", "2"}, {"yeb", {}}},
        {{"-nuke", "a.cns", "2"}, {"n", {}}},
        {{"-gr", "3000-4999", "a.cns", "2"}, {"g", {{3000, 4999}}}},
        {{"-gr3000-4999", "a.cns", "2"}, {"g", {{3000, 4999}}}},
        {{"-r", "-3--1", "a.cns", "2"}, {"", {{-3, -1}}}},
        {{"-r-3", "a.cns", "2"}, {"", {{-3, -3}}}},
        {{"-r", "200,210,1000-1999", "-r", "5", "a.cns", "2"}, {"", {{200, 200}, {210, 210}, {1000, 1999}, {5, 5}}}},
        {{"-ler", "007", "a.cns", "2"}, {"el", {{7, 7}}}},
        {{"-gx", "a.cns", "2"}, {"g", {}}},  // not a bundle: its first letter
        {{"-r", "-2147483648-2147483647", "a.cns", "2"}, {"", {{-2147483647 - 1, 2147483647}}}},
        {{"-t", "moves.csv", "a.cns", "2"}, {"", {}, "moves.csv"}},
        {{"-tmoves.csv", "a.cns", "2"}, {"", {}, "moves.csv"}},
        {{"-gaent", "Moves.CSV", "a.cns", "2"}, {"gaen", {}, "Moves.CSV"}},
        {{"-qt", "out/x.Csv", "a.cns", "2"}, {"q", {}, "out/x.Csv"}},
        {{"-t", "a.csv", "a.cns", "-t", "b.csv", "2"}, {"", {}, "b.csv"}},
        {{"-t", "-y.csv", "a.cns", "2"}, {"", {}, "-y.csv"}},
        {{"-gtr1.csv", "a.cns", "2"}, {"g", {}, "r1.csv"}},  // the rest is the file, r and all
        {{"-table.csv", "a.cns", "2"}, {"", {}, "able.csv"}},  // a bundle: no letter before the t
        {{"-get", "m.csv", "a.cns", "2"}, {"ge", {}, "m.csv"}},
        {{"-r", "1", "-t", "m.csv", "a.cns", "2"}, {"", {{1, 1}}, "m.csv"}},
        {{"-t", ".csv", "a.cns", "2"}, {"", {}, ".csv"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const CommandLine line = read(row.args);
        // A row that does not reach a run has no options worth comparing. ASSERT leaves the whole
        // test, so later rows are not tried, and the parser's own message is printed as the
        // reason.
        ASSERT_EQ(line.action, CommandLine::Action::run) << line.output;
        EXPECT_EQ(letters_of(line.options), row.expected.letters);
        EXPECT_EQ(states_of(line.options), row.expected.states);
        EXPECT_EQ(line.options.select_states, !row.expected.states.empty());
        EXPECT_EQ(line.options.table, row.expected.table);
        const std::string letters = row.expected.letters;
        // Any of a, e, b, l, n, or a -r or -t, counts as newer; q, g and y do not. So "-qy"
        // expects false, while "-gr 3000-4999" expects true through its states although its
        // letters are just "g". A new option needs a place in this condition as well as in
        // letters_of().
        EXPECT_EQ(line.options.newer_options, letters.find_first_of("aebln") != std::string::npos ||
                                                  !row.expected.states.empty() || *row.expected.table);
        EXPECT_EQ(line.options.path, "a.cns");
        EXPECT_EQ(line.options.factor, 2.0f);
        // Guards the indexing below: with no target, targets[0] would be out of bounds.
        ASSERT_EQ(line.options.targets.size(), 1u);
        EXPECT_EQ(line.options.targets[0].path, "a.cns");
        EXPECT_EQ(line.options.targets[0].factor, 2.0f);
    }
}

// Positional arguments read as groups of targets, each followed by its
// factor; two of them are a target and a factor whatever their form.
TEST(CommandLine, TargetsAndTheirFactors) {
    using Targets = std::vector<std::pair<std::string, float>>;
    struct Row {
        Args args;
        Targets targets;
    };
    // A group closes at the first argument with the form of a number. In the row starting with
    // "1.5x", that name and "inf" are collected until " 2 " gives both 2, then "0x10" gets +.5e-1,
    // which is 0.05. A path such as "./0.8" keeps a file named like a number from being read as a
    // factor, and the space in " -1.5" keeps a negative factor from being read as an option.
    const std::vector<Row> rows = {
        {{"a.cns", "0.8"}, {{"a.cns", 0.8f}}},
        {{"0.8", "1.5"}, {{"0.8", 1.5f}}},  // two: the first is the target whatever its form
        {{"1e39", "2"}, {{"1e39", 2.0f}}},
        {{"a.cns", "b.cns", "1.5"}, {{"a.cns", 1.5f}, {"b.cns", 1.5f}}},
        {{"-g", "a.def", "b.def", "0.8", "-a", "c.def", "1.2", "-e"},
         {{"a.def", 0.8f}, {"b.def", 0.8f}, {"c.def", 1.2f}}},
        {{"a.cns", "0.8", "a.cns", "1.2"}, {{"a.cns", 0.8f}, {"a.cns", 1.2f}}},  // each mention kept
        {{"a.cns", "a.cns", "3"}, {{"a.cns", 3.0f}, {"a.cns", 3.0f}}},
        {{"./0.8", "0.8", "b.cns", "1.5"}, {{"./0.8", 0.8f}, {"b.cns", 1.5f}}},
        {{"1.5x", "inf", " 2 ", "0x10", "+.5e-1"}, {{"1.5x", 2.0f}, {"inf", 2.0f}, {"0x10", 0.05f}}},
        {{"a.cns", " -1.5", "b.cns", "1."}, {{"a.cns", -1.5f}, {"b.cns", 1.0f}}},
        {{"*.cns", "1.5"}, {{"*.cns", 1.5f}}},  // a pattern no shell expanded is a name
        // Behind "--" nothing is an option: a name, or a factor by its form.
        {{"-n", "--", "-2-3.cns", "0.8"}, {{"-2-3.cns", 0.8f}}},
        {{"--", "--help", "-a", "-1.5"}, {{"--help", -1.5f}, {"-a", -1.5f}}},
        {{"-g", "--", "a.cns", "-1.5", "--", "2"}, {{"a.cns", -1.5f}, {"--", 2.0f}}},
        {{"-r", "5", "a.cns", "--", "--version", "1"}, {{"a.cns", 1.0f}, {"--version", 1.0f}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const CommandLine line = read(row.args);
        ASSERT_EQ(line.action, CommandLine::Action::run) << line.output;
        Targets got;
        for (const TargetArgument &t : line.options.targets) got.emplace_back(t.path, t.factor);
        // Floats are compared exactly, so the text 0.8 must be read as the very float 0.8f. Order
        // and duplicates count too.
        EXPECT_EQ(got, row.targets);
        // The single path and factor mirror the first target. Every row lists at least one, which
        // front() needs.
        EXPECT_EQ(line.options.path, row.targets.front().first);
        EXPECT_EQ(line.options.factor, row.targets.front().second);
    }
}

TEST(CommandLine, OptionsThatFinish) {
    // Taken from the same function and version that read() leads to, so the rows check when the
    // usage is given and not how it is worded.
    const std::string usage = usage_text("7.8.9");
    struct Row {
        Args args;
        int status;
        // Errors arrive here as well as the usage and version, line feeds included; an invalid
        // option's message ends in an empty line.
        std::string output;
    };
    // Options are read left to right and the first that finishes decides: "-h -r bad" gives the
    // usage, "-r bad -h" the bad list. The groups are checked after that. In "a.cns 1e39 1.2
    // b.cns" the last argument is blamed first; with 2 in its place the blame falls on 1e39, which
    // has a number's form but exceeds a float. A missing file is reported before the range, as
    // "a.cns 0.5 1e39 2" shows. Asking by -h or -? gives status 1, by --help 0.
    const std::vector<Row> rows = {
        {{}, 1, usage},
        {{"-gh", "a.cns", "2"}, 1, usage},
        {{"-g?"}, 1, usage},
        {{"-help"}, 1, usage},
        {{"-hx", "a.cns", "2"}, 1, usage},
        {{"-rg", "a.cns", "2"}, 1, "Error: Invalid state list g\n"},
        {{"-range", "a.cns", "2"}, 1, "Error: Invalid state list ange\n"},
        {{"a.cns", "2", "-r"}, 1, "Error: Invalid state list \n"},
        {{"a.cns", "2", "-gr"}, 1, "Error: Invalid state list \n"},
        {{"-r", "--help", "a.cns", "2"}, 1, "Error: Invalid state list --help\n"},
        // The argument of -r or -t is no end of the options.
        {{"-r", "--", "a.cns", "2"}, 1, "Error: Invalid state list --\n"},
        {{"-t", "--", "a.cns", "2"}, 1, "Error: the table must end in .csv: --\n"},
        {{"--", "0.5"}, 1, usage},
        {{"-g", "--", "a.cns", "--", "2", "-x"}, 1, "Error: Invalid scale factor -x\n"},
        {{"-r", "", "a.cns", "2"}, 1, "Error: Invalid state list \n"},
        {{"-r", "bad", "-x", "a.cns", "2"}, 1, "Error: Invalid state list bad\n"},
        {{"-x", "-r", "bad", "a.cns", "2"}, 1, "Error: Invalid option -x\n\n"},
        {{"-h", "-r", "bad"}, 1, usage},
        {{"-r", "bad", "-h"}, 1, "Error: Invalid state list bad\n"},
        {{"-r", "1", "--version"}, 0, "hitscale 7.8.9\n"},
        {{"-xg", "a.cns", "2"}, 1, "Error: Invalid option -x\n\n"},
        {{"-Gq", "a.cns", "2"}, 1, "Error: Invalid option -G\n\n"},
        {{"-rG", "a.cns", "2"}, 1, "Error: Invalid state list G\n"},
        {{"--undo", "a.cns", "2"}, 1, "Error: --undo takes a balance file alone\n"},
        {{"a.cns", "2", "--adopt", "b.cns"}, 1, "Error: --adopt takes a balance file alone\n"},
        {{"--adopt"}, 1, "Error: no file for --adopt\n"},
        {{"-r", "200", "a.cns", "x"}, 1, "Error: Invalid scale factor x\n"},
        {{"--help"}, 0, usage},
        {{"-g", "--help", "a.cns", "2"}, 0, usage},
        {{"-?", "--help"}, 1, usage},
        {{"--version", "-x"}, 0, "hitscale 7.8.9\n"},
        {{"--verbose", "a.cns", "2"}, 1, "Error: Invalid option --\n\n"},
        // Groups: the last positional argument first, then left to right.
        {{"a.cns", "0.8", "b.cns"}, 1, "Error: Invalid scale factor b.cns\n"},
        {{"a.cns", "b.cns", "c.cns"}, 1, "Error: Invalid scale factor c.cns\n"},
        {{"a.cns", "0.8", "1.2"}, 1, "Error: no file for scale factor 1.2\n"},
        {{"0.8", "a.cns", "1.2"}, 1, "Error: no file for scale factor 0.8\n"},
        {{"0.8", "1.5", "2"}, 1, "Error: no file for scale factor 0.8\n"},
        {{"a.cns", "1e39", "b.cns", "2"}, 1, "Error: Invalid scale factor 1e39\n"},
        {{"a.cns", "0.8", "0.9", "1e39"}, 1, "Error: Invalid scale factor 1e39\n"},
        {{"a.cns", "1e39", "1.2", "b.cns"}, 1, "Error: Invalid scale factor b.cns\n"},
        {{"a.cns", "1e39", "1.2", "2"}, 1, "Error: Invalid scale factor 1e39\n"},
        {{"a.cns", "0.5", "1e39", "2"}, 1, "Error: no file for scale factor 1e39\n"},
        {{"a.cns", "2", "-x", "b"}, 1, "Error: Invalid option -x\n\n"},  // options are read first
        {{"a.cns", "1", "-r", "x", "b"}, 1, "Error: Invalid state list x\n"},
        {{"a.cns", "2", "-t"}, 1, "Error: no file for -t\n"},
        {{"a.cns", "2", "-gt"}, 1, "Error: no file for -t\n"},
        {{"-t", "", "a.cns", "2"}, 1, "Error: no file for -t\n"},
        {{"-t", "moves.txt", "a.cns", "2"}, 1, "Error: the table must end in .csv: moves.txt\n"},
        // The shell put a .def right behind the bundle's t.
        {{"-gaent", "hero.def", "0.8"}, 1, "Error: the table must end in .csv: hero.def\n"},
        {{"-t", "csv", "a.cns", "2"}, 1, "Error: the table must end in .csv: csv\n"},
        {{"-t", "a.csv.bak", "a.cns", "2"}, 1, "Error: the table must end in .csv: a.csv.bak\n"},
        {{"-t", "a.csv", "-t", "b", "a.cns", "2"}, 1, "Error: the table must end in .csv: b\n"},
        {{"-t", "b", "-h"}, 1, "Error: the table must end in .csv: b\n"},
        {{"-h", "-t", "b"}, 1, usage},
        {{"-t", "--help", "a.cns", "2"}, 1, "Error: the table must end in .csv: --help\n"},
        {{"-rt", "a.cns", "2"}, 1, "Error: Invalid state list t\n"},
        {{"-tx", "a.cns", "2"}, 1, "Error: the table must end in .csv: x\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const CommandLine line = read(row.args);
        EXPECT_EQ(line.action, CommandLine::Action::finish);
        EXPECT_EQ(line.status, row.status);
        EXPECT_EQ(line.output, row.output);
    }
}

// One target and no factor: the run of a balance file, if it is one (the
// program reads it to tell); the letters given are kept for it to refuse.
TEST(CommandLine, OneTargetAloneIsABalanceFile) {
    // In the last row --adopt takes chars/x.cns as its own argument, so b.def is still the only
    // target.
    for (const Args &args : {Args{"-r", "200", "-nq", "-n", "b.def"}, Args{"--undo", "b.def"},
                             Args{"--adopt", "chars/x.cns", "-y", "b.def"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CommandLine line = read(args);
        ASSERT_EQ(line.action, CommandLine::Action::run);
        EXPECT_TRUE(line.options.balance);
        EXPECT_EQ(line.options.path, "b.def");
        EXPECT_EQ(line.options.targets.size(), 1u);
        // The first argument tells the three rows apart, so the expectations here and below are
        // derived from it.
        EXPECT_EQ(line.options.undo, args[0] == "--undo");
        EXPECT_EQ(line.options.adopt, args[0] == "--adopt" ? "chars/x.cns" : "");
        // Letters are kept in order of first appearance and once each: -r, then -nq, then -n again
        // gives "rnq". The long options add none.
        EXPECT_EQ(line.options.letters, args[0] == "-r" ? "rnq" : args[0] == "--adopt" ? "y" : "");
    }
    // A factor makes it an ordinary run, even with one target.
    EXPECT_FALSE(read({"a.cns", "2"}).options.balance);
    EXPECT_EQ(read({"0.5"}).action, CommandLine::Action::finish);  // a factor alone: the usage
}

// The whole text is compared end to end; here, the version it is given and
// the line that shows what a command line holds.
TEST(CommandLine, UsageNamesTheVersionGivenAndTheTargets) {
    const std::string usage = usage_text("7.8.9");
    // The + 1 takes in the line feed. If there were none, npos + 1 would wrap to 0 and the empty
    // string would fail the comparison.
    EXPECT_EQ(usage.substr(0, usage.find('\n') + 1), "HITSCALE 7.8.9 - Scales damages in a cns file\n");
    // The line feeds at both ends make this match a whole line, not a part of a longer one.
    EXPECT_NE(usage.find("\nHITSCALE [options] <file.cns|character.def|select.def>... <scale_factor> ...\n"),
              std::string::npos);
}

// What the Windows program expands patterns in: every argument that is no
// option and no option's list.
TEST(CommandLine, PositionalArgumentsAreThoseNoOptionTakes) {
    struct Row {
        Args args;
        // Indexes into argv, where 0 is the program, so they are one higher than the place in
        // `args`. Factors are included.
        std::vector<int> positional;
    };
    // In the second row -g is 1 and -r takes 200, so 3 and 4 drop out and 2, 5 and 6 remain.
    // Reading stops at an option that finishes the command line, so the b behind -x or --help is
    // not listed; behind "--" even "--help" is positional.
    const std::vector<Row> rows = {
        {{"*.cns", "1.5"}, {1, 2}},
        {{"-g", "*.cns", "-r", "200", "x?.def", "0.8"}, {2, 5, 6}},
        {{"-gr", "1-3", "a", "-r5", "b", "2"}, {3, 5, 6}},
        {{"a", "-x", "b"}, {1}},  // as far as the options are read
        {{"a", "--help", "b"}, {1}},
        {{"-gaent", "m.csv", "*.def", "0.8"}, {3, 4}},  // the table is no target
        {{"-g", "--", "-*.cns", "--help", "-0.8"}, {3, 4, 5}},
        {{}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        // Built by hand because read() keeps its array to itself and returns parsed options, not
        // indexes.
        std::vector<const char *> argv = {"hitscale"};
        for (const std::string &a : row.args) argv.push_back(a.c_str());
        EXPECT_EQ(positional_arguments(static_cast<int>(argv.size()), argv.data()), row.positional);
    }
}

TEST(StateList, ListsThatParseAndListsThatDoNot) {
    struct Row {
        const char *text;
        bool valid;
        std::vector<std::pair<int, int>> ranges;
    };
    // A minus is a sign at the start of a number and a separator after one: "-3--1" runs from -3
    // to -1, "-3-1" from -3 to 1. The value decides about overflow, not the number of digits, so
    // twenty digits that amount to 1 pass while 2147483648 fails. Equal ends are a range, falling
    // ends are refused, and no space or plus sign is accepted.
    const std::vector<Row> rows = {
        {"200", true, {{200, 200}}},
        {"3000-4999", true, {{3000, 4999}}},
        {"-3--1", true, {{-3, -1}}},
        {"-3-1", true, {{-3, 1}}},
        {"200,210,1000-1999", true, {{200, 200}, {210, 210}, {1000, 1999}}},
        {"0007,-0", true, {{7, 7}, {0, 0}}},
        {"5-5", true, {{5, 5}}},
        {"2147483647", true, {{2147483647, 2147483647}}},
        {"-2147483648", true, {{-2147483647 - 1, -2147483647 - 1}}},
        {"00000000000000000001", true, {{1, 1}}},
        {"", false, {}},
        {"2147483648", false, {}},
        {"-2147483649", false, {}},
        {"200,,210", false, {}},
        {"200,", false, {}},
        {",200", false, {}},
        {"+200", false, {}},
        {"200 ", false, {}},
        {" 200", false, {}},
        {"200, 210", false, {}},
        {"5-4", false, {}},
        {"-1--3", false, {}},
        {"1-", false, {}},
        {"-", false, {}},
        {"1-2-3", false, {}},
        {"1--", false, {}},
        {"0x10", false, {}},
        {"1e3", false, {}},
        {"g", false, {}},
        {"3000-4999,x", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Starts with a range already in place to tell adding from replacing, and to show that a
        // refused list leaves the vector as it was: "3000-4999,x" must not leave its good first
        // part behind.
        std::vector<StateRange> ranges = {{1, 2}};
        EXPECT_EQ(read_state_list(row.text, ranges), row.valid);
        std::vector<std::pair<int, int>> got;
        for (const StateRange &r : ranges) got.emplace_back(r.first, r.last);
        std::vector<std::pair<int, int>> expected = {{1, 2}};  // what was there stays
        expected.insert(expected.end(), row.ranges.begin(), row.ranges.end());
        EXPECT_EQ(got, expected);
    }
}

// Tries the numbers on both sides of each end, where an off-by-one would show: 199 and 201 around
// the single state 200, 2999 and 5000 around 3000-4999. The number is streamed into the message
// because the loops have no trace of their own.
TEST(StateList, MembershipIncludesBothEnds) {
    const std::vector<StateRange> ranges = {{-3, -1}, {200, 200}, {3000, 4999}};
    for (int n : {-3, -2, -1, 200, 3000, 4000, 4999}) EXPECT_TRUE(in_state_list(ranges, n)) << n;
    for (int n : {-4, 0, 199, 201, 2999, 5000}) EXPECT_FALSE(in_state_list(ranges, n)) << n;
    // An empty list holds no state, so it does not stand for "all states"; whether -r was given is
    // told by select_states.
    EXPECT_FALSE(in_state_list({}, 0));
}

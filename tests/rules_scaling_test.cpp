// The scaling rules: rounding, which value texts count as plain numbers, and
// scale_state on whole small files, its printed report and the raw lines it leaves.
#include "parsed_file.h"
#include "scaling.h"
#include "states.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::Lines;

// Puts a line end behind the last line as well. Tests that need a file ending without one, or with
// bare line feeds, write their text by hand.
std::string crlf(const Lines &lines) {
    std::string out;
    for (const std::string &line : lines) out += line + "\r\n";
    return out;
}

// What a run is judged by: the printed report and the file as it stands afterwards. Both are
// compared in full, so a stray change to a line no rule mentions shows up too.
struct Outcome {
    std::string out;  // everything printed
    Lines raw;        // the raw lines afterwards, every byte
};

// Loads `data`, hands every section the tool selects (header text behind '['
// beginning with "state "; every section with every_header) to `scale`, and
// returns the output and raw lines.
template <typename Scale>
Outcome run_sections(const std::string &data, Scale scale, bool every_header = false) {
    Outcome r;
    test::File f = test::load(data);
    if (!f) {
        // The ASSERT macros of googletest return without a value and cannot be used in a function
        // that returns an Outcome. So the failure is added by hand and an empty result handed
        // back.
        ADD_FAILURE() << "load failed";
        return r;
    }
    testing::internal::CaptureStdout();
    // The header text begins behind the bracket, hence h + 1. The blank in "state " keeps out
    // [Statedef 200] and a bare [State]; with every_header those reach the callback as well, which
    // then has to tell them apart itself.
    for (const char *h = tp_first_section(f.get()); h; h = tp_next_section(f.get()))
        if (every_header || str_prefix_match_nocase(h + 1, "state ")) scale(f.get(), h);
    std::fflush(stdout);
    r.out = testing::internal::GetCapturedStdout();
    // The lines are read after the last section is done, so they show the sum of the changes made
    // by all calls of scale.
    r.raw = test::raw_lines(*f);
    return r;
}

// Goes through scale_state, which takes its switches as plain arguments and knows neither
// all_controllers nor expressions. run_options below goes through scale_state_options on the same
// sections, so that the two can be held against each other.
Outcome run(const std::string &data, int show_info, int scale_guard, float factor) {
    return run_sections(data, [&](TpFile *f, const char *h) { scale_state(f, h, show_info, scale_guard, factor); });
}

Outcome run_options(const std::string &data, float factor, const ScaleOptions &options) {
    return run_sections(data, [&](TpFile *f, const char *h) { scale_state_options(f, h, factor, options); });
}

// The calls pass four bare ints, so the order matters: report, guard, all controllers,
// expressions. Each of the four is set here, whatever default ScaleOptions gives it.
ScaleOptions options_of(int show_info, int scale_guard, int all_controllers, int expressions) {
    ScaleOptions o;
    o.show_info = show_info;
    o.scale_guard = scale_guard;
    o.all_controllers = all_controllers;
    o.expressions = expressions;
    return o;
}

// Takes the length from the array and drops the closing zero, so a zero byte inside the literal
// survives. A std::string made from a plain pointer would end at that byte and lose the text
// behind it.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

}  // namespace

// The results fit one rule: add a half with the sign of the value, then cut toward zero. So -7 x
// 0.5 is -3.5, then -4, while 3 x -1.0 is -3 + 0.5 = -2.5, cut to -2. The factor counts as the
// float it is: 1.15f lies a little below 1.15, so 10 x 1.15f stays below 11.5 and gives 11, and
// 0.1f lies a little above 0.1, so 5 x 0.1f gives 1.
TEST(ScaleValue, WorkedNumbers) {
    struct Row {
        int value;
        float factor;
        int result;
    };
    const std::vector<Row> rows = {
        {30, 1.5f, 45}, {10, 1.5f, 15}, {7, 0.5f, 4},  {-7, 0.5f, -4}, {0, 123.456f, 0},
        {1, 0.1f, 0},   {5, 0.1f, 1},   {5, 0.9f, 4},  {5, 1.3f, 6},   {15, 0.3f, 5},
        {5, 0.3f, 2},   {10, 1.15f, 11}, {3, -1.0f, -2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " x " << row.factor);
        EXPECT_EQ(scale_value(row.value, row.factor), row.result);
    }
}

// Exact at the edges of the int range, where a double product is not, and
// saturating where the result leaves it.
TEST(ScaleValue, ExactAndSaturating) {
    // The half follows the sign of the value and not of the product, which shows at the limits:
    // INT_MIN x -1 is 2147483648 - 0.5 and cuts to INT_MAX without saturating, and INT_MAX x -1 is
    // -2147483647 + 0.5 and cuts to -2147483646.
    struct Row {
        int value;
        float factor;
        int result;
    };
    // Powers of two are exact as floats, so with these factors the product is known to the last
    // unit: 3 x 2^24 is 50331648, and -2 x 2^30 is exactly INT_MIN, still inside the range, while
    // 2 x 2^30 is one too many.
    const float two_24 = 16777216.0f;
    const float two_30 = 1073741824.0f;
    const std::vector<Row> rows = {
        // v * f lies just below a half; rounded to double it would be the half.
        {2147483643, 0.3f, 644245118},
        {-2147483643, 0.3f, -644245118},
        {2147483643, 0.1f, 214748367},
        {INT_MAX, 0.5f, 1073741824},
        {1, 0.5f, 1},
        {-1, 0.5f, -1},
        {1, -0.5f, 0},
        {INT_MAX, 1.0f, INT_MAX},
        {INT_MIN, 1.0f, INT_MIN},
        {INT_MIN, -1.0f, INT_MAX},
        {INT_MAX, -1.0f, -2147483646},
        {-2, two_30, INT_MIN},
        {3, two_24, 50331648},
        {-3, -two_24, 50331647},
        {3, -two_24, -50331647},
        {INT_MAX, FLT_TRUE_MIN, 0},
        {INT_MIN, -FLT_TRUE_MIN, 0},
        {-1, -0.0f, 0},
        // Beyond the int range: the nearest limit.
        {2, two_30, INT_MAX},
        {INT_MAX, 2.0f, INT_MAX},
        {INT_MIN, 2.0f, INT_MIN},
        {INT_MAX, -2.0f, INT_MIN},
        {100, 1e9f, INT_MAX},
        {1, 1e30f, INT_MAX},
        {-1, 1e30f, INT_MIN},
        {1, FLT_MAX, INT_MAX},
        {2, INFINITY, INT_MAX},
        {-2, INFINITY, INT_MIN},
        {2, -INFINITY, INT_MIN},
        {0, INFINITY, 0},
        {5, NAN, 0},
    };
    // Infinite factors give the limit on the side of the product's sign, but 0 stays 0 under them,
    // and a factor that is not a number gives 0. These cases must be settled before any conversion
    // to int, which C++ leaves undefined for such values.
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " x " << row.factor);
        EXPECT_EQ(scale_value(row.value, row.factor), row.result);
    }
}

TEST(ScaleValue, SignOf) {
    EXPECT_EQ(sign_of(INT_MIN), -1);
    EXPECT_EQ(sign_of(-1), -1);
    // Zero counts as positive, so there are two signs and no third case for callers to handle.
    EXPECT_EQ(sign_of(0), 1);
    EXPECT_EQ(sign_of(1), 1);
    EXPECT_EQ(sign_of(INT_MAX), 1);
}

// A plain number is an optional sign and decimal digits whose value fits an int, with white space
// around it. Zeros in front do not make it octal: 010 is ten and 08 is allowed. Hex is refused in
// either half.
TEST(Plain, DamageAndDecimalTexts) {
    struct Row {
        const char *text;
        // The damage form also takes a second number behind a comma. The comma must follow the
        // first number directly, so "30, 10" holds and "30 ,10" does not. A text that passes as
        // decimal passes as damage too; the pairs are where the two part.
        bool damage;
        bool decimal;
    };
    // The range is checked on the full digits and not on a wrapped int: 4294967326 is 2^32 + 30
    // and would come out as 30 if it wrapped. The length of the text does not matter, since
    // 00000000002147483647 is accepted and the same text with one unit more is refused.
    const std::vector<Row> rows = {
        {"30", true, true},
        {"+7", true, true},
        {"-7", true, true},
        {" \t\v\f30\t\v\f ", true, true},
        {"000000000000000000000000005", true, true},
        {"30,10", true, false},
        {"30, 10", true, false},
        {"\t30,\t10\t", true, false},
        {"-5,+3", true, false},
        {"0x1E,010", false, false},
        {"0X1f", false, false},
        {"-0x1E", false, false},
        {"30, 0x10", false, false},
        {"30x", false, false},
        {"010", true, true},
        {"08", true, true},
        {"0010, 05", true, false},
        {"-007", true, true},
        {"0x", false, false},
        {"0xg", false, false},
        {"30 ,10", false, false},
        {"30,", false, false},
        {"30,abc", false, false},
        {"30,10,5", false, false},
        {"30, 10 x", false, false},
        {"1.5", false, false},
        {"1e5", false, false},
        {"10 + 5", false, false},
        {"ceil(30)", false, false},
        {"", false, false},
        {" \t", false, false},
        {"-", false, false},
        {"+ 5", false, false},
        // White space is the C set on every path, a carriage return included.
        {"\r5", true, true},
        {"5\r", true, true},
        {"5\r, 3\r", false, false},
        {"5,\r3\r", true, false},
        {"2147483647", true, true},
        {"-2147483648", true, true},
        {"2147483648", false, false},
        {"-2147483649", false, false},
        {"4294967326", false, false},
        {"99999999999999999999999", false, false},
        {"0x7fffffff", false, false},
        {"-0x80000000", false, false},
        {"017777777777", false, false},
        {"00000000002147483647", true, true},
        {"00000000002147483648", false, false},
        {"1, 2147483648", false, false},
        {"1, -2147483648", true, false},
    };
    for (const Row &row : rows) {
        // Prints the text with escapes, so that a tab or carriage return in a failing row can be
        // seen.
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(is_plain_damage(row.text), row.damage);
        EXPECT_EQ(is_plain_decimal(row.text), row.decimal);
    }
}

// One line of a state section, with the report it gives and what the line becomes.
TEST(ScaleState, OneValueLine) {
    // Each row gives one value line, and the test places it as the third line of a small section
    // of the given type.
    struct Row {
        const char *type;
        std::string line;
        // With 1 the second number of a damage pair is scaled as well, with 0 it is written back
        // with its old value. The fall.damage and value lines have no second number, so it makes
        // no difference to them.
        int guard;
        float factor;
        const char *report;  // what follows "   3: [State 1] <type>: "; empty: nothing printed
        // Left empty it means that the line must come out byte for byte as it went in.
        std::string after;
    };
    const std::string same;  // the line stays as it was
    // A positive guard part never scales below 1: 1 x 0.1 rounds to 0 and becomes 1, and so does
    // 10 x 0.0. A negative one may reach 0, and a guard of 0 is not written, so "5, -1" x 0.3
    // becomes "2". The comment keeps its column while there is room: the seven characters of
    // "\t-7,\t7\t" become "-4, 4" and two blanks. In "30,10 ;c" the new blank behind the comma
    // uses up the one before the semicolon. Without a comment, trailing blanks go.
    const std::vector<Row> rows = {
        {"HitDef", "damage = 30", 1, 1.5f, "damage (30,0) -> (45,0)", "damage = 45"},
        {"HitDef", "damage = 30, 0", 1, 1.5f, "damage (30,0) -> (45,0)", "damage = 45"},
        {"HitDef", "damage = 30,10", 0, 1.5f, "damage (30,10) -> (45,10)", "damage = 45, 10"},
        {"HitDef", "damage = 30,10", 1, 1.5f, "damage (30,10) -> (45,15)", "damage = 45, 15"},
        {"HitDef", "damage = 30, -10", 0, 1.5f, "damage (30,-10) -> (45,-10)", "damage = 45, -10"},
        {"HitDef", "damage = 1, 1", 1, 0.1f, "damage (1,1) -> (0,1)", "damage = 0, 1"},
        {"HitDef", "damage = 5, -1", 1, 0.3f, "damage (5,-1) -> (2,0)", "damage = 2"},
        {"HitDef", "damage = 30, 10", 1, 0.0f, "damage (30,10) -> (0,1)", "damage = 0, 1"},
        {"HitDef", "damage = 30, 10", 0, 0.0f, "damage (30,10) -> (0,10)", "damage = 0, 10"},
        {"HitDef", "damage = 010", 0, 1.5f, "damage (10,0) -> (15,0)", "damage = 15"},
        {"HitDef", "damage = 08", 1, 1.5f, "damage (8,0) -> (12,0)", "damage = 12"},
        {"HitDef", "damage =30,10 ;c", 0, 1.0f, "damage (30,10) -> (30,10)", "damage =30, 10;c"},
        {"HitDef", "Damage =\t-7,\t7\t; x", 1, 0.5f, "damage (-7,7) -> (-4,4)", "Damage =-4, 4  ; x"},
        {"HitDef", "damage = 2000000000, -2000000000", 1, 2.0f,
         "damage (2000000000,-2000000000) -> (2147483647,-2147483648)", "damage = 2147483647, -2147483648"},
        {"HitDef", bytes("damage = 30, 10\0 ; old"), 1, 1.5f, "damage (30,10) -> (45,15)",
         bytes("damage = 45, 15\0 ; old")},
        // Read as numbers, but not plain: reported and left as they are.
        {"HitDef", "damage = 30 ,10", 1, 1.5f, "damage (30 ,10) left unchanged: not a plain number", same},
        {"HitDef", "damage = 30, 10, 5", 1, 1.5f, "damage (30, 10, 5) left unchanged: not a plain number", same},
        {"HitDef", "damage = 30,", 1, 1.5f, "damage (30,) left unchanged: not a plain number", same},
        {"HitDef", "damage = 30,abc", 1, 1.5f, "damage (30,abc) left unchanged: not a plain number", same},
        {"HitDef", "damage = 1.5, 2", 1, 1.5f, "damage (1.5, 2) left unchanged: not a plain number", same},
        {"HitDef", "damage = 0x1E", 0, 1.5f, "damage (0x1E) left unchanged: not a plain number", same},
        {"HitDef", "damage = 010, 0X10", 1, 1.5f, "damage (010, 0X10) left unchanged: not a plain number", same},
        {"HitDef", "damage = 2147483648", 1, 1.5f, "damage (2147483648) left unchanged: not a plain number", same},
        // Not a number at all: passed over in silence.
        {"HitDef", "damage =", 1, 1.5f, "", same},
        {"HitDef", "damage = ceil(30)", 1, 1.5f, "", same},
        {"HitDef", "damage = abc", 1, 1.5f, "", same},
        {"HitDef", "damage 30", 1, 1.5f, "", same},
        {"HitDef", "fall.damage = 70  ", 0, 1.2f, "fall.damage (70) -> (84)", "fall.damage = 84"},
        {"HitDef", "fall.damage = 010", 0, 1.5f, "fall.damage (10) -> (15)", "fall.damage = 15"},
        {"HitDef", "fall.damage = 0x10", 0, 1.5f, "fall.damage (0x10) left unchanged: not a plain number", same},
        {"HitDef", "fall.damage = 10 + 5", 0, 1.5f, "fall.damage (10 + 5) left unchanged: not a plain number", same},
        {"HitDef", "fall.damage = 99999999999", 0, 1.5f,
         "fall.damage (99999999999) left unchanged: not a plain number", same},
        {"HitDef", "fall.damage =", 0, 1.5f, "", same},
        {"HitDef", "fall.damage = ceil(5)", 0, 1.5f, "", same},
        {"HitDef", "fall.damage = -", 0, 1.5f, "", same},
        {"LifeAdd", "  value  =  -50 ;lose life", 0, 1.5f, "value (-50) -> (-75)", "  value  =  -75 ;lose life"},
        {"LifeAdd", "value =\t+7\t", 0, 1.5f, "value (7) -> (11)", "value =11"},
        {"LifeAdd", "value = 5", 1, 0.0f, "value (5) -> (0)", "value = 0"},
        {"LifeAdd", "value = 1.5", 0, 1.5f, "value (1.5) left unchanged: not a plain number", same},
        {"LifeAdd", "value = var(3)", 0, 1.5f, "", same},
        {"LifeAdd", "value =", 0, 1.5f, "", same},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        // The anim line behind the value keeps the value from being the last line of the file and
        // shows that a neighbour stays untouched.
        const std::string file = crlf({"[State 1]", std::string("type = ") + row.type, row.line, "anim = 1"});
        const std::string after = row.after.empty() ? row.line : row.after;
        const Lines raw = {"[State 1]", std::string("type = ") + row.type, after, "anim = 1"};
        // The report repeats the header and the type as written in the file. An empty report text
        // stands for no output at all, not even the position.
        const std::string report =
            *row.report ? std::string("   3: [State 1] ") + row.type + ": " + row.report + "\n" : std::string();

        const Outcome loud = run(file, 1, row.guard, row.factor);
        EXPECT_EQ(loud.out, report);
        EXPECT_EQ(loud.raw, raw);
        // The same file without the report must give the same lines, so that printing has no part
        // in what is scaled.
        const Outcome quiet = run(file, 0, row.guard, row.factor);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.raw, raw);
    }
}

// The type text picks the keys: whole, in any letter case, as written in the report.
TEST(ScaleState, TypeSelectsTheKeys) {
    // Each file holds all three keys with plain numbers, so the type line alone decides which of
    // them change.
    struct Row {
        const char *type_line;
        const char *out;
        Lines after;  // the damage, fall.damage and value lines
    };
    // Used where the type is not recognised: a longer word, a word split by a blank, a tab behind
    // the equals sign, a missing equals sign, an empty type or one inside a comment.
    const Lines unchanged = {"damage = 10", "fall.damage = 20", "value = 30"};
    const std::vector<Row> rows = {
        {"type = HitDef",
         "   3: [State 1] HitDef: damage (10,0) -> (20,0)\n   4: [State 1] HitDef: fall.damage (20) -> (40)\n",
         {"damage = 20", "fall.damage = 40", "value = 30"}},
        {"TYPE = hitdef ; LifeAdd",
         "   3: [State 1] hitdef: damage (10,0) -> (20,0)\n   4: [State 1] hitdef: fall.damage (20) -> (40)\n",
         {"damage = 20", "fall.damage = 40", "value = 30"}},
        {"type = LIFEADD", "   5: [State 1] LIFEADD: value (30) -> (60)\n",
         {"damage = 10", "fall.damage = 20", "value = 60"}},
        {"type = HitDef2", "", unchanged},
        {"type = Hit Def", "", unchanged},
        {"type =\tHitDef", "", unchanged},
        {"type HitDef", "", unchanged},
        {"type =", "", unchanged},
        {"; type = HitDef", "", unchanged},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type_line);
        const std::string file =
            crlf({"[State 1]", row.type_line, "damage = 10", "fall.damage = 20", "value = 30", "anim = 1"});
        const Outcome r = run(file, 1, 0, 2.0f);
        EXPECT_EQ(r.out, row.out);
        // The type line must come back as written, and the three middle lines are compared in the
        // order damage, fall.damage, value.
        EXPECT_EQ(r.raw, (Lines{"[State 1]", row.type_line, row.after[0], row.after[1], row.after[2], "anim = 1"}));
    }
}

// The position number is the raw index of the clean line behind the key's
// line; for a key on the last clean line, the key line's own number from 1.
TEST(ScaleState, PositionNumbers) {
    // The number is a text padded to four columns, since the padding is part of the report.
    struct Row {
        std::string file;
        const char *number;
    };
    const std::string head = "[State 1]\r\ntype = HitDef\r\n";
    const std::vector<Row> rows = {
        {head + "damage = 10\r\nanim = 1\r\n", "   3"},
        {head + "damage = 10\r\n\r\n  ; note\r\nanim = 1\r\n", "   5"},
        {head + "damage = 10\r\n[State 2]\r\n", "   3"},
        {head + "damage = 10\r\n\r\n; end\r\n", "   3"},
        {head + "damage = 10", "   3"},
        {"; a\r\n\r\n; b\r\n" + head + "\r\ndamage = 10\r\n; end\r\n", "   7"},
        {"[State 1]\nanim = " + std::string(300, 'x') + "\ntype = HitDef\ndamage = 10\nnext = 1\n", "   4"},
        {"[State 1]\nanim = " + std::string(300, 'x') + "\ntype = HitDef\ndamage = 10\n", "   4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.file.substr(0, 60)));
        // With a factor of 1 the values stay as they are, so the rows differ in the position
        // alone.
        EXPECT_EQ(run(row.file, 1, 0, 1.0f).out,
                  std::string(row.number) + ": [State 1] HitDef: damage (10,0) -> (10,0)\n");
    }
}

// A state file with several kinds of sections, comment and blank lines, and a
// tail behind a Ctrl-Z byte that is not part of the file.
TEST(ScaleState, WholeFile) {
    // The numbers at the right are indexes from 0, the ones used for the lines of after below.
    // Three damage or value lines must stay as they are for different reasons: 3 stands below a
    // Statedef, 11 is the second damage of its section, and 15 has a header without the blank
    // behind State.
    const Lines before = {
        "; Scaled by the tool",            // 0
        "[Statedef 200]",                  // 1
        "type = HitDef",                   // 2
        "damage = 99",                     // 3
        "",                                // 4
        "[State 200, 1]",                  // 5
        "type = HitDef",                   // 6
        "damage = 30, 10   ; light",       // 7
        "animtype = Light",                // 8
        "fall.damage = 70",                // 9
        "; the first damage counts",       // 10
        "damage = 50",                     // 11
        "",                                // 12
        "[State]",                         // 13
        "type = LifeAdd",                  // 14
        "value = 10",                      // 15
        "[State 200, 2]",                  // 16
        "  type = LifeAdd ; heal",         // 17
        "  value = -50 ;lose life",        // 18
        "[State 400]",                     // 19
        "type = HitDef",                   // 20
        "damage = 30 ,10",                 // 21
        "fall.damage = 20",                // 22
        "[STATE 300]",                     // 23
        "type = HitDef",                   // 24
        "damage = 8",                      // 25
        "; end",                           // 26
    };
    // The byte 0x1a ends the file for the reader. The section behind it would scale and print if
    // it were read, and its lines would show up in raw, so both comparisons cover it.
    const std::string file = crlf(before) + "\x1a[State 9]\r\ntype = LifeAdd\r\nvalue = 1\r\n";
    Lines after = before;
    after[7] = "damage = 45, 15   ; light";
    after[9] = "fall.damage = 105";
    after[18] = "  value = -75 ;lose life";
    after[22] = "fall.damage = 30";
    after[25] = "damage = 12";

    const Outcome loud = run(file, 1, 1, 1.5f);
    // The positions follow the clean line behind the key. fall.damage at index 9 is followed by a
    // comment, so the next clean line is index 11 and 11 is printed. The damage at index 25 has
    // nothing but a comment behind it and prints its own number from 1, which is 26.
    EXPECT_EQ(loud.out,
              "   8: [State 200, 1] HitDef: damage (30,10) -> (45,15)\n"
              "  11: [State 200, 1] HitDef: fall.damage (70) -> (105)\n"
              "  19: [State 200, 2] LifeAdd: value (-50) -> (-75)\n"
              "  22: [State 400] HitDef: damage (30 ,10) left unchanged: not a plain number\n"
              "  23: [State 400] HitDef: fall.damage (20) -> (30)\n"
              "  26: [STATE 300] HitDef: damage (8,0) -> (12,0)\n");
    EXPECT_EQ(loud.raw, after);

    const Outcome quiet = run(file, 0, 1, 1.5f);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.raw, after);
}

// Projectile and TargetLifeAdd, and values that are not plain numbers, as the
// old entry point leaves them; the new one without its flags does the same.
TEST(ScaleStateOptions, WithoutNewFlagsAsBefore) {
    // States 1 and 2 have types that need all_controllers, 3 and 5 have values that need
    // expressions, and 4 has texts that begin with a number without being plain. State 6 alone has
    // a known type with plain numbers.
    const Lines before = {
        "[State 1]",    "type = Projectile", "damage = 30, 10", "fall.damage = 5",
        "[State 2]",    "type = TargetLifeAdd", "value = -40",
        "[State 3]",    "type = HitDef", "damage = ceil(30), 5 ; x", "fall.damage = var(1)",
        "[State 4]",    "type = HitDef", "damage = 30 , 10", "fall.damage = 10 + 5",
        "[State 5]",    "type = LifeAdd", "value = -ceil(target, lifemax * 0.02)",
        "[State 6]",    "type = HitDef", "damage = 30, 10", "fall.damage = 7",
    };
    Lines after = before;
    // Indexes 20 and 21 are the damage and fall.damage lines of State 6: 30 and 10 become 45 and
    // 15, and 7 x 1.5 = 10.5 becomes 11.
    after[20] = "damage = 45, 15";
    after[21] = "fall.damage = 11";
    const std::string file = crlf(before);
    // State 4 is reported because its texts start with a number. ceil(30), var(1) and -ceil(...)
    // do not, and are passed over in silence.
    const std::string report =
        "  14: [State 4] HitDef: damage (30 , 10) left unchanged: not a plain number\n"
        "  15: [State 4] HitDef: fall.damage (10 + 5) left unchanged: not a plain number\n"
        "  21: [State 6] HitDef: damage (30,10) -> (45,15)\n"
        "  22: [State 6] HitDef: fall.damage (7) -> (11)\n";
    for (int show_info = 0; show_info < 2; ++show_info) {
        const Outcome old = run(file, show_info, 1, 1.5f);
        EXPECT_EQ(old.out, show_info ? report : "");
        EXPECT_EQ(old.raw, after);
        // Both new switches are off, so the output and the lines must equal those of the old entry
        // point, with and without the report.
        const Outcome now = run_options(file, 1.5f, options_of(show_info, 1, 0, 0));
        EXPECT_EQ(now.out, old.out);
        EXPECT_EQ(now.raw, old.raw);
    }
    const ScaleOptions defaults;
    // A default ScaleOptions prints the report and has the other three switches off, which the sum
    // of 0 checks in one go.
    EXPECT_EQ(defaults.show_info, 1);
    EXPECT_EQ(defaults.scale_guard + defaults.all_controllers + defaults.expressions, 0);
}

// With all_controllers, Projectile takes the HitDef rules and TargetLifeAdd
// the LifeAdd rule, with their reports, "left unchanged" lines and silences.
TEST(ScaleStateOptions, AllControllers) {
    struct Row {
        Lines body;  // behind "[State 1]"
        int guard;
        const char *out;
        Lines after;
    };
    // A type still brings its own keys and no others: value means nothing to Projectile, and
    // damage nothing to TargetLifeAdd. The type must match as a whole, so Projectile2 and Target
    // LifeAdd are passed over. -010 is read as -10 and becomes -15. The HitDef row shows that the
    // older types go on working with the switch set.
    const std::vector<Row> rows = {
        {{"type = Projectile", "damage = 30, 10 ; hit", "fall.damage = 20"}, 1,
         "   3: [State 1] Projectile: damage (30,10) -> (45,15)\n"
         "   4: [State 1] Projectile: fall.damage (20) -> (30)\n",
         {"type = Projectile", "damage = 45, 15 ; hit", "fall.damage = 30"}},
        {{"type = PROJECTILE ; shot", "damage = 30,10"}, 0, "   3: [State 1] PROJECTILE: damage (30,10) -> (45,10)\n",
         {"type = PROJECTILE ; shot", "damage = 45, 10"}},
        {{"type = projectile", "damage = 30 ,10", "fall.damage = 1.5"}, 1,
         "   3: [State 1] projectile: damage (30 ,10) left unchanged: not a plain number\n"
         "   4: [State 1] projectile: fall.damage (1.5) left unchanged: not a plain number\n",
         {"type = projectile", "damage = 30 ,10", "fall.damage = 1.5"}},
        {{"type = Projectile", "damage = var(1)", "fall.damage = var(2)"}, 1, "",
         {"type = Projectile", "damage = var(1)", "fall.damage = var(2)"}},
        {{"type = Projectile", "value = 10"}, 1, "", {"type = Projectile", "value = 10"}},
        {{"type = TargetLifeAdd", "value = -40", "damage = 10"}, 1,
         "   3: [State 1] TargetLifeAdd: value (-40) -> (-60)\n",
         {"type = TargetLifeAdd", "value = -60", "damage = 10"}},
        {{"type = targetlifeadd", "value = -ceil(30)"}, 1, "", {"type = targetlifeadd", "value = -ceil(30)"}},
        {{"type = TargetLifeAdd", "value = -010"}, 1, "   3: [State 1] TargetLifeAdd: value (-10) -> (-15)\n",
         {"type = TargetLifeAdd", "value = -15"}},
        {{"type = Projectile2", "damage = 10"}, 1, "", {"type = Projectile2", "damage = 10"}},
        {{"type = Target LifeAdd", "value = 10"}, 1, "", {"type = Target LifeAdd", "value = 10"}},
        {{"type = HitDef", "damage = 10"}, 1, "   3: [State 1] HitDef: damage (10,0) -> (15,0)\n",
         {"type = HitDef", "damage = 15"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body[0]);
        Lines before = {"[State 1]"}, after = {"[State 1]"};
        before.insert(before.end(), row.body.begin(), row.body.end());
        after.insert(after.end(), row.after.begin(), row.after.end());
        const Outcome loud = run_options(crlf(before), 1.5f, options_of(1, row.guard, 1, 0));
        EXPECT_EQ(loud.out, row.out);
        EXPECT_EQ(loud.raw, after);
        const Outcome quiet = run_options(crlf(before), 1.5f, options_of(0, row.guard, 1, 0));
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.raw, after);
    }
}

// The open engine's damage keys, with all_controllers only: redlife of
// HitDef and Projectile as damage is, ModifyHitDef as HitDef, TargetRedLifeAdd
// as TargetLifeAdd and RedLifeAdd as LifeAdd; what is no damage untouched.
TEST(ScaleStateOptions, TheOpenEnginesDamageKeys) {
    struct Row {
        Lines body;  // behind "[State 1]"
        const char *out;  // with all_controllers and the guard scaled
        Lines after;
    };
    // redlife takes a guard part as damage does: 30, 10 becomes 45, 15, and a lone 8 becomes 12
    // with a guard of 0 that is not written. The point and power keys sit beside the damage keys
    // to show that they stay as they are. RedLifeAdd with 40 raises red life and is left alone as
    // a heal, and with -40 it is scaled to -60.
    const std::vector<Row> rows = {
        {{"type = HitDef", "redlife = 30, 10 ; red", "dizzypoints = 50", "guardpoints = 20"},
         "   3: [State 1] HitDef: redlife (30,10) -> (45,15)\n",
         {"type = HitDef", "redlife = 45, 15 ; red", "dizzypoints = 50", "guardpoints = 20"}},
        {{"type = Projectile", "redlife = 8", "score = 100, 0"}, "   3: [State 1] Projectile: redlife (8,0) -> (12,0)\n",
         {"type = Projectile", "redlife = 12", "score = 100, 0"}},
        {{"type = ModifyHitDef", "damage = 20, 4", "fall.damage = 10", "redlife = 6", "getpower = 50"},
         "   3: [State 1] ModifyHitDef: damage (20,4) -> (30,6)\n"
         "   4: [State 1] ModifyHitDef: fall.damage (10) -> (15)\n"
         "   5: [State 1] ModifyHitDef: redlife (6,0) -> (9,0)\n",
         {"type = ModifyHitDef", "damage = 30, 6", "fall.damage = 15", "redlife = 9", "getpower = 50"}},
        {{"type = TargetRedLifeAdd", "value = -40"}, "   3: [State 1] TargetRedLifeAdd: value (-40) -> (-60)\n",
         {"type = TargetRedLifeAdd", "value = -60"}},
        {{"type = RedLifeAdd", "value = -40"}, "   3: [State 1] RedLifeAdd: value (-40) -> (-60)\n",
         {"type = RedLifeAdd", "value = -60"}},
        {{"type = RedLifeAdd", "value = 40"}, "   3: [State 1] RedLifeAdd: value (40) left unchanged: a heal\n",
         {"type = RedLifeAdd", "value = 40"}},
        {{"type = AttackMulSet", "value = 0.8"}, "", {"type = AttackMulSet", "value = 0.8"}},
        {{"type = DefenceMulSet", "value = 0.8"}, "", {"type = DefenceMulSet", "value = 0.8"}},
        {{"type = GiveRedLife", "value = -40"}, "", {"type = GiveRedLife", "value = -40"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body[0]);
        Lines before = {"[State 1]"}, after = {"[State 1]"};
        before.insert(before.end(), row.body.begin(), row.body.end());
        after.insert(after.end(), row.after.begin(), row.after.end());
        const Outcome all = run_options(crlf(before), 1.5f, options_of(1, 1, 1, 0));
        EXPECT_EQ(all.out, row.out);
        EXPECT_EQ(all.raw, after);
        // Without all_controllers none of these is touched.
        const Outcome old = run_options(crlf(before), 1.5f, options_of(1, 1, 0, 1));
        EXPECT_EQ(old.out, "");
        EXPECT_EQ(old.raw, before);
    }
}

// With expressions: the two report formats, the "left unchanged" line, the
// comment behind a longer value, and a second run multiplying the wrapper.
TEST(ScaleStateOptions, Expressions) {
    // The guard is split off at a comma outside the brackets: in ceil(40 * root, fvar(10)), 5 the
    // first comma belongs to ceil. In enemy, lifemax * 0.015, 10 the first comma is part of the
    // redirect, and the last one starts the guard. The text -(1,3] has a bracket pair that does
    // not match in kind and must still pass as a range.
    const Lines before = {
        "[State 200, 1]",                                // 0
        "type = HitDef",                                 // 1
        "damage = ceil(40 * root, fvar(10)), 5   ; strong",  // 2
        "fall.damage = var(3)",                          // 3
        "[State 200, 2]",                                // 4
        "type = LifeAdd",                                // 5
        "value = -ceil(target, lifemax * 0.02)",         // 6
        "[State 200, 3]",                                // 7
        "type = HitDef",                                 // 8
        "damage = 30 , 10",                              // 9
        "fall.damage = 10, 5",                           // 10
        "[State 200, 4]",                                // 11
        "type = HitDef",                                 // 12
        "damage =",                                      // 13
        "fall.damage 5",                                 // 14
        "[State 200, 5]",                                // 15
        "type = Projectile",                             // 16
        "damage = enemy, lifemax * 0.015, 10",           // 17
        "[State 200, 6]",                                // 18
        "type = TargetLifeAdd",                          // 19
        "value = -(1,3]",                                // 20
    };
    const std::string file = crlf(before);

    Lines after = before;
    // The whole first half is wrapped as it stands, in brackets of its own, so that the factor
    // covers all of it. The guard 5 x 1.5 = 7.5 is a plain number and becomes 8. The longer text
    // uses up the blanks before the comment, which moves right and is kept in full.
    after[2] = "damage = floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 8; strong";
    after[3] = "fall.damage = floor((var(3))*1.5 + 0.5)";
    after[6] = "value = floor((-ceil(target, lifemax * 0.02))*1.5 + 0.5)";
    // "30 , 10" is refused on the plain path because of the blank before the comma; with
    // expressions it is read as two numbers and written in the usual form.
    after[9] = "damage = 45, 15";
    // Starts from the lines changed without all_controllers and adds the two that need it, the
    // Projectile and the TargetLifeAdd.
    Lines all_after = after;
    all_after[17] = "damage = floor((enemy, lifemax * 0.015)*1.5 + 0.5), 15";
    all_after[20] = "value = floor((-(1,3])*1.5 + 0.5)";

    // fall.damage takes one value, so 10, 5 is refused where a damage pair would pass. An empty
    // damage is reported too, though the plain path says nothing about it. "fall.damage 5" has no
    // equals sign, is no key line and stays silent.
    const std::string report =
        "   3: [State 200, 1] HitDef: damage (ceil(40 * root, fvar(10)), 5) -> "
        "(floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 8)\n"
        "   4: [State 200, 1] HitDef: fall.damage (var(3)) -> (floor((var(3))*1.5 + 0.5))\n"
        "   7: [State 200, 2] LifeAdd: value (-ceil(target, lifemax * 0.02)) -> "
        "(floor((-ceil(target, lifemax * 0.02))*1.5 + 0.5))\n"
        "  10: [State 200, 3] HitDef: damage (30,10) -> (45,15)\n"
        "  11: [State 200, 3] HitDef: fall.damage (10, 5) left unchanged: not an expression hitscale can scale\n"
        "  14: [State 200, 4] HitDef: damage () left unchanged: not an expression hitscale can scale\n";
    // The two extra lines can simply be added at the end, because their sections are the last of
    // the file. The value at index 20 is the last clean line, so its position is its own number,
    // 21.
    const std::string all_report =
        report +
        "  18: [State 200, 5] Projectile: damage (enemy, lifemax * 0.015, 10) -> "
        "(floor((enemy, lifemax * 0.015)*1.5 + 0.5), 15)\n"
        "  21: [State 200, 6] TargetLifeAdd: value (-(1,3]) -> (floor((-(1,3])*1.5 + 0.5))\n";

    const Outcome loud = run_options(file, 1.5f, options_of(1, 1, 0, 1));
    EXPECT_EQ(loud.out, report);
    EXPECT_EQ(loud.raw, after);
    const Outcome quiet = run_options(file, 1.5f, options_of(0, 1, 0, 1));
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.raw, after);
    const Outcome all = run_options(file, 1.5f, options_of(1, 1, 1, 1));
    EXPECT_EQ(all.out, all_report);
    EXPECT_EQ(all.raw, all_after);

    // Without the guard scaled, an expression guard is written back as it is.
    const Outcome unguarded = run_options(crlf({"[State 1]", "type = HitDef", "damage = 30, var(1) ;c"}), 2.0f,
                                          options_of(1, 0, 0, 1));
    EXPECT_EQ(unguarded.out, "   3: [State 1] HitDef: damage (30, var(1)) -> (60, var(1))\n");
    // Old and new value have the same length, so the blank before the comment stays.
    EXPECT_EQ(unguarded.raw, (Lines{"[State 1]", "type = HitDef", "damage = 60, var(1) ;c"}));

    // A second run on what the first wrote multiplies the factors.
    std::string again;
    // Joined by hand into a new file text, so the second run reads exactly what the first one
    // left.
    for (const std::string &line : all.raw) again += line + "\r\n";
    const Outcome twice = run_options(again, 0.8f, options_of(0, 1, 1, 1));
    // The factor inside the wrapper is replaced and not wrapped again: 1.5 x 0.8 = 1.2. Plain
    // numbers have no such memory and are rounded in each run, so the guard went from 5 to 8 and
    // now goes from 6.4 to 6.
    EXPECT_EQ(twice.raw[2], "damage = floor((ceil(40 * root, fvar(10)))*1.2 + 0.5), 6; strong");
    EXPECT_EQ(twice.raw[6], "value = floor((-ceil(target, lifemax * 0.02))*1.2 + 0.5)");
    EXPECT_EQ(twice.raw[9], "damage = 36, 12");
    EXPECT_EQ(twice.raw[17], "damage = floor((enemy, lifemax * 0.015)*1.2 + 0.5), 12");
}

// A carriage return that stays inside a line (the second of two) is white
// space around a value, on the plain path and with -e alike.
TEST(ScaleState, CarriageReturnAroundAValueIsWhiteSpaceOnBothPaths) {
    // The last carriage return belongs to the line end and the ones before it stay in the line.
    // Both paths must read 10 and not refuse the text, and the rewritten line drops the white
    // space behind the value, so none of them is left in raw.
    const std::string file = "[State 1]\r\ntype = LifeAdd\r\nvalue = 10\r\r\r\n";
    for (int expressions = 0; expressions <= 1; ++expressions) {
        SCOPED_TRACE(expressions);
        const Outcome r = run_options(file, 1.5f, options_of(1, 0, 0, expressions));
        EXPECT_EQ(r.out, "   3: [State 1] LifeAdd: value (10) -> (15)\n");
        EXPECT_EQ(r.raw, (Lines{"[State 1]", "type = LifeAdd", "value = 15"}));
    }
}

// With -a, the life values that deal no damage are left alone, each with the
// first reason that holds; without -a they are scaled as before. Each row is
// one controller below a Statedef header (none when empty).
TEST(ScaleSection, LifeLeftAloneWithAllControllers) {
    // Each row runs twice, once with all_controllers and once without, on the same text, so it
    // shows what the switch changes for one controller.
    struct Row {
        const char *statedef;
        // The first line must be "type = " and the type, and one line must begin with "value = ",
        // since the loop below cuts the type and the text out at these fixed lengths.
        Lines body;       // behind "[State 1, x]": the type line, then the rest
        int expressions;  // with -e
        const char *all;  // with -a: what follows "   N: [State 1, x] TYPE: value "; "" for nothing,
                          // a reason alone for "(TEXT) left unchanged: REASON"
        const char *plain;  // without -a, the same
    };
    // Names state -2 in full, so rows below another negative Statedef have to spell out their
    // reason. None of these reasons begins with a bracket, by which the loop tells them from a
    // full report.
    const char *const own = "own life in state -2";
    const char *const heal = "a heal";
    const char *const bar = "a whole life bar";
    // The order of the reasons shows where two hold: 50 in state -2 is reported as own life and
    // not as a heal, and LifeMax in state 200 as a heal and not as a whole bar. A redirectid takes
    // the own life reason away, but then 10 is still a heal. The number must fit an int:
    // -2147483648 counts as a negative state, while with -2147483649 the state is unknown and the
    // LifeAdd is scaled. Texts such as lifemax/4 are judged with expressions on and are silent
    // without.
    const std::vector<Row> rows = {
        // A LifeAdd in a negative state, whatever its value; silent values stay silent.
        {"[Statedef -2]", {"type = LifeAdd", "value = -10"}, 0, own, "(-10) -> (-15)"},
        {"[Statedef -2]", {"type = LifeAdd", "value = 50"}, 0, own, "(50) -> (75)"},
        {"[Statedef -2]", {"type = lifeadd", "value = 0"}, 0, own, "(0) -> (0)"},
        {"[Statedef -2]", {"type = LifeAdd", "value = 1.5"}, 0, own, "(1.5) left unchanged: not a plain number"},
        {"[Statedef -2]", {"type = LifeAdd", "value = var(3)"}, 0, "", ""},
        {"[Statedef -2]", {"type = LifeAdd", "value = var(3)"}, 1, own, "(var(3)) -> (floor((var(3))*1.5 + 0.5))"},
        {"[Statedef -2]", {"type = LifeAdd", "value = -LifeMax"}, 1, own, "(-LifeMax) -> (floor((-LifeMax)*1.5 + 0.5))"},
        {"[Statedef -2]", {"type = LifeAdd", "value = 10, 5"}, 1, own,
         "(10, 5) left unchanged: not an expression hitscale can scale"},
        {"[Statedef -1, x]", {"type = LifeAdd", "value = -10"}, 0, "(-10) left unchanged: own life in state -1",
         "(-10) -> (-15)"},
        {"[STATEDEF\t-2147483648]", {"type = LifeAdd", "value = -10"}, 0,
         "own life in state -2147483648", "(-10) -> (-15)"},
        // ... unless a redirectid key line sends it to another player.
        {"[Statedef -2]", {"type = LifeAdd", "RedirectID = var(20)", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"[Statedef -2]", {"type = LifeAdd", "value = -10", "redirectid = 3"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"[Statedef -2]", {"type = LifeAdd", "redirectid = 3", "value = 10"}, 0, heal, "(10) -> (15)"},
        {"[Statedef -2]", {"type = LifeAdd", "; redirectid = 3", "value = -10"}, 0, own, "(-10) -> (-15)"},
        {"[Statedef -2]", {"type = LifeAdd", "redirectidx = 3", "value = -10"}, 0, own, "(-10) -> (-15)"},
        // RedLifeAdd follows LifeAdd's rules, with -a only.
        {"[Statedef -2]", {"type = RedLifeAdd", "value = -10"}, 0, own, ""},
        {"[Statedef -2]", {"type = RedLifeAdd", "redirectid = 3", "value = -10"}, 0, "(-10) -> (-15)", ""},
        {"[Statedef -2]", {"type = TargetRedLifeAdd", "value = -10"}, 0, "(-10) -> (-15)", ""},
        // A TargetLifeAdd there hits the opponent.
        {"[Statedef -2]", {"type = TargetLifeAdd", "value = -10"}, 0, "(-10) -> (-15)", ""},
        {"[Statedef -2]", {"type = TargetLifeAdd", "value = 10"}, 0, heal, ""},
        // Known positive numbers, unknown ones and no Statedef at all.
        {"[Statedef 200]", {"type = LifeAdd", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"[Statedef DevilsEye0]", {"type = LifeAdd", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"[Statedef -2147483649]", {"type = LifeAdd", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"[Statedefs -2]", {"type = LifeAdd", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        {"", {"type = LifeAdd", "value = -10"}, 0, "(-10) -> (-15)", "(-10) -> (-15)"},
        // Heals: plain numbers above 0; with -e texts that cannot be negative.
        {"[Statedef 200]", {"type = LifeAdd", "value = 50"}, 0, heal, "(50) -> (75)"},
        {"[Statedef 200]", {"type = LifeAdd", "value = +7"}, 1, heal, "(7) -> (11)"},
        {"[Statedef 200]", {"type = LifeAdd", "value = 010"}, 0, heal, "(10) -> (15)"},
        {"[Statedef 200]", {"type = LifeAdd", "value = 0"}, 1, "(0) -> (0)", "(0) -> (0)"},
        {"[Statedef 200]", {"type = LifeAdd", "value = lifemax/4"}, 0, "", ""},
        {"[Statedef 200]", {"type = LifeAdd", "value = lifemax/4"}, 1, heal, "(lifemax/4) -> (floor((lifemax/4)*1.5 + 0.5))"},
        {"[Statedef 200]", {"type = TargetLifeAdd", "value = 20 + life/10"}, 1, heal, ""},
        {"[Statedef 200]", {"type = LifeAdd", "value = 1.5"}, 0, "(1.5) left unchanged: not a plain number",
         "(1.5) left unchanged: not a plain number"},
        {"[Statedef 200]", {"type = LifeAdd", "value = 1.5"}, 1, heal, "(1.5) -> (floor((1.5)*1.5 + 0.5))"},
        // Whole life bars (with -e): a heal first where both hold.
        {"[Statedef 200]", {"type = LifeAdd", "value = -LifeMax"}, 1, bar, "(-LifeMax) -> (floor((-LifeMax)*1.5 + 0.5))"},
        {"[Statedef 200]", {"type = LifeAdd", "value = LifeMax"}, 1, heal, "(LifeMax) -> (floor((LifeMax)*1.5 + 0.5))"},
        {"[Statedef 200]", {"type = TargetLifeAdd", "value = -(enemy, life)"}, 1, bar, ""},
        {"[Statedef 200]", {"type = LifeAdd", "value = -LifeMax"}, 0, "", ""},
        // Damage and costs are scaled.
        {"[Statedef 200]", {"type = LifeAdd", "value = -lifemax/10"}, 1, "(-lifemax/10) -> (floor((-lifemax/10)*1.5 + 0.5))",
         "(-lifemax/10) -> (floor((-lifemax/10)*1.5 + 0.5))"},
        {"[Statedef 200]", {"type = TargetLifeAdd", "value = -life/2"}, 1, "(-life/2) -> (floor((-life/2)*1.5 + 0.5))", ""},
        {"[Statedef -2]", {"type = TargetLifeAdd", "value = -LifeMax"}, 1, bar, ""},
    };
    for (const Row &row : rows) {
        Lines before;
        // An empty text adds no header, so the controller is met before any Statedef and its state
        // stays unknown.
        if (*row.statedef) before.push_back(row.statedef);
        before.push_back("[State 1, x]");
        before.insert(before.end(), row.body.begin(), row.body.end());
        // A further clean line behind the controller, so that the position printed for the value
        // equals its own line number.
        before.push_back("x = 1");
        int value_line = 0;
        std::string text;
        for (size_t i = 0; i < before.size(); ++i) {
            // With the start given as 0, rfind looks at the beginning of the line alone, so this
            // is a test for a prefix.
            if (before[i].rfind("value = ", 0) != 0) continue;
            value_line = static_cast<int>(i) + 1;
            text = before[i].substr(8);
        }
        const std::string type = row.body[0].substr(7);
        for (int all = 0; all <= 1; ++all) {
            SCOPED_TRACE(testing::Message() << row.statedef << " " << row.body.back() << (all ? " -a" : "")
                                            << (row.expressions ? " -e" : ""));
            std::string expected = all ? row.all : row.plain;
            // Turns the short form into the full one: with the text -10 and the reason for own
            // life it becomes "(-10) left unchanged: own life in state -2". An empty expectation
            // must stay empty, hence the test before looking at the first character.
            if (!expected.empty() && expected[0] != '(') expected = "(" + text + ") left unchanged: " + expected;
            const ScaleOptions options = options_of(1, 1, all, row.expressions);
            // The run's walk: each state section gets the last Statedef above it.
            StateOf state;
            // Made without a string to write to, so the report goes to the standard output, where
            // run_sections catches it. The state is new for each run as well, so no number is
            // carried over from the row before.
            Report report(1);
            // The last argument lets the Statedef headers through to the callback, which needs
            // them to learn the state.
            const Outcome r = run_sections(
                crlf(before),
                [&](TpFile *f, const char *h) {
                    // A Statedef header updates the state, and the call returns true, so such a
                    // section is not scaled. The state is captured by reference and holds for the
                    // sections that follow until the next Statedef.
                    if (!read_statedef_header(h, state) && is_state_header(h))
                        scale_section(f, h, state, ScaleRun(1.5f, options), report);
                },
                true);
            std::string want;
            if (!expected.empty()) {
                char number[16];
                // The position is padded to four columns, as in the report.
                std::snprintf(number, sizeof number, "%4d", value_line);
                want = std::string(number) + ": [State 1, x] " + type + ": value " + expected + "\n";
            }
            EXPECT_EQ(r.out, want);
            // What is left alone keeps its line; what is scaled was checked elsewhere.
            if (expected.find("left unchanged") != std::string::npos || expected.empty()) {
                // The full text is compared, header and key lines included, so a value left alone
                // must not even be written back in another form.
                EXPECT_EQ(r.raw, before);
            }
        }
    }
}

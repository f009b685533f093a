// The rewrite rule: tp_set_value rebuilds one raw line of the current
// section, keeping what stands in front of the value and the comment behind it.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::File;
using test::Lines;
using test::load;

// A string of every byte of a literal, NUL bytes included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}


// Writes `key` the way the tool does: "%i, %i" for two numbers, "%i" for one.
int set(TpFile *f, const char *key, const std::vector<int> &v) {
    return v.size() == 2 ? tp_set_value(f, key, "%i, %i", v[0], v[1]) : tp_set_value(f, key, "%i", v[0]);
}

}  // namespace

TEST(Rewrite, LayoutOfTheRewrittenLine) {
    struct Row {
        std::string before;
        const char *key;
        std::vector<int> values;
        int result;
        std::string after;
    };
    const std::vector<Row> rows = {
        // Value start 9, comment column 18: three spaces fill up to the comment.
        {"damage = 30, 10   ; hit", "damage", {45, 15}, 1, "damage = 45, 15   ; hit"},
        {"damage = 30, 10 ; hit", "damage", {45, 15}, 1, "damage = 45, 15 ; hit"},
        {"damage = 30, 10 ; hit", "damage", {450, 150}, 1, "damage = 450, 150; hit"},
        {"damage = 300, 100 ; hit", "damage", {45, 15}, 1, "damage = 45, 15   ; hit"},
        {"fall.damage = 70  ", "fall.damage", {84}, 1, "fall.damage = 84"},
        {"  value  =  -50 ;lose life", "value", {-75}, 1, "  value  =  -75 ;lose life"},
        {"damage=5;x", "damage", {120, 60}, 1, "damage=120, 60;x"},
        {"Damage = 30", "damage", {45}, 1, "Damage = 45"},
        {"damage 30, 10", "damage", {45}, -1, "damage 30, 10"},
        // Only spaces are skipped behind '='; a tab belongs to the old value.
        {"damage =\t30", "damage", {45}, 1, "damage =45"},
        {"damage =   ", "damage", {45}, 1, "damage =   45"},
        {"damage =", "damage", {45}, 1, "damage =45"},
        {"damage = ; none yet", "damage", {45, 15}, 1, "damage = 45, 15; none yet"},
        {"damage = 30, 10 ; hit", "damage", {45, 150}, 1, "damage = 45, 150; hit"},
        {"damage = 30, 10 ; hit ; twice", "damage", {45}, 1, "damage = 45     ; hit ; twice"},
        {"damage = 30 = 40 ; c", "damage", {5}, 1, "damage = 5       ; c"},
        // The only '=' stands in the comment: refused.
        {"damage 30 ; x = 1", "damage", {45}, -1, "damage 30 ; x = 1"},
        // From the first NUL byte on, the raw line is carried over unchanged.
        {bytes("damage = 30\0; j = 2"), "damage", {45}, 1, bytes("damage = 45\0; j = 2")},
        {bytes("damage = 30 ; c\0tail\0"), "damage", {450, 150}, 1,
         bytes("damage = 450, 150; c\0tail\0")},
        {bytes("damage = 30, 10  \0\0 ;x"), "damage", {45}, 1, bytes("damage = 45\0\0 ;x")},
        {bytes("damage 30\0= 1"), "damage", {45}, -1, bytes("damage 30\0= 1")},
        // The value and the spaces up to the comment: sixteen bytes, then more.
        {"damage = 30" + std::string(14, ' ') + "; c", "damage", {45}, 1, "damage = 45" + std::string(14, ' ') + "; c"},
        {"damage = 30" + std::string(15, ' ') + "; c", "damage", {45}, 1, "damage = 45" + std::string(15, ' ') + "; c"},
        {"damage = 1 ; c", "damage", {INT_MIN, INT_MIN}, 1, "damage = -2147483648, -2147483648; c"},
        {"damage = -2147483648, -2147483648 ; c", "damage", {1, 2}, 1, "damage = 1, 2" + std::string(21, ' ') + "; c"},
        {"value = 1", "value", {-2147483647}, 1, "value = -2147483647"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.before));
        File f = load("[State 1]\r\n" + row.before + "\r\nnext = 1\r\n");
        ASSERT_TRUE(f);
        ASSERT_NE(tp_first_section(f.get()), nullptr);
        EXPECT_EQ(set(f.get(), row.key, row.values), row.result);
        EXPECT_EQ(test::raw_lines(*f), (Lines{"[State 1]", row.after, "next = 1"}));
    }
}

TEST(Rewrite, ValuesAndLinesOfAnyLength) {
    File f = load("[S]\r\ndamage = 1 ; c\r\nvalue = 30" + std::string(3000, ' ') + "; c\r\n");
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);

    const std::string long_value(5000, '7');
    EXPECT_EQ(tp_set_value(f.get(), "damage", "%s", long_value.c_str()), 1);
    EXPECT_EQ(test::raw_lines(*f)[1], "damage = " + long_value + "; c");
    // Rebuilt from the long line: the comment keeps the column it now has.
    EXPECT_EQ(tp_set_value(f.get(), "damage", "%i", 45), 1);
    EXPECT_EQ(test::raw_lines(*f)[1], "damage = 45" + std::string(4998, ' ') + "; c");

    EXPECT_EQ(tp_set_value(f.get(), "value", "%i", -8), 1);
    EXPECT_EQ(test::raw_lines(*f)[2], "value = -8" + std::string(3000, ' ') + "; c");
}

// The value is what printf makes of the format, whichever way it is formatted.
TEST(Rewrite, ValueIsWhatPrintfMakesOfTheFormat) {
    struct Row {
        const char *format;
        int a, b;
    };
    const std::vector<Row> rows = {
        {"%i", 0, 0},           {"%i", INT_MIN, 0},       {"%i", INT_MAX, 0},      {"%d", -7, 0},
        {"%i, %i", 45, 15},     {"%i, %i", INT_MIN, -1},  {"%i,%i", 1000000, 9},   {"x%iy", 5, 0},
        {"%5i", 42, 0},         {"%+i", 3, 0},            {"%%%i", 12, 0},         {"%x", 255, 0},
        {"%i%i%i%i%i%i", -1, -2}, {"", 0, 0},
        // Each count of digits, and formats that only begin like the two
        // the tool writes.
        {"%i", 9, 0},           {"%i", 10, 0},            {"%i", 99, 0},           {"%i", 100, 0},
        {"%i", -9, 0},          {"%i", -10, 0},           {"%i", -100, 0},         {"%i", 1000, 0},
        {"%i, %i", 9, -10},     {"%i, %i", 99, 100},      {"%i, %i", -999, INT_MAX}, {"%i, %i", 1000, 0},
        {"%i, %d", 1, 2},       {"%i,  %i", 1, 2},        {"%i, %i ", 1, 2},       {"%i %i", 1, 2},
        {"%i, %i%i", 1, 2},     {"%ii", 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.format);
        char want[128];
        const int n = std::snprintf(want, sizeof want, row.format, row.a, row.b, -3, -4, -5, -6);
        File f = load("[S]\r\nk = 1 ; c\r\n");
        ASSERT_TRUE(f);
        ASSERT_NE(tp_first_section(f.get()), nullptr);
        ASSERT_EQ(tp_set_value(f.get(), "k", row.format, row.a, row.b, -3, -4, -5, -6), n < 0 ? 0 : 1);
        if (n >= 0) {
            std::string line = "k = " + std::string(want, static_cast<size_t>(n));
            line += line.size() < 6 ? std::string(6 - line.size(), ' ') + "; c" : "; c";
            EXPECT_EQ(test::raw_lines(*f)[1], line);
        }
    }
}

// A string argument is copied whole, whatever its length, alone or among
// other parts of the format.
TEST(Rewrite, StringValueIsCopiedWhole) {
    const std::vector<const char *> formats = {"%s", "(%s)", "%s, %i", "%i, %s", "%s%s", "%.3s"};
    for (size_t length : {0u, 1u, 7u, 8u, 50u, 51u, 52u, 53u, 54u, 55u, 60u, 61u, 62u, 63u, 64u, 65u, 200u}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        for (const char *format : formats) {
            SCOPED_TRACE(testing::Message() << format << " with " << length << " letters");
            const bool numbered = std::string(format).find("%i") != std::string::npos;
            char want[512];
            const int n = numbered ? (format[1] == 's' ? std::snprintf(want, sizeof want, format, text.c_str(), -12345)
                                                       : std::snprintf(want, sizeof want, format, -12345, text.c_str()))
                                   : std::snprintf(want, sizeof want, format, text.c_str(), text.c_str());
            ASSERT_GE(n, 0);
            File f = load("[S]\r\nk = 1 ; c\r\n");
            ASSERT_TRUE(f);
            ASSERT_NE(tp_first_section(f.get()), nullptr);
            const int result = numbered ? (format[1] == 's' ? tp_set_value(f.get(), "k", format, text.c_str(), -12345)
                                                            : tp_set_value(f.get(), "k", format, -12345, text.c_str()))
                                        : tp_set_value(f.get(), "k", format, text.c_str(), text.c_str());
            ASSERT_EQ(result, 1);
            std::string line = "k = " + std::string(want, static_cast<size_t>(n));
            line += line.size() < 6 ? std::string(6 - line.size(), ' ') + "; c" : "; c";
            EXPECT_EQ(test::raw_lines(*f)[1], line);
        }
    }
}

TEST(Rewrite, KeyOutsideTheSectionChangesNothing) {
    const Lines before = {"[A]", "k = 1", "[no header", "damage = 2", "[B]", "damage = 3"};
    File f = load("[A]\r\nk = 1\r\n[no header\r\ndamage = 2\r\n[B]\r\ndamage = 3\r\n");
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    EXPECT_EQ(tp_set_value(f.get(), "damage", "%i", 9), 0);
    EXPECT_EQ(tp_set_value(f.get(), "missing", "%i", 9), 0);
    EXPECT_EQ(test::raw_lines(*f), before);

    ASSERT_NE(tp_next_section(f.get()), nullptr);
    EXPECT_EQ(tp_set_value(f.get(), "damage", "%i", 9), 1);
    EXPECT_EQ(test::raw_lines(*f), (Lines{"[A]", "k = 1", "[no header", "damage = 2", "[B]", "damage = 9"}));
}

// Only the one raw line changes: the clean view, the walk and the other raw
// lines stay, so reads see the file as loaded; the last rewrite wins.
TEST(Rewrite, OnlyTheFirstKeyLineOfTheRawViewChanges) {
    File f = load("[S]\r\ntype = HitDef\r\ndamage = 30, 10 ; hit\r\n\r\ndamage = 5\r\nfall.damage = 70\r\n");
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    ASSERT_STREQ(tp_find_value(f.get(), "fall.damage"), "70");

    const std::string text_before(f->text, 64);
    const std::vector<int> walk_before = {f->section, f->body_start, f->body_offset, f->cursor, f->at_section_end};
    const std::vector<int> map_before(f->raw->raw_of_line, f->raw->raw_of_line + f->line_count + 1);
    const std::vector<char *> pointers_before(f->raw->raw_lines, f->raw->raw_lines + f->raw->raw_count + 1);
    const int capacity_before = f->raw->raw_capacity;

    EXPECT_EQ(tp_set_value(f.get(), "damage", "%i, %i", 450, 150), 1);
    EXPECT_EQ(test::raw_lines(*f),
              (Lines{"[S]", "type = HitDef", "damage = 450, 150; hit", "", "damage = 5", "fall.damage = 70"}));
    EXPECT_EQ(tp_set_value(f.get(), "DAMAGE", "%i", 1), 1);
    EXPECT_EQ(test::raw_lines(*f),
              (Lines{"[S]", "type = HitDef", "damage = 1       ; hit", "", "damage = 5", "fall.damage = 70"}));

    EXPECT_STREQ(tp_find_value(f.get(), "damage"), "30, 10");
    EXPECT_EQ(std::string(f->text, 64), text_before);
    EXPECT_EQ(std::vector<int>(f->raw->raw_of_line, f->raw->raw_of_line + f->line_count + 1), map_before);
    EXPECT_EQ(f->raw->raw_count, 6);
    EXPECT_EQ(f->raw->raw_capacity, capacity_before);
    std::vector<char *> pointers_after(f->raw->raw_lines, f->raw->raw_lines + f->raw->raw_count + 1);
    pointers_after[2] = pointers_before[2];
    EXPECT_EQ(pointers_after, pointers_before);
    // The last lookup above found damage again: only the cursor moved.
    EXPECT_EQ((std::vector<int>{f->section, f->body_start, f->body_offset, f->cursor, f->at_section_end}),
              (std::vector<int>{walk_before[0], walk_before[1], walk_before[2], 3, walk_before[4]}));
}

namespace {

// What tp_write_stream writes for `f`.
std::string written(TpFile *f) {
    FILE *stream = std::tmpfile();
    if (!stream) return "<no stream>";
    std::string out = tp_write_stream(f, stream) == 1 ? "" : "<write failed>";
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;) out.push_back(static_cast<char>(c));
    std::fclose(stream);
    return out;
}

}  // namespace

TEST(Rewrite, RewrittenLineIsWrittenOutWithAllItsBytes) {
    File f = load(bytes("[S]\r\ndamage = 30\0x;y\r\nk = 1\x1a" "damage = 2\r\n"));
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i", 45), 1);
    EXPECT_EQ(written(f.get()), bytes("[S]\r\ndamage = 45\0x;y\r\nk = 1\r\n\x1a" "damage = 2\r\n"));
}

// A line rewritten again and again, shorter and longer than it was loaded,
// in two sections: every step is written out whole and the neighbours stay.
// Each rewrite starts from the line as the one before left it, so the comment
// stays where the last rewrite put it.
TEST(Rewrite, RepeatedRewritesOfOneLine) {
    File f = load("[State 1]\r\nvalue = 1000 ; c\r\n[State 2]\r\nvalue = 7\r\n");
    ASSERT_TRUE(f);
    const std::string tail = "[State 2]\r\nvalue = 7\r\n";
    const std::string long_value(3000, '9');
    struct Step {
        const char *value;
        std::string line;
    };
    const std::vector<Step> steps = {
        {"5", "value = 5    ; c"},
        {"123456789", "value = 123456789; c"},
        {"1", "value = 1        ; c"},
        {long_value.c_str(), "value = " + long_value + "; c"},
        {"22", "value = 22" + std::string(2998, ' ') + "; c"},
        {"333333333333", "value = 333333333333" + std::string(2988, ' ') + "; c"},
    };
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.line.substr(0, 40));
        ASSERT_EQ(tp_set_value(f.get(), "value", "%s", step.value), 1);
        EXPECT_EQ(written(f.get()), "[State 1]\r\n" + step.line + "\r\n" + tail);
    }
    ASSERT_NE(tp_next_section(f.get()), nullptr);
    ASSERT_EQ(tp_set_value(f.get(), "value", "%s", long_value.c_str()), 1);
    EXPECT_EQ(written(f.get()), "[State 1]\r\n" + steps.back().line + "\r\n[State 2]\r\nvalue = " + long_value + "\r\n");
}

// A rewrite right behind a lookup changes the line of its own key in the
// current section, whatever key the lookup found or in which section.
TEST(Rewrite, RewriteBehindALookupFindsItsOwnKeyLine) {
    const std::string long_key(40, 'k');
    const std::string text = "[A]\r\ndamage = 1\r\nvalue = 2\r\nvaluf = 3\r\n" + long_key + " = 4\r\n" + long_key +
                             "x = 5\r\n[B]\r\nvalue = 6\r\ndamage = 7\r\n";
    struct Row {
        int section;  // of the lookup and the rewrite: 0 or 1; -1: lookup in 0, rewrite in 1
        const char *found;
        const char *set;
        Lines after;
    };
    const Lines a = {"[A]", "damage = 1", "value = 2", "valuf = 3", long_key + " = 4", long_key + "x = 5"};
    auto with = [](Lines lines, size_t i, const std::string &line) {
        lines[i] = line;
        return lines;
    };
    const Lines b = {"[B]", "value = 6", "damage = 7"};
    auto join = [](Lines first, const Lines &second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::string long_x = long_key + "x";
    const std::string long_upper(40, 'K');
    const std::vector<Row> rows = {
        {0, "damage", "damage", join(with(a, 1, "damage = 9"), b)},
        {0, "damage", "value", join(with(a, 2, "value = 9"), b)},
        {0, "value", "valuf", join(with(a, 3, "valuf = 9"), b)},
        {0, "valuf", "VALUE", join(with(a, 2, "value = 9"), b)},
        {0, long_key.c_str(), long_x.c_str(), join(with(a, 5, long_key + "x = 9"), b)},
        {0, "value", "VALUE", join(with(a, 2, "value = 9"), b)},
        {0, long_key.c_str(), long_upper.c_str(), join(with(a, 4, long_key + " = 9"), b)},
        {1, "value", "damage", join(a, with(b, 2, "damage = 9"))},
        // Found in [A] before the walk moved on to [B].
        {-1, "damage", "damage", join(a, with(b, 2, "damage = 9"))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.found) + " then " + row.set);
        File f = load(text);
        ASSERT_TRUE(f);
        ASSERT_NE(tp_first_section(f.get()), nullptr);
        if (row.section == 1) {
            ASSERT_NE(tp_next_section(f.get()), nullptr);
        }
        ASSERT_NE(tp_find_value(f.get(), row.found), nullptr);
        if (row.section == -1) {
            ASSERT_NE(tp_next_section(f.get()), nullptr);
        }
        EXPECT_EQ(tp_set_value(f.get(), row.set, "%i", 9), 1);
        EXPECT_EQ(test::raw_lines(*f), row.after);
    }
}

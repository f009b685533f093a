// The read side of the parser: the section walk, finding a key line, reading
// its value as text, as an integer or through "%i,%i", and the compare
// functions with ASCII case folding.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using test::File;
using test::load;

// A file of one section [S] whose body is `line`, then "next = 1".
File in_section(const std::string &line) {
    File f = load("[S]\r\n" + line + "\r\nnext = 1\r\n");
    if (f && !tp_first_section(f.get())) f.reset();
    return f;
}

// The walk state, in the order section, body_start, body_offset, cursor, at_section_end.
std::vector<int> walk(const TpFile &f) { return {f.section, f.body_start, f.body_offset, f.cursor, f.at_section_end}; }

constexpr int kUntouched = 12345;

}  // namespace

// Which clean lines of a section body hold the key "damage", and the value
// text behind their '='. Row lines are what the file holds; the loader trims them.
TEST(Lookup, KeyLinesForTheKeyDamage) {
    struct Row {
        std::string line;
        bool key_line;
        const char *value;  // nullptr: no value text
    };
    const std::vector<Row> rows = {
        {"damage = 30, 10", true, "30, 10"},
        {"Damage = 30", true, "30"},
        {"DAMAGE=30", true, "30"},
        {"damage   =   30", true, "30"},
        {"damage =\t30", true, "\t30"},
        {"damage = 30\t", true, "30\t"},
        {"damage junk = 5", true, "5"},
        {"damage = = 5", true, "= 5"},
        {"damage =", true, ""},
        {"damage 30", true, nullptr},
        {"damage\t= 30", false, nullptr},
        {"damage.x = 1", false, nullptr},
        {"damagex = 1", false, nullptr},
        {"damage", false, nullptr},
        {"fall.damage = 5", false, nullptr},
        {"\tdamage = 30", false, nullptr},
        {"  damage = 30  ; = 40", true, "30"},
        {"damage 30 ; x = 1", true, nullptr},
        {std::string("damage = 3\0 = 0", 15), true, "3"},
        {std::string("damage\0 = 3", 11), false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        File f = in_section(row.line);
        ASSERT_TRUE(f);
        EXPECT_EQ(tp_find_key_line(f.get(), "damage"), row.key_line ? 1 : -1);
        EXPECT_EQ(f->cursor, 1) << "tp_find_key_line moves nothing";
        const char *value = tp_find_value(f.get(), "damage");
        EXPECT_EQ(f->cursor, row.key_line ? 2 : 1);
        EXPECT_EQ(f->at_section_end, 0);
        if (!row.value) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), row.value);
        // The value text is the tail of the key line in the clean view, not a copy.
        EXPECT_EQ(value + std::strlen(value), f->lines[1] + std::strlen(f->lines[1]));
    }
}

TEST(Lookup, GetIntReadsTheLeadingDecimalNumber) {
    struct Row {
        std::string line;
        int result;
        int value;
    };
    const std::vector<Row> rows = {
        {"k = 70", 1, 70},
        {"k = -50", 1, -50},
        {"k = +5", 1, 5},
        {"k =\t12", 1, 12},
        {"k =\v\f 7", 1, 7},
        {"k = 010", 1, 10},
        {"k = 0x1F", 1, 0},
        {"k = 1.9", 1, 1},
        {"k = 5, 3", 1, 5},
        {"k =", 1, 0},
        {"k = abc", 1, 0},
        {"k = - 5", 1, 0},
        {"k = +-5", 1, 0},
        {"k = 2147483647", 1, INT_MAX},
        {"k = 2147483648", 1, INT_MAX},
        {"k = 4294967297", 1, INT_MAX},
        {"k = 99999999999999999999999", 1, INT_MAX},
        {"k = -2147483648", 1, INT_MIN},
        {"k = -2147483649", 1, INT_MIN},
        {"k = -99999999999999999999999", 1, INT_MIN},
        {"k = 18446744073709551621", 1, INT_MAX},
        {"k = -18446744073709551621", 1, INT_MIN},
        {"other = 70", 0, kUntouched},
        {"k 70", 0, kUntouched},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        File f = in_section(row.line);
        ASSERT_TRUE(f);
        int value = kUntouched;
        EXPECT_EQ(tp_get_int(f.get(), "k", &value), row.result);
        EXPECT_EQ(value, row.value);
    }
}

TEST(Lookup, ScanWithTheDamageFormat) {
    struct Row {
        std::string line;
        int result;
        int first;
        int second;
    };
    const std::vector<Row> rows = {
        {"k = 30", 1, 30, kUntouched},
        {"k = 30,10", 2, 30, 10},
        {"k = 30, 10", 2, 30, 10},
        {"k =\t30,\t10", 2, 30, 10},
        {"k = 30 ,10", 1, 30, kUntouched},
        {"k = 30,", 1, 30, kUntouched},
        {"k = 30,abc", 1, 30, kUntouched},
        {"k = 30,10,5", 2, 30, 10},
        {"k = 1.5, 2", 1, 1, kUntouched},
        {"k = -5,+3", 2, -5, 3},
        {"k = 0x1E,010", 2, 30, 8},
        {"k = abc", 0, kUntouched, kUntouched},
        {"k =", -1, kUntouched, kUntouched},
        {"k =\t", -1, kUntouched, kUntouched},
        {"other = 30", 0, kUntouched, kUntouched},
        {"k 30", 0, kUntouched, kUntouched},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.line));
        File f = in_section(row.line);
        ASSERT_TRUE(f);
        int first = kUntouched;
        int second = kUntouched;
        EXPECT_EQ(tp_scan(f.get(), "k", "%i,%i", &first, &second), row.result);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(second, row.second);
    }
}

// Clean lines and their offsets in `text`:
//   0 [A] @0, 1 a = 1 @4, 2 b = 2 @10, 3 [B] @16, 4 [C] @20, 5 c = 3 @24,
//   6 [D] @30, end marker @34.
TEST(Walk, EntersEverySectionInOrder) {
    File f = load("[A]\r\na = 1\r\nb = 2\r\n[B]\r\n  [C]  ; two headers in a row\r\nc = 3\r\n[D]\r\n; nothing\r\n");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->line_count, 7);
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 0, 0, 0, 0}));

    const char *h = tp_first_section(f.get());
    EXPECT_EQ(h, f->lines[0]);
    EXPECT_STREQ(h, "[A]");
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 1, 0}));

    // [B] is followed at once by [C]: an empty body that ends at the next header.
    h = tp_next_section(f.get());
    EXPECT_EQ(h, f->lines[3]);
    EXPECT_STREQ(h, "[B]");
    EXPECT_EQ(walk(*f), (std::vector<int>{1, 4, 20, 4, 0}));
    EXPECT_EQ(tp_find_value(f.get(), "c"), nullptr);
    EXPECT_EQ(tp_find_key_line(f.get(), "c"), -1);
    EXPECT_EQ(walk(*f), (std::vector<int>{1, 4, 20, 4, 0}));

    h = tp_next_section(f.get());
    EXPECT_STREQ(h, "[C]");
    EXPECT_EQ(walk(*f), (std::vector<int>{2, 5, 24, 5, 0}));
    EXPECT_STREQ(tp_find_value(f.get(), "c"), "3");
    EXPECT_EQ(walk(*f), (std::vector<int>{2, 5, 24, 6, 1}));

    // [D] is the last clean line: its body starts at line_count, at the end marker.
    h = tp_next_section(f.get());
    EXPECT_STREQ(h, "[D]");
    EXPECT_EQ(walk(*f), (std::vector<int>{3, 7, 34, 7, 0}));
    EXPECT_STREQ(f->text + f->body_offset, TP_END_MARKER);
    EXPECT_EQ(tp_find_value(f.get(), "c"), nullptr);
    EXPECT_EQ(tp_find_key_line(f.get(), ""), -1);

    // Past the end only `section` moves, once per call.
    EXPECT_EQ(tp_next_section(f.get()), nullptr);
    EXPECT_EQ(walk(*f), (std::vector<int>{4, 7, 34, 7, 0}));
    EXPECT_EQ(tp_next_section(f.get()), nullptr);
    EXPECT_EQ(walk(*f), (std::vector<int>{5, 7, 34, 7, 0}));

    // The walk can start again at any time.
    EXPECT_STREQ(tp_first_section(f.get()), "[A]");
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 1, 0}));
}

TEST(Walk, LookupsOutsideAnySection) {
    // No sections: lookups search the lines ahead of the first line beginning with '['.
    File none = load("k = 1\r\n[no header\r\nj = 2\r\n");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->section_count, 0);
    EXPECT_EQ(tp_first_section(none.get()), nullptr);
    EXPECT_EQ(none->section, 0);
    EXPECT_STREQ(tp_find_value(none.get(), "k"), "1");
    EXPECT_EQ(tp_find_value(none.get(), "j"), nullptr);

    // Past the last section, lookups still search the last section entered.
    File past = load("[A]\r\na = 1\r\n");
    ASSERT_TRUE(past);
    ASSERT_NE(tp_first_section(past.get()), nullptr);
    EXPECT_EQ(tp_next_section(past.get()), nullptr);
    EXPECT_STREQ(tp_find_value(past.get(), "a"), "1");
    EXPECT_EQ(walk(*past), (std::vector<int>{1, 1, 4, 2, 1}));
}

// Clean lines: 0 [S], 1 a, 2 b, 3 c, 4 [T], 5 d; a blank line lies between b and c.
TEST(Lookup, CursorAndSectionEnd) {
    File f = load("[S]\r\na = 1\r\nb = 2\r\n\r\nc = 3\r\n[T]\r\nd 4\r\n");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->line_count, 6);
    ASSERT_NE(tp_first_section(f.get()), nullptr);

    EXPECT_STREQ(tp_find_value(f.get(), "a"), "1");
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 2, 0}));
    EXPECT_STREQ(tp_find_value(f.get(), "c"), "3");
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 4, 1}));
    // Set once, at_section_end stays set for the section.
    EXPECT_STREQ(tp_find_value(f.get(), "a"), "1");
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 2, 1}));
    // Neither a key line search nor a failed lookup moves anything.
    EXPECT_EQ(tp_find_key_line(f.get(), "b"), 2);
    EXPECT_EQ(tp_find_value(f.get(), "d"), nullptr);
    EXPECT_EQ(walk(*f), (std::vector<int>{0, 1, 4, 2, 1}));

    // A key line without '=' gives no value but moves the cursor; at the
    // end of the file the cursor is line_count.
    ASSERT_NE(tp_next_section(f.get()), nullptr);
    EXPECT_EQ(walk(*f), (std::vector<int>{1, 5, 26, 5, 0}));
    EXPECT_EQ(tp_find_value(f.get(), "d"), nullptr);
    EXPECT_EQ(walk(*f), (std::vector<int>{1, 5, 26, 6, 1}));
}

TEST(Lookup, WhichLineHoldsAKey) {
    // Clean lines: 0 [S], 1 k = 1, 2 k = 2, 3 = 5, 4 [no header, 5 m = 3, 6 [T], 7 m = 4.
    File f = load("[S]\r\nk = 1\r\nK = 2\r\n= 5\r\n[no header\r\nm = 3\r\n[T]\r\nm = 4\r\n");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->section_count, 2);
    ASSERT_NE(tp_first_section(f.get()), nullptr);

    // Of two lines with the key, every lookup finds the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tp_find_key_line(f.get(), "k"), 1);
        EXPECT_STREQ(tp_find_value(f.get(), "K"), "1");
    }
    // An empty key matches the first line that begins with '='.
    EXPECT_EQ(tp_find_key_line(f.get(), ""), 3);
    EXPECT_STREQ(tp_find_value(f.get(), ""), "5");
    // A line beginning with '[' ends the body even when it is no header, so
    // m is found in neither place it stands behind it.
    EXPECT_EQ(tp_find_key_line(f.get(), "m"), -1);
    EXPECT_EQ(tp_find_value(f.get(), "m"), nullptr);

    ASSERT_NE(tp_next_section(f.get()), nullptr);
    EXPECT_EQ(tp_find_key_line(f.get(), "m"), 7);
    EXPECT_STREQ(tp_find_value(f.get(), "m"), "4");
    EXPECT_EQ(tp_find_key_line(f.get(), "k"), -1);
}

// Letters agree in either case, and only letters: bytes that differ in the
// same bit and are no letters ('@' and '`', '[' and '{', bytes from 0x80)
// are other bytes, wherever they stand in keys of every length.
TEST(Lookup, KeysMatchLettersInEitherCaseOnly) {
    struct Row {
        std::string key;
        std::string line;
        bool found;
    };
    const std::vector<Row> rows = {
        {"k", "K = 1", true},
        {"@", "` = 1", false},
        {"x[", "x{ = 1", false},
        {"ab]", "AB} = 1", false},
        {"type", "TyPe = 1", true},
        {"a^bc", "A~BC = 1", false},
        {"dam\\ge", "DAM|GE = 1", false},
        {"a0", std::string("a\x10 = 1"), false},
        {"\xC4mage", "\xE4mage = 1", false},
        {"\xC4mage", "\xC4MAGE = 1", true},
        {"hitdef.x", "HITDEF.X = 1", true},
        {"hitdef.@", "HITDEF.` = 1", false},
        {"fall.damage", "Fall.Damage = 1", true},
        {"fall.dam@ge", "fall.dam`ge = 1", false},
        {"fall.damag@", "FALL.DAMAG` = 1", false},
        {"ground.velocity.x.y", "Ground.Velocity.X.Y = 1", true},
        {"ground.velocity[x]y", "ground.velocity{x}y = 1", false},
        {"ground.velocity.x.@", "GROUND.VELOCITY.X.` = 1", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.key + " | " + row.line));
        File f = in_section(row.line);
        ASSERT_TRUE(f);
        EXPECT_EQ(tp_find_key_line(f.get(), row.key.c_str()), row.found ? 1 : -1);
        EXPECT_EQ(tp_find_value(f.get(), row.key.c_str()) != nullptr, row.found);
        // The rewrite behind the lookup, whose line it may take as found.
        EXPECT_EQ(tp_set_value(f.get(), row.key.c_str(), "%i", 2), row.found ? 1 : 0);
        EXPECT_EQ(test::raw_lines(*f)[1], row.found ? row.line.substr(0, row.line.size() - 1) + "2" : row.line);
    }
}

// Rows with a header's text behind its '[' and "state " are the tool's
// section selection.
TEST(Compare, PrefixMatchNoCase) {
    struct Row {
        const char *a;
        const char *b;
        int result;
    };
    const std::vector<Row> rows = {
        {"", "anything", 1},
        {"anything", "", 1},
        {"", "", 1},
        {"ABCXYZ", "abcxyz", 1},
        {"abc", "abd", 0},
        {"abc", "abcdef", 1},
        {"@", "`", 0},
        {"[", "{", 0},
        {"\xC4", "\xE4", 0},
        {"\xC4", "\xC4", 1},
        {"State 200, 1]", "state ", 1},
        {"STATE 5]", "state ", 1},
        {"State ]", "state ", 1},
        {"Statedef 200]", "state ", 0},
        {"State]", "state ", 0},
        {" State 1]", "state ", 0},
        {"State\t1]", "state ", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.a) + " | " + row.b));
        EXPECT_EQ(str_prefix_match_nocase(row.a, row.b), row.result);
        EXPECT_EQ(str_prefix_match_nocase(row.b, row.a), row.result);
    }
}

TEST(Compare, NMatchNoCase) {
    struct Row {
        const char *a;
        const char *b;
        int n;
        int result;
    };
    const std::vector<Row> rows = {
        {"da", "damage", 6, 0},
        {"damage", "DAMAGE", 6, 1},
        {"DAMAGE = 5", "damage", 6, 1},
        {"damage", "damage", 7, 0},
        {"x", "y", 0, 1},
        {"", "", 0, 1},
        {"", "", 1, 0},
        {"abc", "abd", 2, 1},
        {"abc", "abd", 3, 0},
        {"Z", "z", 1, 1},
        {"@", "`", 1, 0},
        {"[", "{", 1, 0},
        {"\xC4", "\xE4", 1, 0},
        {"\xE4", "\xE4", 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.a) + " | " + row.b + " | " + std::to_string(row.n)));
        EXPECT_EQ(str_nmatch_nocase(row.a, row.b, row.n), row.result);
        EXPECT_EQ(str_nmatch_nocase(row.b, row.a, row.n), row.result);
    }
}

// TP_TAB_IS_SPACE: a tab counts as a space where the rules trim or skip
// spaces; without the option a tab is text. Each row is a header line and a
// key line, loaded from memory and from a path with and without the option;
// the section walk, the value text of "damage" and the key line after
// rewriting it to 45 show each place.
TEST(TabIsSpace, EachPlaceWithAndWithoutTheOption) {
    struct Outcome {
        std::vector<std::string> headers;
        const char *value;  // nullptr: no value text
        std::string rewritten;
    };
    struct Row {
        const char *place;
        std::string header;
        std::string key_line;
        Outcome without;
        Outcome with;
    };
    const std::vector<Row> rows = {
        {"around a clean line", "\t[State 200, 1]\t", "\tdamage = 30\t",
         {{}, nullptr, "\tdamage = 30\t"},
         {{"[State 200, 1]"}, "30", "\tdamage = 45"}},
        {"behind the key", "[S]", "damage\t\t= 60,5",
         {{"[S]"}, nullptr, "damage\t\t= 60,5"},
         {{"[S]"}, "60,5", "damage\t\t= 45"}},
        {"behind the '='", "[S]", "damage =\t 30",
         {{"[S]"}, "\t 30", "damage =45"},
         {{"[S]"}, "30", "damage =\t 45"}},
        {"at the value start", "[S]", "damage = \t30 ; c",
         {{"[S]"}, "\t30", "damage = 45  ; c"},
         {{"[S]"}, "30", "damage = \t45 ; c"}},
    };
    char dir_template[] = "/tmp/hitscale-tabs-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/f.cns";
    for (const Row &row : rows) {
        const std::string bytes = row.header + "\r\n" + row.key_line + "\r\n";
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        for (int options : {0, TP_TAB_IS_SPACE}) {
            const Outcome &want = options ? row.with : row.without;
            const std::vector<File> loads = [&] {
                std::vector<File> files;
                files.emplace_back(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
                files.emplace_back(tp_open_edit_options(path.c_str(), options));
                if (!options) files.emplace_back(tp_open_edit(path.c_str()));
                return files;
            }();
            for (size_t route = 0; route < loads.size(); ++route) {
                SCOPED_TRACE(testing::Message() << row.place << ", options " << options << ", load " << route);
                TpFile *f = loads[route].get();
                ASSERT_NE(f, nullptr);
                std::vector<std::string> headers;
                for (const char *h = tp_first_section(f); h; h = tp_next_section(f)) headers.emplace_back(h);
                EXPECT_EQ(headers, want.headers);
                if (!headers.empty()) tp_first_section(f);
                const char *value = tp_find_value(f, "damage");
                EXPECT_EQ(value ? std::string(value) : "(none)", want.value ? want.value : "(none)");
                EXPECT_EQ(tp_set_value(f, "damage", "%i", 45), value ? 1 : 0);
                EXPECT_EQ(test::raw_lines(*f), (test::Lines{row.header, want.rewritten}));
            }
        }
    }
    unlink(path.c_str());
    rmdir(dir_template);
}

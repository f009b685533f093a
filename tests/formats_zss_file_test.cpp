// A .zss file through the scaling rules: the value bytes a controller view
// reads and rewrites, the place each section gives its controllers, and the
// life rules in the places a .cns file does not have.
#include "scaling.h"
#include "zss_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

struct Scaled {
    bool ok = false;
    std::string out;    // the report printed
    std::string bytes;  // the file's new bytes
};

// scale_zss on `file`, which must be well formed, with every place picked
// unless `only` is given.
Scaled scale(const std::string &file, float factor, const ScaleOptions &options, int only = 0, bool select = false) {
    Scaled r;
    const zss::Model model = zss::read(file);
    EXPECT_TRUE(model.well_formed()) << (model.fault.what ? model.fault.what : "");
    testing::internal::CaptureStdout();
    {
        Report report(1);
        const auto picked = [&](const StateOf &state) { return !select || (state.known && state.number == only); };
        r.ok = scale_zss(file, model, ScaleRun(factor, options), picked, report, r.bytes);
        std::fflush(stdout);
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

ScaleOptions with(int all, int expressions = 0, int guard = 0) {
    ScaleOptions o;
    o.all_controllers = all;
    o.expressions = expressions;
    o.scale_guard = guard;
    return o;
}

}  // namespace

// What find() gives and what a rewrite replaces: the value's text without
// the white space and comments around it, up to a NUL byte in it, each line
// end as one space; the key found in any case, the last of two.
TEST(ZssController, ValueBytesAndEdits) {
    const std::string file = bytes("[StateDef 1]\r\n"
                                   "HitDef{Damage: 10, 2 ;\r\n"
                                   "  fall.damage:  7 # seven\r\n"
                                   "  ;value: 3; VALUE: 4\t\r\n"
                                   "  ; id: 12\0 old; text: a,\r\n   b\n   c}\n");
    const zss::Model model = zss::read(file);
    ASSERT_TRUE(model.well_formed());
    std::vector<ZssEdit> edits;
    ZssController view(file, model.controllers.at(0), edits);

    EXPECT_STREQ(view.find("damage"), "10, 2");
    EXPECT_EQ(view.position(), 2);
    EXPECT_FALSE(view.spans_lines());
    EXPECT_STREQ(view.find("fall.damage"), "7");
    EXPECT_EQ(view.line(), 3);
    EXPECT_STREQ(view.find("value"), "4");
    EXPECT_EQ(view.position(), 4);
    EXPECT_STREQ(view.find("id"), "12");
    EXPECT_STREQ(view.find("text"), "a,    b    c");
    EXPECT_TRUE(view.spans_lines());
    EXPECT_EQ(view.position(), 5);
    EXPECT_EQ(view.find("anim"), nullptr);
    EXPECT_TRUE(view.has_key("VALUE"));
    EXPECT_FALSE(view.has_key("redirectid"));

    EXPECT_EQ(view.rewrite_pair("damage", 5, 1), 1);
    EXPECT_EQ(view.rewrite_number("fall.damage", 7), 1);  // the bytes it holds: no edit
    EXPECT_EQ(view.rewrite_number("value", -40), 1);
    EXPECT_EQ(view.rewrite_text("id", "var(1)"), 1);
    EXPECT_EQ(view.rewrite_number("anim", 1), 0);
    ASSERT_EQ(edits.size(), 3u);
    std::string after = file;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) after.replace(it->begin, it->end - it->begin, it->text);
    EXPECT_EQ(after, bytes("[StateDef 1]\r\n"
                           "HitDef{Damage: 5, 1 ;\r\n"
                           "  fall.damage:  7 # seven\r\n"
                           "  ;value: 3; VALUE: -40\t\r\n"
                           "  ; id: var(1)\0 old; text: a,\r\n   b\n   c}\n"));
}

TEST(ZssController, PlacesOfSections) {
    const zss::Model model =
        zss::read("[statedef 0200; type: S]\n[StateDef +1]\n[StateDef -3]\n[StateDef x]\n[Function Deal(a, b)]\n");
    ASSERT_EQ(model.sections.size(), 5u);
    struct Row {
        const char *header;
        bool known, extra, function;
        int number;
    };
    const std::vector<Row> rows = {
        {"[StateDef 0200]", true, false, false, 200}, {"[StateDef +1]", false, true, false, 0},
        {"[StateDef -3]", true, false, false, -3},    {"[StateDef x]", false, false, false, 0},
        {"[Function Deal]", false, false, true, 0},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].header);
        const ZssPlace place = place_of(model.sections[i]);
        EXPECT_EQ(place.header, rows[i].header);
        EXPECT_EQ(place.state.known, rows[i].known);
        EXPECT_EQ(place.state.extra, rows[i].extra);
        EXPECT_EQ(place.state.function, rows[i].function);
        EXPECT_EQ(place.state.number, rows[i].number);
    }
}

// The life rules in a function and in the extra state, beside a negative
// and a positive state; with -a only.
TEST(ZssScaling, LifeInFunctionsAndTheExtraState) {
    struct Row {
        const char *header;
        const char *controller;
        const char *all;    // with -a: the report line behind "   2: HEADER TYPE: value "
        const char *plain;  // without -a
    };
    const std::vector<Row> rows = {
        {"[Function f(a)]", "LifeAdd{value: -10}", "(-10) left unchanged: own life in a function", "(-10) -> (-5)"},
        {"[Function f(a)]", "RedLifeAdd{value: -10}", "(-10) left unchanged: own life in a function", ""},
        {"[Function f(a)]", "LifeAdd{value: -10; redirectid: $a}", "(-10) -> (-5)", "(-10) -> (-5)"},
        {"[Function f(a)]", "LifeAdd{value: 10; redirectid: $a}", "(10) left unchanged: a heal", "(10) -> (5)"},
        {"[Function f(a)]", "TargetLifeAdd{value: -10}", "(-10) -> (-5)", ""},
        {"[StateDef +1]", "LifeAdd{value: -10}", "(-10) left unchanged: own life in state +1", "(-10) -> (-5)"},
        {"[StateDef +1]", "lifeadd{value: 10}", "(10) left unchanged: own life in state +1", "(10) -> (5)"},
        {"[StateDef +1]", "LifeAdd{redirectid: 2; value: -10}", "(-10) -> (-5)", "(-10) -> (-5)"},
        {"[StateDef +1]", "TargetRedLifeAdd{value: -10}", "(-10) -> (-5)", ""},
        {"[StateDef -3]", "RedLifeAdd{value: -10}", "(-10) left unchanged: own life in state -3", ""},
        {"[StateDef 200]", "RedLifeAdd{value: -10}", "(-10) -> (-5)", ""},
        {"[StateDef 200]", "RedLifeAdd{value: 10}", "(10) left unchanged: a heal", ""},
    };
    for (const Row &row : rows) {
        for (int all = 0; all <= 1; ++all) {
            const std::string file = std::string(row.header) + "\n" + row.controller + "\n";
            SCOPED_TRACE(file + (all ? " -a" : ""));
            const Scaled r = scale(file, 0.5f, with(all));
            ASSERT_TRUE(r.ok);
            const std::string expected = all ? row.all : row.plain;
            const ZssPlace place = place_of(zss::read(file).sections[0]);
            const std::string type(row.controller, std::string(row.controller).find('{'));
            const std::string line = "   2: " + place.header + " " + type + ": value " + expected + "\n";
            EXPECT_EQ(r.out, expected.empty() ? "" : line);
            if (expected.find("->") == std::string::npos) {
                EXPECT_EQ(r.bytes, file);
            }
        }
    }
}

// The order of the reasons: a value passed over, then one that spans lines,
// then the life rules; the rules' keys in their order, the edits in the
// file's; -r by the picked places alone.
TEST(ZssScaling, ReasonsKeysAndPlaces) {
    const std::string file =
        "[StateDef -2]\n"
        "LifeAdd{value: var(1)\n + 2}\n"       // 2: passed over without -e
        "LifeAdd{value: -1 -\n 2}\n"           // 4: spans lines before the life rules
        "[StateDef 5]\n"                        // 6
        "HitDef{redlife: 9, 3; fall.damage: 4; damage: 8, 2}\n"
        "[StateDef 6]\n"
        "HitDef{damage: 10}\n";
    Scaled r = scale(file, 0.5f, with(1));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out,
              "   4: [StateDef -2] LifeAdd: value (-1 -  2) left unchanged: spans lines\n"
              "   7: [StateDef 5] HitDef: damage (8,2) -> (4,2)\n"
              "   7: [StateDef 5] HitDef: fall.damage (4) -> (2)\n"
              "   7: [StateDef 5] HitDef: redlife (9,3) -> (5,3)\n"
              "   9: [StateDef 6] HitDef: damage (10,0) -> (5,0)\n");
    EXPECT_EQ(r.bytes,
              "[StateDef -2]\n"
              "LifeAdd{value: var(1)\n + 2}\n"
              "LifeAdd{value: -1 -\n 2}\n"
              "[StateDef 5]\n"
              "HitDef{redlife: 5, 3; fall.damage: 2; damage: 4, 2}\n"
              "[StateDef 6]\n"
              "HitDef{damage: 5}\n");

    r = scale(file, 0.5f, with(1, 1), 6, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "   9: [StateDef 6] HitDef: damage (10,0) -> (5,0)\n");
    r = scale(file, 0.5f, with(1, 1), -2, true);
    EXPECT_EQ(r.out,
              "   2: [StateDef -2] LifeAdd: value (var(1)  + 2) left unchanged: spans lines\n"
              "   4: [StateDef -2] LifeAdd: value (-1 -  2) left unchanged: spans lines\n");
    EXPECT_EQ(r.bytes, file);
}

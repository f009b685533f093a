// Who runs a state: the steps that controllers take, and the states the
// character and the opponent reach by them.
#include "runners.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Key {
    const char *name;
    const char *value;
};

// One controller as the graph sees it: the place it stands in, its type text and its keys. A key
// that is not listed reads as null, like a line missing from the file.
struct Ctrl {
    StateOf state;
    const char *type;
    std::vector<Key> keys;
};

StateOf in(int number) { return StateOf{true, number}; }
const StateOf kNoNumber{};
// The fields are, in order, the known flag, the number, the mark of the extra state and the mark
// of a function. The 0 here is no state number, because the known flag is false.
const StateOf kExtra{false, 0, true, false};
const StateOf kFunction{false, 0, false, true};

// Feeds the controllers to StateSteps one by one and builds the graph when the last is in, since a
// step may start from a state that a later controller leads to.
StateGraph graph_of(const std::vector<Ctrl> &controllers) {
    StateSteps steps;
    for (const Ctrl &c : controllers) {
        steps.add({c.state, c.type, [&](const char *key) -> const char * {
                       // The first key of that name wins and letters are compared exactly, so the
                       // rows must write key names in lower case; the type texts are free to vary.
                       for (const Key &k : c.keys)
                           if (std::string(k.name) == key) return k.value;
                       return nullptr;
                   }});
    }
    return StateGraph(steps);
}


}  // namespace

// Each row builds a small graph from its controllers and asks it about chosen states. A state
// nobody is seen to enter must come out as unknown, not as the character's, so several rows ask
// for such states too.
TEST(StateGraph, WhoRunsEachState) {
    using R = Runner;
    struct Row {
        const char *what;
        std::vector<Ctrl> controllers;
        // State numbers with the runner expected for each. States left out of the list are not
        // checked.
        std::vector<std::pair<int, Runner>> runners;
    };
    // Without steps the character has the negative states asked for, 0 to 199 and 5000 to 5999;
    // the rows test both sides of those edges. In the throw row, 1000 sends the opponent to 1010,
    // whose ChangeState takes him on to 1011, while SelfState from there gives 5050 to the
    // character. Where a p2stateno or TargetState value cannot be read as a number, the opponent
    // might be sent anywhere, so 0 and 5000 fall back to unknown, and 20 and 5100 stay the
    // character's only through a ChangeState from -1.
    const std::vector<Row> rows = {
        {"no steps: the states the engine and the game run for the character",
         {},
         {{-3, R::character}, {-1, R::character}, {0, R::character}, {199, R::character}, {200, R::unknown},
          {4999, R::unknown}, {5000, R::character}, {5999, R::character}, {6000, R::unknown}}},
        {"a super and a throw from the command state, the throw's states run by the opponent",
         {{in(-1), "ChangeState", {{"value", "3000"}}},
          {in(-1), "changestate", {{"value", " 1000 "}}},
          {in(1000), "HitDef", {{"p2stateno", "1010"}, {"p1stateno", "1020"}}},
          {in(1010), "CHANGESTATE", {{"value", "1011"}}},
          {in(1011), "SelfState", {{"value", "5050"}}},
          {in(1020), "ChangeState", {{"value", "0"}}}},
         {{3000, R::character}, {1000, R::character}, {1020, R::character}, {1010, R::opponent},
          {1011, R::opponent}, {5050, R::character}, {0, R::character}}},
        {"a state both run: entered by the character and sent by TargetState",
         {{in(-1), "ChangeState", {{"value", "800"}}},
          {in(800), "ChangeState", {{"value", "810"}}},
          {in(800), "TargetState", {{"value", "810"}}},
          {in(810), "ChangeState", {{"value", "811"}}}},
         {{800, R::character}, {810, R::both}, {811, R::both}}},
        {"steps from a state no one enters lead nowhere",
         {{in(2000), "ChangeState", {{"value", "2001"}}}, {in(2001), "SelfState", {{"value", "2002"}}}},
         {{2000, R::unknown}, {2001, R::unknown}, {2002, R::unknown}}},
        {"the opponent steps by ChangeState only, and p1stateno and SelfState are the character's",
         {{in(200), "HitDef", {{"p2stateno", "900"}}},
          {in(900), "SelfState", {{"value", "901"}}},
          {in(900), "HitDef", {{"p1stateno", "902"}}},
          {in(900), "ChangeState", {{"value", "903"}}}},
         {{900, R::opponent}, {901, R::unknown}, {902, R::unknown}, {903, R::opponent}}},
        {"ReversalDef and Projectile as HitDef; Helper and HitOverride states are the character's side",
         {{in(100), "ReversalDef", {{"p1stateno", "1300"}, {"p2stateno", "1310"}}},
          {in(1300), "Projectile", {{"p1stateno", "1301"}, {"p2stateno", "1311"}}},
          {in(2500), "Helper", {{"stateno", "4000"}}},
          {in(4000), "ChangeState", {{"value", "4001"}}},
          {kNoNumber, "HitOverride", {{"stateno", "4100"}}}},
         {{1300, R::character}, {1301, R::character}, {1310, R::opponent}, {1311, R::opponent},
          {4000, R::character}, {4001, R::character}, {4100, R::character}, {2500, R::unknown}}},
        {"the Modify controllers step as the controllers they modify",
         {{in(100), "ModifyHitDef", {{"p1stateno", "1400"}, {"p2stateno", "1410"}}},
          {in(1400), "modifyreversaldef", {{"p1stateno", "1401"}, {"p2stateno", "1411"}}},
          {in(1401), "ModifyProjectile", {{"p1stateno", "1402"}, {"p2stateno", "1412"}}}},
         {{1400, R::character}, {1401, R::character}, {1402, R::character}, {1410, R::opponent},
          {1411, R::opponent}, {1412, R::opponent}}},
        {"only plain integers name a state",
         {{in(-1), "ChangeState", {{"value", "var(1)"}}},
          {in(-1), "ChangeState", {{"value", "3000 + 10"}}},
          {in(-1), "ChangeState", {{"value", "3200abc"}}},
          {in(-1), "ChangeState", {{"value", "+3100"}}},
          {in(-1), "Helper", {{"stateno", "2510+(palno-1)"}}}},
         {{3000, R::unknown}, {3010, R::unknown}, {3200, R::unknown}, {3100, R::character},
          {2510, R::unknown}}},
        {"a p2stateno not a plain integer: the engine's states are the character's only where it steps",
         {{in(-1), "ChangeState", {{"value", "20"}}},
          {in(200), "HitDef", {{"p2stateno", "ifelse(var(1), 810, 820)"}}},
          {in(-1), "ChangeState", {{"value", "5100"}}}},
         {{-1, R::character}, {20, R::character}, {5100, R::character}, {0, R::unknown}, {5000, R::unknown},
          {810, R::unknown}}},
        {"nor a TargetState value",
         {{in(1000), "TargetState", {{"value", "var(3)"}}}},
         {{0, R::unknown}, {150, R::unknown}, {-2, R::character}}},
        {"an empty or missing value names nothing, and keeps the engine's states",
         {{in(200), "HitDef", {{"damage", "30"}}}, {in(200), "TargetState", {}}},
         {{0, R::character}, {5000, R::character}}},
        {"the extra state and a function: the extra state leads as the character, a function nowhere",
         {{kExtra, "ChangeState", {{"value", "3500"}}},
          {kFunction, "ChangeState", {{"value", "3600"}}},
          {kFunction, "TargetState", {{"value", "3700"}}},
          {kNoNumber, "ChangeState", {{"value", "3800"}}}},
         {{3500, R::character}, {3600, R::unknown}, {3700, R::opponent}, {3800, R::unknown}}},
        {"other controllers take no step",
         {{in(-1), "VarSet", {{"value", "3000"}}}, {in(-1), "ChangeAnim", {{"value", "3001"}}}},
         {{3000, R::unknown}, {3001, R::unknown}}},
        {"loops end; the opponent's steps lead back into the character's loop",
         {{in(-1), "ChangeState", {{"value", "600"}}},
          {in(600), "ChangeState", {{"value", "601"}}},
          {in(601), "ChangeState", {{"value", "600"}}},
          {in(601), "HitDef", {{"p2stateno", "601"}}}},
         {{600, R::both}, {601, R::both}}},
    };
    // In the last row the character goes 600, 601, 600, and the HitDef of 601 sends the opponent
    // into 601 and from there to 600. The walk has to stop at a state already reached by the same
    // runner, yet pass through it again for the other one, or it would never end or miss a both.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const StateGraph graph = graph_of(row.controllers);
        for (const auto &expected : row.runners) {
            // Adds the state number to the row's text, since one row checks several states.
            SCOPED_TRACE(expected.first);
            // Compares the names and not the enum values, so that a failure prints the words.
            EXPECT_STREQ(runner_name(graph.runner_of(expected.first)), runner_name(expected.second));
        }
    }
}

// A place of a state file: the extra state and a function are the
// character's, a state without a number nobody's known.
TEST(StateGraph, RunnerOfAPlace) {
    // The opponent's mark stays on the state that the HitDef names: 810 is his, and 811 next to it
    // remains unknown.
    const StateGraph graph = graph_of({{in(200), "HitDef", {{"p2stateno", "810"}}}});
    EXPECT_EQ(graph.runner_of(kExtra), Runner::character);
    EXPECT_EQ(graph.runner_of(kFunction), Runner::character);
    EXPECT_EQ(graph.runner_of(kNoNumber), Runner::unknown);
    EXPECT_EQ(graph.runner_of(in(-3)), Runner::character);
    EXPECT_EQ(graph.runner_of(in(810)), Runner::opponent);
    EXPECT_EQ(graph.runner_of(in(811)), Runner::unknown);
    // A graph built from no steps still knows the states the engine runs for the character, 10
    // among them.
    EXPECT_EQ(StateGraph().runner_of(in(10)), Runner::character);
}

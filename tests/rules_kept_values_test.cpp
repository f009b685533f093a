// The rules of kept_values.h on value texts, the look over whole blocks,
// and the order in which the reasons count when several hold.
#include "cns_file.h"
#include "kept_values.h"
#include "parsed_file.h"
#include "scaling.h"
#include "tree_dir.h"
#include "zss_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A number counts as a KO value from 9999 up, whatever its sign: 9998 fails and 9999 holds.
// Leading zeros are passed over, so 00009999 holds while 09998 does not, and the digits need not
// fit an int, as -9999999999 shows. The number must stand bare: 9999.0, 9999*1 and a sign parted
// from its digits are refused.
TEST(KeptValues, KoLiteralsOfEveryLength) {
    struct Row {
        const char *text;
        // True reads the text as a damage pair, where either half may be the KO value and the
        // other need not be a number, as in "var(1), 9999". False allows no comma, and three parts
        // fail even with true.
        bool pair;
        bool ko;
    };
    const std::vector<Row> rows = {
        {"9999", false, true},          {"-9999", false, true},          {" +65535 ", false, true},
        {"-2147483648", false, true},   {"-9999999999", false, true},    {"00009999", false, true},
        {"9998", false, false},         {"-9998", false, false},         {"09998", false, false},
        {"- 9999", false, false},       {"9999.0", false, false},        {"9999*1", false, false},
        {"9999, 3", true, true},        {"3, 9999", true, true},         {"9999, 3", false, false},
        {"var(1), 9999", true, true},   {"9998, 9998", true, false},     {"1, 2, 9999", true, false},
        {"ifelse(a, 9999, 0)", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(kept::is_ko_value(row.text, row.pair), row.ko);
    }
}

// Life sets a level where it stands as a whole term of a sum, behind signs, brackets or a
// redirect: in 500 - target, life the result follows life one to one. Once life is multiplied,
// divided or handed to a function, as in life / 2 - 10, the rule no longer holds. Neither lifemax
// nor a quoted "life" counts as life.
TEST(KeptValues, LifeSetToALevel) {
    struct Row {
        const char *text;
        // Picks the pool that counts: with true redlife matches and plain life does not, with
        // false the other way round.
        bool red;
        bool level;
    };
    const std::vector<Row> rows = {
        {"-((target,life)-(helper(8000),var(14)))", false, true},
        {"root,lifemax - root,life - 1", false, true},
        {"life", false, true},
        {"-(life)", false, true},
        {"500 - target, life", false, true},
        {"var(3) + - root, life", false, true},
        {"(( - Target , LIFE ))+10", false, true},
        {"helper(8000), life - 100", false, true},
        {"-ceil(target, life * 0.1)", false, false},
        {"-target, life * 0.1", false, false},
        {"life / 2 - 10", false, false},
        {"lifemax - 1", false, false},
        {"-(var(1) - life) * 2", false, false},
        {"ifelse(life > 10, -5, 0)", false, false},
        {"-redlife + 5", false, false},
        {"target, redlife - 20", true, true},
        {"target, life - 20", true, false},
        {"\"life\" - 1", false, false},
        {"-100", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(kept::sets_life_level(row.text, row.red), row.level);
    }
}

TEST(KeptValues, OwnTeamAndHealingHits) {
    // The whole text must be the one letter, in either case and with blanks allowed around it; FF
    // contains an F and still fails.
    EXPECT_TRUE(kept::hits_own_team("F"));
    EXPECT_TRUE(kept::hits_own_team(" f "));
    EXPECT_FALSE(kept::hits_own_team("B"));
    EXPECT_FALSE(kept::hits_own_team("E"));
    EXPECT_FALSE(kept::hits_own_team("FF"));
    EXPECT_FALSE(kept::hits_own_team(nullptr));
    EXPECT_TRUE(kept::heals_by_hit("-1"));
    EXPECT_TRUE(kept::heals_by_hit("-30, 5"));
    EXPECT_TRUE(kept::heals_by_hit(" -2 , var(1)"));
    // The first number alone decides, so a negative guard part as in 0, -5 makes no heal.
    EXPECT_FALSE(kept::heals_by_hit("0, -5"));
    EXPECT_FALSE(kept::heals_by_hit("-var(1)"));
    // A number outside the int range is not taken for a heal, though the KO rule accepts the very
    // same text by its digits.
    EXPECT_FALSE(kept::heals_by_hit("-9999999999"));
    EXPECT_FALSE(kept::heals_by_hit(nullptr));
}

// The look over blocks: every HitDef, Projectile and ReversalDef of the
// block, at least one, with affectteam F; a section above every Statedef in
// none; a .zss function never one.
TEST(KeptValues, OwnSideBlocks) {
    tree::TreeDir dir;
    // State 1 has two attacks, both with the letter, and counts. State 2 loses its mark through
    // the HitDef that has no affectteam. State 3 has no attack at all. State 4 counts, since its
    // TargetLifeAdd is not an attack and does not speak against the ReversalDef.
    tree::write_bytes(dir.top() / "blocks.cns",
                      "[State 0, above]\r\ntype = HitDef\r\naffectteam = F\r\n"
                      "[Statedef 1]\r\n[State 1, a]\r\ntype = HitDef\r\naffectteam = F\r\n"
                      "[State 1, b]\r\ntype = Projectile\r\naffectteam = f\r\n"
                      "[Statedef 2]\r\n[State 2, a]\r\ntype = ReversalDef\r\naffectteam = F\r\n"
                      "[State 2, b]\r\ntype = HitDef\r\n"
                      "[Statedef 3]\r\n[State 3, a]\r\ntype = TargetLifeAdd\r\n"
                      "[Statedef 4]\r\n[State 4, a]\r\ntype = TargetLifeAdd\r\n[State 4, b]\r\n"
                      "type = ReversalDef\r\naffectteam = F\r\n");
    CnsFile cns;
    Identity identity;
    std::string reason;
    ASSERT_TRUE(cns.load((dir.top() / "blocks.cns").string(), LoadOptions{}, identity, reason)) << reason;
    const auto blocks = kept::own_side_blocks([&](const ControllerVisit &visit) { return cns.each_controller(visit); });
    // One entry for each Statedef in file order, so the index is a place in the file and not a
    // state number: entry 3 is state 4.
    EXPECT_EQ(blocks, (std::vector<char>{1, 0, 0, 1}));
    EXPECT_FALSE(kept::in_own_side_block(blocks, -1));
    EXPECT_FALSE(kept::in_own_side_block(blocks, 4));
    EXPECT_TRUE(kept::in_own_side_block(blocks, 3));

    // The function between the states adds no entry, so three StateDefs give three. State 2 falls
    // to its Projectile with B, and the empty state 3 has no attack.
    const std::string zss = "[StateDef 1]\nHitDef{affectteam: F}\n[Function F()]\nHitDef{affectteam: F}\n"
                            "[StateDef 2]\nHitDef{affectteam: F}\nProjectile{affectteam: B}\n[StateDef 3]\n";
    const zss::Model model = zss::read(zss);
    ASSERT_TRUE(model.well_formed());
    std::vector<ZssEdit> edits;
    EXPECT_EQ(kept::own_side_blocks([&](const ControllerVisit &visit) { return each_zss_controller(zss, model, edits, visit); }),
              (std::vector<char>{1, 0, 0}));
    EXPECT_TRUE(edits.empty());
}

// Where several reasons hold, the first in the order counts: a heal by a
// hit before a KO value, a KO value before its own side and before a state
// the opponent runs, its own side before a level, a level before the
// opponent's state.
TEST(KeptValues, TheFirstReasonThatHoldsCounts) {
    StateSteps steps;
    StateOf zero;
    zero.known = true;
    // This step sends the opponent to state 900, which gives the sections placed there the last
    // reason in the order.
    steps.add({zero, "HitDef", [](const char *key) { return std::string(key) == "p2stateno" ? "900" : nullptr; }});
    const StateGraph graph(steps);
    ScaleOptions options;
    options.all_controllers = 1;
    options.expressions = 1;
    const ScaleRun run(0.5f, options, &graph);
    // Sections a to e each hold at least two reasons, so the printed one shows the order: b is a
    // KO value, hits its own side and lies in the opponent's state 900, and the KO value wins.
    // Section f has the opponent's state alone.
    const std::string data =
        "[State 900, a]\r\ntype = HitDef\r\ndamage = -9999\r\n"
        "[State 900, b]\r\ntype = HitDef\r\naffectteam = F\r\ndamage = 9999\r\n"
        "[State 900, c]\r\ntype = HitDef\r\naffectteam = F\r\ndamage = 30\r\n"
        "[State 900, d]\r\ntype = TargetLifeAdd\r\nvalue = -65535\r\n"
        "[State 900, e]\r\ntype = TargetLifeAdd\r\nvalue = 10 - target, life\r\n"
        "[State 900, f]\r\ntype = ModifyHitDef\r\ndamage = 40\r\n"
        "[State 901, g]\r\ntype = TargetLifeAdd\r\nvalue = -40\r\n";
    const test::File f = test::load(data);
    ASSERT_TRUE(f);
    std::string out;
    Report report(1, &out);
    StateOf state;
    state.known = true;
    for (const char *h = tp_first_section(f.get()); h; h = tp_next_section(f.get())) {
        // In "[State 900" the character at index 9 is the third digit of the number, so headers
        // here must keep the form 90x. The same digit marks 901 as an own side block in the call
        // below, which is why g is left alone without an affectteam of its own.
        state.number = h[9] == '0' ? 900 : 901;
        ASSERT_TRUE(scale_section(f.get(), h, state, run, report, h[9] == '1'));
    }
    EXPECT_EQ(out,
              "   3: [State 900, a] HitDef: damage (-9999) left unchanged: a heal\n"
              "   7: [State 900, b] HitDef: damage (9999) left unchanged: a KO value\n"
              "  11: [State 900, c] HitDef: damage (30) left unchanged: hits its own side\n"
              "  14: [State 900, d] TargetLifeAdd: value (-65535) left unchanged: a KO value\n"
              "  17: [State 900, e] TargetLifeAdd: value (10 - target, life) left unchanged: sets life to a level\n"
              "  20: [State 900, f] ModifyHitDef: damage (40) left unchanged: dealt by the opponent in state 900\n"
              "  23: [State 901, g] TargetLifeAdd: value (-40) left unchanged: hits its own side\n");
}

}  // namespace

// The balance page: the class of a move, what the page counts of each row
// and how it rounds, its text escaped, and its HTML well formed.
#include "move_class.h"
#include "page.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how an attr and animtype, or a state and its runner, give a move class, how Page gathers
// rows into parts, and how numbers and text are made ready for display. Rows go into a Page after
// rows_from has named the character, file and attack they belong to, and are read back through
// parts(). Damage is held in whole Exact units, 800 to a point, so nothing is rounded until
// one_decimal prints it. Each test builds its own objects, so none depends on another having run.
TEST(MoveClass, FromTheFirstAttackCodeAndTheAnimtype) {
    struct Case {
        const char *attr, *animtype;
        MoveClass want;
    };
    // The first code after the stance decides: "S, ST, HA" is a throw although a hyper code
    // follows. The animtype matters only for normal attacks, so "S, SA" with Heavy stays special
    // and "A, NP" with Hard stays a projectile. Letter case and outer spaces are ignored, an empty
    // animtype means light, and an attr without a code after its comma gives other.
    const std::vector<Case> cases = {
        {"S, NA", "", MoveClass::light},          {"S, NA", "Light", MoveClass::light},
        {"s,na", "MED", MoveClass::medium},       {"C, NA", " medium ", MoveClass::medium},
        {"A, NA", "Hard", MoveClass::hard},       {"S, NA", "heavy", MoveClass::hard},
        {"S, NA", "Back", MoveClass::hard},       {"S, NA", "Up", MoveClass::hard},
        {"S, NA", "DiagUp", MoveClass::hard},     {"S, SA", "Heavy", MoveClass::special},
        {"S , HA, SA", "", MoveClass::hyper},     {"S, HT", "", MoveClass::hyper},
        {"S, NT", "", MoveClass::thrown},         {"S, ST, HA", "", MoveClass::thrown},
        {"S, SP", "", MoveClass::projectile},     {"A, NP", "Hard", MoveClass::projectile},
        {"S, AA", "", MoveClass::other},          {"SCA", "", MoveClass::other},
        {"", "", MoveClass::other},               {"S,", "", MoveClass::other},
        {"S, HP", "", MoveClass::hyper},  // read in order: hyper first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " / " + c.animtype);
        EXPECT_EQ(class_of_attack(c.attr, c.animtype), c.want);
    }
}

// A life value takes throw in a state only the opponent runs, else the
// class of the move whose p1stateno or p2stateno names its state, else that
// of the first HitDef with an attr in it, else other.
TEST(MoveClass, OfALifeValueByTheMoveThatLeadsToIt) {
    StateClasses classes;
    // Stands in for a parsed section: classes.add asks for keys by name and gets nullptr for one
    // the section lacks. Keys are compared as strings, since comparing the pointers would test
    // addresses.
    const auto add = [&](int state, const char *type, std::vector<std::pair<const char *, const char *>> values) {
        classes.add(known(state), type, [&](const char *key) -> const char * {
            for (const auto &v : values)
                if (std::string(v.first) == key) return v.second;
            return nullptr;
        });
    };
    add(200, "HitDef", {{"attr", "S, NT"}, {"p1stateno", "810"}});
    add(201, "hitdef", {{"attr", "S, HA"}, {"p1stateno", "810"}});  // named before: no effect
    // Two HitDefs in one state with no p1stateno: the first attr has to win, so state 300 is
    // special and not hyper.
    add(300, "HitDef", {{"attr", "S, SA"}});
    add(300, "HitDef", {{"attr", "S, HA"}});
    add(400, "ReversalDef", {{"reversal.attr", "SCA, AA"}, {"p2stateno", "820"}});
    add(500, "Projectile", {{"attr", "S, SP"}, {"p1stateno", "x"}});
    add(600, "HitDef", {});
    EXPECT_EQ(classes.of_life(known(810), Runner::unknown), MoveClass::thrown);
    EXPECT_EQ(classes.of_life(known(300), Runner::both), MoveClass::special);
    EXPECT_EQ(classes.of_life(known(820), Runner::unknown), MoveClass::other);
    // The same state 300 gave special above; the runner is looked at before the state's own
    // HitDef.
    EXPECT_EQ(classes.of_life(known(300), Runner::opponent), MoveClass::thrown);
    EXPECT_EQ(classes.of_life(known(600), Runner::unknown), MoveClass::other);
    EXPECT_EQ(classes.of_life(StateOf{}, Runner::unknown), MoveClass::other);
    // Only life values go through the StateClasses. A HitDef is classed by its own attr, and a
    // ReversalDef is other even with a hyper attr. The last call passes no StateClasses at all,
    // which works here because an opponent's state settles the class first.
    EXPECT_EQ(class_of_value("TargetLifeAdd", "", "", known(810), Runner::unknown, &classes), MoveClass::thrown);
    EXPECT_EQ(class_of_value("HITDEF", "S, NA", "Med", known(1), Runner::unknown, &classes), MoveClass::medium);
    EXPECT_EQ(class_of_value("ReversalDef", "S, HA", "", known(1), Runner::unknown, &classes), MoveClass::other);
    EXPECT_EQ(class_of_value("LifeAdd", "", "", known(7), Runner::opponent, nullptr), MoveClass::thrown);
}

// Which rows are hits, and the damage each is worth: a hit times attack /
// 100, a life value below 0 as written; an expression counts without a number.
TEST(Page, CountsTheHitsOfTheRows) {
    Page page;
    page.character("a.def");
    page.rows_from("a.def", "a.cns", 150);
    page.add(row("HitDef", "damage", 20, 16));
    page.add(row("HitDef", "damage", 0, 0));                 // a hit part of 0
    page.add(row("HitDef", "fall.damage", 30, 24));          // not a hit
    page.add(row("HitDef", "redlife", 30, 24));              // not a hit
    page.add(row("ModifyHitDef", "damage", 30, 24));         // not a hit
    page.add(row("hitdef", "damage", {}, {}));               // an expression
    page.add(row("HitDef", "damage", {}, {}, "passed over", "not a plain number"));
    page.add(row("HitDef", "damage", {}, {}, "left unchanged", "follows the damage it reads"));
    page.add(row("Projectile", "damage", 41, 33, "scaled", "", MoveClass::projectile));
    page.add(row("LifeAdd", "value", -30, -24, "scaled", "", MoveClass::thrown));
    page.add(row("TargetLifeAdd", "value", -10, -10, "left unchanged", "spans lines", MoveClass::thrown));
    page.add(row("TargetLifeAdd", "value", 10, 10, "left unchanged", "a heal", MoveClass::thrown));
    page.add(row("TargetLifeAdd", "value", 0, 0, "scaled", "", MoveClass::thrown));
    for (const char *reason : {"own life in state 200", "own life in a function", "a whole life bar",
                               "hits its own side", "sets life to a level", "dealt by the opponent in state 5000"})
        page.add(row("LifeAdd", "value", -5, -5, "left unchanged", reason, MoveClass::thrown));
    page.add(row("TargetLifeAdd", "value", -1000, -1000, "left unchanged", "a KO value", MoveClass::thrown));
    page.add(row("RedLifeAdd", "value", -50, -40, "scaled", "", MoveClass::thrown));

    ASSERT_EQ(page.parts().size(), 1u);
    const Page::Part &p = page.parts()[0];
    const auto &light = p.classes[static_cast<int>(MoveClass::light)];
    // Three hits but a single number in before: the count and the list of values differ in length,
    // so one can't be derived from the other.
    EXPECT_EQ(light.hits, 3);
    // 20 damage at attack 150 is 30 points, and 30 * 800 = 24000 = 20 * 150 * 8. The projectile's
    // 41 gives 61.5 points, a half that whole points would lose.
    EXPECT_EQ(light.before, (std::vector<Page::Exact>{20 * 150 * 8}));
    EXPECT_EQ(light.after, (std::vector<Page::Exact>{16 * 150 * 8}));
    const auto &projectile = p.classes[static_cast<int>(MoveClass::projectile)];
    EXPECT_EQ(projectile.before, (std::vector<Page::Exact>{41 * 150 * 8}));
    const auto &thrown = p.classes[static_cast<int>(MoveClass::thrown)];
    EXPECT_EQ(thrown.hits, 2);
    // Life values ignore the attack of 150 and are stored with their sign dropped. The -10 that
    // was left unchanged still counts, with the same value before and after, while the heal, the
    // zero, the own life rows and the KO value add nothing.
    EXPECT_EQ(thrown.before, (std::vector<Page::Exact>{30 * 800, 10 * 800}));
    EXPECT_EQ(thrown.after, (std::vector<Page::Exact>{24 * 800, 10 * 800}));
    EXPECT_EQ(p.ko_moves, 1);
    // Only rows left unchanged are tallied, so the passed over row's reason is absent. State
    // numbers are folded to N, which lets the same reason from different states share one entry.
    const std::map<std::string, int> unchanged = {
        {"a KO value", 1},         {"a heal", 1},           {"a whole life bar", 1},
        {"dealt by the opponent in state N", 1},             {"follows the damage it reads", 1},
        {"hits its own side", 1},  {"own life in a function", 1}, {"own life in state N", 1},
        {"sets life to a level", 1}, {"spans lines", 1}};
    EXPECT_EQ(p.unchanged, unchanged);
}

// Ten strongest, strongest first, ties in the order met, across appended pages.
TEST(Page, KeepsTheTenStrongestInFileOrder) {
    Page whole, first, second;
    whole.character("a.def");
    first.rows_from("a.def", "one.st", std::nullopt);
    for (int i = 0; i < 8; ++i) first.add(row("HitDef", "damage", 10 + i % 2, 8, "scaled", "", MoveClass::light, i + 1));
    second.rows_from("a.def", "two.st", std::nullopt);
    for (int i = 0; i < 6; ++i) second.add(row("HitDef", "damage", 11, 9, "scaled", "", MoveClass::hard, i + 1));
    whole.append(first);
    whole.append(second);
    const Page::Part &p = whole.parts()[0];
    ASSERT_EQ(p.strongest.size(), 10u);
    std::vector<std::string> order;
    for (const Page::Hit &h : p.strongest) order.push_back(*h.file + ":" + std::to_string(h.line));
    EXPECT_EQ(order, (std::vector<std::string>{"one.st:2", "one.st:4", "one.st:6", "one.st:8", "two.st:1", "two.st:2",
                                               "two.st:3", "two.st:4", "two.st:5", "two.st:6"}));
    // Hits beyond the ten strongest still count: 8 light and 6 hard make 14.
    EXPECT_EQ(p.classes[static_cast<int>(MoveClass::light)].hits, 8);
    EXPECT_EQ(p.classes[static_cast<int>(MoveClass::hard)].hits, 6);
}

TEST(Page, RoundsHalfAwayFromZeroToOneDecimal) {
    // With 800 units to a point, 40 is 0.05 and rounds up to 0.1, while 39 falls to 0.0. 12345 * 8
    // is 123.45 and gives 123.5. A negative value that rounds to zero loses its minus sign.
    const std::vector<std::pair<Page::Exact, std::string>> cases = {
        {0, "0.0"},      {800, "1.0"},    {40, "0.1"},   {39, "0.0"},    {20 * 8 + 40, "0.3"},
        {-40, "-0.1"},   {-39, "0.0"},    {12345 * 8, "123.5"}, {12344 * 8, "123.4"}, {-12345 * 8, "-123.5"},
    };
    for (const auto &c : cases) EXPECT_EQ(one_decimal(c.first), c.second) << static_cast<long long>(c.first);
}

TEST(Page, EscapesTextAndBytesThatAreNotUtf8) {
    EXPECT_EQ(html_escaped("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(html_escaped("K\xc3\xa4mpfer \xe2\x80\x94 \xf0\x9f\x94\xa5"), "K\xc3\xa4mpfer \xe2\x80\x94 \xf0\x9f\x94\xa5");
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    // Only the bad byte is escaped; the b after it is kept.
    EXPECT_EQ(html_escaped("a\xe4" "b"), "a\\xE4b");                       // Latin-1
    EXPECT_EQ(html_escaped("\xc0\xaf"), "\\xC0\\xAF");                  // overlong
    EXPECT_EQ(html_escaped("\xed\xa0\x80"), "\\xED\\xA0\\x80");         // a surrogate
    EXPECT_EQ(html_escaped("\xf4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80"); // beyond U+10FFFF
    EXPECT_EQ(html_escaped("\xe2\x80"), "\\xE2\\x80");                  // cut short
    // The length is given because a plain literal would end at the NUL and test an empty string.
    EXPECT_EQ(html_escaped(std::string_view("\0", 1)), std::string("\0", 1));
}

}  // namespace

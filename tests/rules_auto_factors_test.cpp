// The factors `auto` chooses: medians, roster medians and targets, the
// rounding and the limits, the fallbacks to the all-hits factor and to 1,
// the line shown before the report, and the balance file of -o.
#include "auto_factors.h"
#include "chosen_balance.h"
#include "page.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace auto_factors;

// A character whose factors are all auto, with hits of `attack` 100 given in
// whole life points per class.
Character character(const std::vector<std::pair<Class, std::vector<int>>> &classes) {
    Character c;
    c.automatic.fill(true);
    for (const auto &[cls, values] : classes)
        for (int v : values) c.hits.push_back(Hit{cls, true, hit_hundredths(v, 100)});
    return c;
}

Exact exact(const char *text) {
    Exact value;
    EXPECT_TRUE(read_exact(text, &value)) << text;
    return value;
}

const Choice *choice_of(const Chosen &chosen, Class cls) {
    for (const Choice &choice : chosen.choices)
        if (choice.cls == cls) return &choice;
    return nullptr;
}

// The one choice of class `cls` of the first character of `roster`.
Choice first(const std::vector<Character> &roster, Class cls, const Settings &settings = {}) {
    const std::vector<Chosen> chosen = choose(roster, settings);
    const Choice *choice = choice_of(chosen.at(0), cls);
    EXPECT_NE(choice, nullptr) << class_name(cls);
    return choice ? *choice : Choice{};
}

TEST(AutoFactors, ReadsExactDecimals) {
    struct Case {
        const char *text;
        bool ok;
        int64_t num, den;
    };
    const Case cases[] = {
        {"40", true, 40, 1},         {" 42.5 ", true, 85, 2},   {"0.25", true, 1, 4},
        {"+2", true, 2, 1},          {"-1.5", true, -3, 2},     {"2.50e1", true, 25, 1},
        {"25E-2", true, 1, 4},       {".5", true, 1, 2},        {"5.", true, 5, 1},
        {"0.333", true, 333, 1000},  {"000000000000000000000007", true, 7, 1},
        {"", false, 0, 0},           {".", false, 0, 0},        {"auto", false, 0, 0},
        {"1,5", false, 0, 0},        {"1e", false, 0, 0},       {"1 2", false, 0, 0},
        {"1234567890123456789", false, 0, 0},  // 19 significant digits
        {"1e30", false, 0, 0},
    };
    for (const Case &c : cases) {
        Exact value{-7, 7};
        EXPECT_EQ(read_exact(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value.num, c.num) << c.text;
            EXPECT_EQ(value.den, c.den) << c.text;
        } else {
            EXPECT_EQ(value.num, -7) << c.text;
        }
    }
}

TEST(AutoFactors, HitsInHundredths) {
    EXPECT_EQ(hit_hundredths(25, 150), 3750);
    EXPECT_EQ(hit_hundredths(25, 100), 2500);
    EXPECT_EQ(hit_hundredths(7, 33), 231);
    EXPECT_EQ(hit_hundredths(2147483647, 2147483647), int64_t{1} << 60);  // held within 2^60
    EXPECT_EQ(life_hundredths(-80), 8000);
    EXPECT_EQ(life_hundredths(80), 8000);
    EXPECT_EQ(life_hundredths(-2147483647 - 1), int64_t{214748364800});
}

TEST(AutoFactors, NumbersAsTheLineShowsThem) {
    const std::pair<Exact, const char *> decimals[] = {
        {{47, 1}, "47.0"},     {{329, 4}, "82.3"},  // 82.25 half away from zero
        {{-1, 20}, "-0.1"},    {{1, 25}, "0.0"},    {{-1, 25}, "0.0"}, {{4031, 10}, "403.1"},
        {{401, 400}, "1.0"},   {{0, 1}, "0.0"},
    };
    for (const auto &[value, text] : decimals) EXPECT_EQ(one_decimal(value), text) << text;
    EXPECT_EQ(target_text({40, 1}), "40");
    EXPECT_EQ(target_text({85, 2}), "42.5");
    EXPECT_EQ(target_text({1001, 400}), "2.5");
}

// A character's median of a class (the reference): odd and even counts,
// ties, the order of the hits, attack.
TEST(AutoFactors, ReferenceIsTheExactMedian) {
    struct Case {
        std::vector<int> hits;
        int attack;
        Exact median;
    };
    const Case cases[] = {
        {{30, 10, 20}, 100, {20, 1}},
        {{10, 20, 30, 41}, 100, {25, 1}},       // even: the mean of the two middle ones
        {{10, 20, 31, 41}, 100, {51, 2}},       // 25.5 exactly
        {{50, 50, 50, 10}, 100, {50, 1}},       // ties
        {{7, 7, 9, 9}, 100, {8, 1}},
        {{25, 25, 25}, 150, {75, 2}},           // 25 × 150 / 100 = 37.5
        {{1, 2, 3, 4}, 33, {33, 40}},           // (0.66 + 0.99) / 2 = 0.825
    };
    for (const Case &c : cases) {
        Character one;
        one.automatic.fill(true);
        for (int v : c.hits) one.hits.push_back(Hit{Class::special, true, hit_hundredths(v, c.attack)});
        Settings settings;
        settings.target[static_cast<std::size_t>(Class::special)] = Exact{1, 1};
        settings.min = {1, 1000000};
        const Choice choice = first({one}, Class::special, settings);
        EXPECT_EQ(choice.basis, Basis::own_class);
        EXPECT_EQ(compare(choice.reference, c.median), 0) << choice.reference.num << "/" << choice.reference.den;
    }
}

// target / reference rounded half up to two decimals from the exact ratio,
// then held within auto.min and auto.max.
TEST(AutoFactors, RoundsHalfUpThenHolds) {
    struct Case {
        int median;          // the reference (3 hits of it)
        const char *target;  // target.hyper
        const char *min, *max;
        const char *factor;
        Held held;
    };
    const Case cases[] = {
        {40, "34.2", "0.25", "2", "0.86", Held::no},    // 0.855 exactly: up
        {40, "34.19", "0.25", "2", "0.85", Held::no},   // 0.85475
        {100, "84.5", "0.25", "2", "0.85", Held::no},   // 0.845: up, not to even
        {403, "250", "0.25", "2", "0.62", Held::no},
        {47, "40", "0.25", "2", "0.85", Held::no},
        {40, "40", "0.25", "2", "1.00", Held::no},
        {100, "200.4", "0.25", "2", "2.00", Held::no},  // 2.004 rounds to the limit itself
        {100, "200.5", "0.25", "2", "2.00", Held::at_max},  // 2.005 rounds to 2.01
        {100, "24.5", "0.25", "2", "0.25", Held::no},   // 0.245 rounds up to the limit
        {100, "24.49", "0.25", "2", "0.25", Held::at_min},
        {100, "1", "0.25", "2", "0.25", Held::at_min},
        {100, "1000", "0.25", "2", "2.00", Held::at_max},
        {300, "100", "0.333", "3", "0.333", Held::at_min},  // 0.33 is below 0.333: the limit as written
        {300, "101", "0.333", "3", "0.34", Held::no},
        {100, "100", "0.5", "0.5", "0.50", Held::at_max},
        {100, "450", "0.25", "4.5", "4.50", Held::no},
    };
    for (const Case &c : cases) {
        Settings settings;
        settings.target[static_cast<std::size_t>(Class::hyper)] = exact(c.target);
        settings.min = exact(c.min);
        settings.max = exact(c.max);
        const Choice choice = first({character({{Class::hyper, {c.median, c.median, c.median}}})}, Class::hyper,
                                    settings);
        EXPECT_EQ(choice.factor, c.factor) << c.median << " " << c.target;
        EXPECT_EQ(choice.held, c.held) << c.median << " " << c.target;
    }
}

// The largest numbers the rules can meet: no overflow, and still exact.
TEST(AutoFactors, ExtremeNumbersStayExact) {
    Character big;
    big.automatic.fill(true);
    for (int i = 0; i < 4; ++i)
        big.hits.push_back(Hit{Class::hyper, true, hit_hundredths(2147483647, i < 2 ? 2147483647 : 1)});
    Character small = character({{Class::hyper, {1, 1, 1}}});
    Settings settings;
    settings.min = exact("0.000000000000000001");
    settings.max = exact("999999999999999999");
    std::vector<Chosen> chosen = choose({big, small}, settings);
    // big: the mean of 2^60 and 2147483647 hundredths; the roster's median
    // lies halfway between that and 1.
    const Choice *b = choice_of(chosen[0], Class::hyper);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(compare(b->reference, {(int64_t{1} << 60) + 2147483647, 200}), 0);
    EXPECT_EQ(b->factor, "0.50");
    EXPECT_EQ(choice_of(chosen[1], Class::hyper)->held, Held::no);
    EXPECT_EQ(one_decimal(b->reference), "5764607533771653.1");

    settings.target[static_cast<std::size_t>(Class::hyper)] = exact("999999999999999999");
    chosen = choose({small}, settings);
    EXPECT_EQ(choice_of(chosen[0], Class::hyper)->factor, "999999999999999999.00");
}

// The hits come from the balance page's count of a character's rows: its
// classes, attack on hits and not on life values, expressions counted
// without a number, what is no hit left out.
TEST(AutoFactors, HitsAsThePageCountsThem) {
    Page page;
    page.character("chars/a/a.def");
    page.rows_from("chars/a/a.def", "chars/a/a.cns", 150);
    page.add(row("HitDef", "damage", 30, 30));
    page.add(row("HitDef", "damage", 7, 7));
    page.add(row("HitDef", "damage", std::nullopt, std::nullopt, "scaled", "", MoveClass::hyper));  // an expression
    page.add(row("HitDef", "damage", 0, 0, "scaled", "", MoveClass::hyper));             // no hit
    page.add(row("HitDef", "fall.damage", 50, 50, "scaled", "", MoveClass::hyper));       // no hit
    page.add(row("Projectile", "damage", 40, 40, "scaled", "", MoveClass::projectile));
    page.add(row("TargetLifeAdd", "value", -80, -80, "scaled", "", MoveClass::thrown));
    page.add(row("LifeAdd", "value", 20, 20, "left unchanged", "a heal", MoveClass::other));
    page.add(row("ReversalDef", "damage", 25, 25, "scaled", "", MoveClass::other));
    ASSERT_EQ(page.parts().size(), 1u);
    const std::vector<Hit> hits = hits_of(page.parts()[0]);
    struct Expected {
        Class cls;
        bool numbered;
        int64_t hundredths;
    };
    const Expected expected[] = {
        {Class::light, true, 4500}, {Class::light, true, 1050},   {Class::hyper, false, 0},
        {Class::throw_, true, 8000}, {Class::projectile, true, 6000}, {Class::other, true, 3750},
    };
    ASSERT_EQ(hits.size(), std::size(expected));
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].cls, expected[i].cls) << i;
        EXPECT_EQ(hits[i].numbered, expected[i].numbered) << i;
        EXPECT_EQ(hits[i].hundredths, expected[i].hundredths) << i;
    }
}

// The characters of a run's page (not its row of state files), each with
// its own flags, and the lines of those with a choice.
TEST(AutoFactors, ChoosesForTheCharactersOfAPage) {
    Page page;
    page.character("chars/a/a.def");
    page.character("chars/b/b.def");
    page.state_file("loose.cns");
    page.rows_from("chars/a/a.def", "chars/a/a.cns", std::nullopt);
    for (int hit : {40, 50, 60}) page.add(row("HitDef", "damage", hit, hit, "scaled", "", MoveClass::special));
    page.rows_from("chars/b/b.def", "chars/b/b.cns", 200);
    for (int hit : {40, 50, 60}) page.add(row("HitDef", "damage", hit, hit, "scaled", "", MoveClass::special));
    page.rows_from("", "loose.cns", std::nullopt);
    for (int hit : {1, 1, 1}) page.add(row("HitDef", "damage", hit, hit, "scaled", "", MoveClass::special));
    const RosterChoice roster = choose_for(
        page.parts(),
        [](const std::string &key) {
            std::array<bool, class_count> flags{};
            flags[static_cast<std::size_t>(Class::special)] = key == "chars/b/b.def";
            return flags;
        },
        {});
    ASSERT_EQ(roster.keys, (std::vector<std::string>{"chars/a/a.def", "chars/b/b.def"}));
    ASSERT_NE(roster.of("chars/b/b.def"), nullptr);
    EXPECT_EQ(roster.of("loose.cns"), nullptr);
    // The roster's median is 75, of 50 and 100 (b's attack is 200).
    EXPECT_EQ(choice_lines(roster), "  chars/b/b.def: special 0.75 (median 100.0, target 75)\n");
}

// The roster's median: the median of the medians of the characters with at
// least 3 numbered hits of the class (an even count: the mean of the two
// middle ones), whatever their own factors are.
TEST(AutoFactors, TargetIsTheRosterMedianOfMedians) {
    Character fixed = character({{Class::hyper, {400, 400, 500}}});
    fixed.automatic.fill(false);  // its factors are given: it still counts
    Character unnumbered = character({{Class::hyper, {1, 1}}});
    for (int i = 0; i < 3; ++i) unnumbered.hits.push_back(Hit{Class::hyper, false, 0});
    const std::vector<Character> roster = {
        character({{Class::hyper, {100, 100, 100}}}),
        character({{Class::hyper, {200, 150, 250}}}),
        character({{Class::hyper, {50, 60}}}),  // 2 hits: not counted
        character({{Class::hyper, {300, 300, 300, 301}}}),
        fixed,
        unnumbered,  // 2 hits with a number, 3 without: not counted
    };
    Settings settings;
    settings.max = {10, 1};
    const std::vector<Chosen> chosen = choose(roster, settings);
    ASSERT_EQ(chosen.size(), roster.size());
    const Choice *a = choice_of(chosen[0], Class::hyper);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(compare(a->target, {250, 1}), 0);  // of 100, 200, 300, 400
    EXPECT_EQ(a->factor, "2.50");
    EXPECT_EQ(choice_of(chosen[3], Class::hyper)->factor, "0.83");  // 250 / 300
    EXPECT_TRUE(chosen[4].choices.empty());
    const Choice *few = choice_of(chosen[5], Class::hyper);
    ASSERT_NE(few, nullptr);
    EXPECT_EQ(few->hits, 2);
    EXPECT_EQ(few->basis, Basis::few_hits);

    // A target of the file's takes the roster median's place.
    settings.target[static_cast<std::size_t>(Class::hyper)] = Exact{250, 1};
    settings.target[static_cast<std::size_t>(Class::special)] = Exact{1, 1};  // no one has a special
    const std::vector<Chosen> given = choose({roster[0], character({{Class::hyper, {900, 900, 900}}})}, settings);
    EXPECT_EQ(choice_of(given[0], Class::hyper)->factor, "2.50");
    EXPECT_EQ(choice_of(given[1], Class::hyper)->factor, "0.28");
    EXPECT_EQ(given[0].choices.size(), 1u);
}

// light, medium and hard for a character with at least 3 numbered hits of
// each, else its normals as one; each against its own roster median and
// its own target.
TEST(AutoFactors, NormalsSplitOnlyWithThreeOfEach) {
    const std::vector<Character> roster = {
        character({{Class::light, {10, 10, 10}}, {Class::medium, {20, 20, 20}}, {Class::hard, {30, 30, 30}}}),
        character({{Class::light, {20, 20, 20}}, {Class::medium, {40, 40, 40}}, {Class::hard, {60, 60, 60}}}),
        character({{Class::light, {10, 10, 10}}, {Class::medium, {20, 20}}, {Class::hard, {30, 30, 30}}}),
    };
    // Roster medians: light of 10, 20, 10; medium of 20, 40 (the third has
    // 2); hard of 30, 60, 30; normal of 20, 40 and 20.
    struct Case {
        std::size_t who;
        Class cls;
        const char *factor;
    };
    const Case cases[] = {
        {0, Class::light, "1.00"}, {0, Class::medium, "1.50"}, {0, Class::hard, "1.00"},
        {1, Class::light, "0.50"}, {1, Class::medium, "0.75"}, {1, Class::hard, "0.50"},
        {2, Class::normal, "1.00"},
    };
    const std::vector<Chosen> chosen = choose(roster, {});
    EXPECT_TRUE(chosen[0].split);
    EXPECT_FALSE(chosen[2].split);
    for (const Case &c : cases) {
        const Choice *choice = choice_of(chosen[c.who], c.cls);
        ASSERT_NE(choice, nullptr) << c.who << " " << class_name(c.cls);
        EXPECT_EQ(choice->factor, c.factor) << c.who << " " << class_name(c.cls);
    }
    EXPECT_EQ(choice_of(chosen[0], Class::normal), nullptr);
    EXPECT_EQ(choice_of(chosen[2], Class::light), nullptr);
    EXPECT_EQ(compare(choice_of(chosen[2], Class::normal)->reference, {20, 1}), 0);
    for (Class c : {Class::light, Class::medium, Class::hard, Class::normal})
        EXPECT_EQ(chosen[2].factor_of(c), "1.00") << class_name(c);
    EXPECT_EQ(chosen[0].factor_of(Class::medium), "1.50");

    // target.normal is for the normals as one, target.light for light.
    Settings settings;
    settings.target[static_cast<std::size_t>(Class::normal)] = Exact{30, 1};
    settings.target[static_cast<std::size_t>(Class::light)] = Exact{5, 1};
    const std::vector<Chosen> targeted = choose(roster, settings);
    EXPECT_EQ(choice_of(targeted[0], Class::light)->factor, "0.50");
    EXPECT_EQ(choice_of(targeted[0], Class::medium)->factor, "1.50");
    EXPECT_EQ(choice_of(targeted[2], Class::normal)->factor, "1.50");
}

// Fewer than 3 numbered hits in a class: the character's all-hits factor
// (all its hits but other against the roster's median of those), to which
// target.CLASS does not apply; `other` takes it too.
TEST(AutoFactors, FewHitsInAClassTakeTheAllHitsFactor) {
    const std::vector<Character> roster = {
        character({{Class::special, {40, 40, 40}}, {Class::throw_, {100, 100}}, {Class::other, {999, 999, 999}}}),
        character({{Class::special, {80, 80, 80}}, {Class::throw_, {50, 50, 50}}}),
    };
    Settings settings;
    settings.target[static_cast<std::size_t>(Class::throw_)] = Exact{100, 1};
    const std::vector<Chosen> chosen = choose(roster, settings);
    // All hits but other: 40 (of 40, 40, 40, 100, 100) and 65 (the mean of
    // 50 and 80), so the roster's is 52.5.
    const Choice &all = chosen[0].all_hits;
    EXPECT_EQ(all.basis, Basis::all_hits);
    EXPECT_EQ(compare(all.reference, {40, 1}), 0);
    EXPECT_EQ(compare(all.target, {105, 2}), 0);
    EXPECT_EQ(all.factor, "1.31");  // 1.3125
    for (Class c : {Class::throw_, Class::other}) {
        const Choice *choice = choice_of(chosen[0], c);
        ASSERT_NE(choice, nullptr) << class_name(c);
        EXPECT_TRUE(choice->all_hits) << class_name(c);
        EXPECT_EQ(choice->factor, "1.31") << class_name(c);
    }
    EXPECT_EQ(choice_of(chosen[0], Class::throw_)->hits, 2);
    EXPECT_EQ(choice_of(chosen[0], Class::special)->factor, "1.50");  // 60 / 40
    EXPECT_EQ(choice_of(chosen[1], Class::throw_)->factor, "2.00");   // target.throw 100 / 50
    EXPECT_EQ(choice_of(chosen[1], Class::other), nullptr);           // no other hits
    EXPECT_EQ(chosen[1].factor_of(Class::other), "0.81");             // 52.5 / 65
    EXPECT_EQ(chosen[1].factor_of(Class::projectile), "0.81");        // no hits of that class
    EXPECT_EQ(choice_line("p", chosen[0]),
              "  p: special 1.50 (median 40.0, target 60), throw 1.31 (all hits: median 40.0, target 52.5), "
              "other 1.31 (all hits: median 40.0, target 52.5)\n");
}

// A character with fewer than 3 numbered hits but other, or a reference of
// 0, keeps factor 1.
TEST(AutoFactors, FewHitsInAllOrAReferenceOfZeroKeepOne) {
    Character unseen = character({{Class::hyper, {200, 200, 200}}});
    for (int i = 0; i < 5; ++i) unseen.hits.push_back(Hit{Class::special, false, 0});
    Character no_attack;
    no_attack.automatic.fill(true);
    for (int v : {50, 60, 70}) no_attack.hits.push_back(Hit{Class::special, true, hit_hundredths(v, 0)});
    const std::vector<Character> roster = {
        character({{Class::special, {50}}, {Class::hyper, {100}}, {Class::other, {10, 10, 10}}}),
        no_attack,
        character({{Class::special, {50, 50, 50}}}),
        unseen,
        character({}),
    };
    const std::vector<Chosen> chosen = choose(roster, {});
    for (const Choice &choice : chosen[0].choices) {
        EXPECT_EQ(choice.basis, Basis::few_hits) << class_name(choice.cls);
        EXPECT_EQ(choice.factor, "1.00") << class_name(choice.cls);
    }
    EXPECT_EQ(chosen[0].choices.size(), 3u);
    EXPECT_EQ(choice_line("a", chosen[0]),
              "  a: special 1.00 (fewer than 3 hits in all), hyper 1.00 (fewer than 3 hits in all), "
              "other 1.00 (fewer than 3 hits in all)\n");
    // The roster's special median is 25, of 0 and 50.
    EXPECT_EQ(choice_line("b", chosen[1]), "  b: special 1.00 (median 0.0, target 25, kept: a median of 0)\n");
    EXPECT_EQ(choice_of(chosen[2], Class::special)->factor, "0.50");
    // Hits without a number show their class but count for nothing.
    const Choice *special = choice_of(chosen[3], Class::special);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->hits, 0);
    EXPECT_EQ(special->factor, chosen[3].all_hits.factor);
    EXPECT_EQ(choice_line("e", chosen[4]), "");
    EXPECT_EQ(chosen[4].factor_of(Class::hyper), "1.00");
}

// A copy of a character with every hit doubled gets, wherever neither is
// held at a limit, factors within 0.01 of half its twin's.
TEST(AutoFactors, AnOutlierTwinGetsHalfItsTwinsFactors) {
    uint32_t seed = 12345;
    auto next = [&](int low, int high) {
        seed = seed * 1103515245u + 12345u;
        return low + static_cast<int>((seed >> 16) % static_cast<uint32_t>(high - low + 1));
    };
    std::vector<Character> roster;
    for (int i = 0; i < 7; ++i) {
        Character c;
        c.automatic.fill(true);
        const int attack = i % 3 == 0 ? 100 : next(80, 130);
        auto add = [&](Class cls, int count, int low, int high) {
            for (int k = 0; k < count; ++k) c.hits.push_back(Hit{cls, true, hit_hundredths(next(low, high), attack)});
        };
        add(Class::light, next(2, 6), 10, 30);
        add(Class::medium, next(2, 5), 30, 50);
        add(Class::hard, 3, 50, 80);
        add(Class::special, next(3, 8), 40, 130);
        add(Class::hyper, next(1, 4), 150, 420);
        add(Class::throw_, next(1, 4), 60, 120);
        add(Class::projectile, next(0, 4), 30, 90);
        add(Class::other, next(0, 3), 10, 60);
        roster.push_back(c);
    }
    for (std::size_t twin = 0; twin < 3; ++twin) {
        std::vector<Character> with = roster;
        Character outlier = roster[twin];
        for (Hit &hit : outlier.hits) hit.hundredths *= 2;
        with.push_back(outlier);
        Settings settings;
        settings.min = {1, 100};
        settings.max = {100, 1};
        const std::vector<Chosen> chosen = choose(with, settings);
        const Chosen &a = chosen[twin];
        const Chosen &b = chosen.back();
        ASSERT_EQ(a.choices.size(), b.choices.size());
        int compared = 0;
        for (std::size_t k = 0; k < a.choices.size(); ++k) {
            const Choice &x = a.choices[k];
            const Choice &y = b.choices[k];
            ASSERT_EQ(x.cls, y.cls);
            EXPECT_EQ(x.basis, y.basis);
            if (x.held != Held::no || y.held != Held::no) continue;
            EXPECT_NEAR(std::stod(y.factor), std::stod(x.factor) / 2, 0.01) << twin << " " << class_name(x.cls);
            ++compared;
        }
        EXPECT_GE(compared, 4) << twin;
    }
}

TEST(AutoFactors, OnlyTheClassesWhoseFactorIsAuto) {
    Character c = character({{Class::light, {20, 20, 20}}, {Class::hard, {60}}, {Class::hyper, {300, 300, 300}},
                             {Class::special, {50, 50, 50}}});
    c.automatic.fill(false);
    c.automatic[static_cast<std::size_t>(Class::hard)] = true;
    c.automatic[static_cast<std::size_t>(Class::hyper)] = true;
    const std::vector<Chosen> chosen = choose({c}, {});
    ASSERT_EQ(chosen[0].choices.size(), 2u);
    EXPECT_EQ(chosen[0].choices[0].cls, Class::normal);  // its hard hit is one of its normals
    EXPECT_EQ(chosen[0].choices[1].cls, Class::hyper);
    EXPECT_EQ(chosen[0].factor_of(Class::hard), "1.00");

    c.automatic[static_cast<std::size_t>(Class::hard)] = false;
    EXPECT_EQ(choose({c}, {})[0].choices.size(), 1u);
}

TEST(AutoFactors, TheLineBeforeTheReport) {
    Settings settings;
    settings.target[static_cast<std::size_t>(Class::normal)] = Exact{40, 1};
    settings.target[static_cast<std::size_t>(Class::hyper)] = Exact{250, 1};
    const std::vector<Chosen> chosen =
        choose({character({{Class::light, {40, 47, 47, 50, 55}},
                           {Class::special, {82, 90, 60}},
                           {Class::hyper, {403, 403, 403}}}),
                character({{Class::hyper, {2000, 2000, 2000}}})},
               settings);
    EXPECT_EQ(choice_line("chars/kfm/kfm.def", chosen[0]),
              "  chars/kfm/kfm.def: normal 0.85 (median 47.0, target 40), special 1.00 (median 82.0, target 82), "
              "hyper 0.62 (median 403.0, target 250)\n");
    EXPECT_EQ(choice_line("chars/big/big.def", chosen[1]),
              "  chars/big/big.def: hyper 0.25 (median 2000.0, target 250, held at auto.min)\n");
}

// The whole file of -o, and the texts it can't write.
TEST(AutoFactors, ChosenBalanceFile) {
    ChosenBalance balance;
    balance.source = "data/balance.def";
    balance.roster = "select.def";
    balance.originals = "balance.originals";
    balance.balance = {{"guard", "1"}, {"factor", "0.9"}};
    balance.factors = {{"kfm", "1.5"}, {"kfm.light", "1"}, {"Mr.Big.hyper", "0.62"}, {"red/red.def", "0.5"}};
    const std::optional<std::string> text = chosen_balance_text(balance, "\r\n");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "; The factors hitscale chose for `auto` in data/balance.def, as plain numbers.\r\n"
              "[Balance]\r\n"
              "roster = select.def\r\n"
              "originals = balance.originals\r\n"
              "guard = 1\r\n"
              "factor = 0.9\r\n"
              "\r\n"
              "[Factors]\r\n"
              "kfm = 1.5\r\n"
              "kfm.light = 1\r\n"
              "Mr.Big.hyper = 0.62\r\n"
              "red/red.def = 0.5\r\n");

    // Texts that would not read back the same are refused.
    const std::pair<std::string, std::string> refused[] = {
        {"a;b", "1"}, {"a=b", "1"}, {"a", "1;2"}, {"a", ""}, {"", "1"}, {" a", "1"}, {"a", "1 "}, {"a\nb", "1"},
    };
    for (const auto &[key, value] : refused) {
        ChosenBalance bad = balance;
        bad.factors.push_back({key, value});
        EXPECT_FALSE(chosen_balance_text(bad, "\n")) << key << " = " << value;
    }
    ChosenBalance bad = balance;
    bad.roster = "a;b.def";
    EXPECT_FALSE(chosen_balance_text(bad, "\n"));
}

TEST(AutoFactors, RelativePaths) {
    struct Case {
        const char *from, *target, *relative;
    };
    const Case cases[] = {
        {"/g/data", "/g/data/select.def", "select.def"},
        {"/g/data", "/g/select.def", "../select.def"},
        {"/g", "/g/data/balance.originals", "data/balance.originals"},
        {"/a/b/c", "/x/y", "../../../x/y"},
        {"/g", "/g", "."},
        {"/g//data/", "/g/data/x", "x"},
        {"/g/data", "/g/Data/x", "../Data/x"},
#ifdef _WIN32
        {"C:\\g\\data", "c:/g/DATA/select.def", "select.def"},
        {"C:\\g", "D:\\g", nullptr},
#endif
    };
    for (const Case &c : cases) {
        const std::optional<std::string> relative = relative_path(c.from, c.target);
        if (!c.relative) {
            EXPECT_FALSE(relative) << c.from << " " << c.target;
            continue;
        }
        ASSERT_TRUE(relative) << c.from << " " << c.target;
        EXPECT_EQ(*relative, c.relative) << c.from << " " << c.target;
    }
}

}  // namespace

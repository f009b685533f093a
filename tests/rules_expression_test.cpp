// Value texts that are not plain numbers: where they split into parts, and
// what each value becomes when scaled.
#include "expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using expression::Scaled;

std::vector<std::string> split_texts(const std::string &text, bool &ok) {
    std::vector<expression::Span> spans;
    ok = expression::split(text, spans);
    std::vector<std::string> out;
    for (const expression::Span &s : spans) out.push_back(text.substr(s.begin, s.end - s.begin));
    return out;
}

// One line per outcome: "left unchanged", "(30,10) -> (45,15)" for plain
// damage numbers, "(70) -> (105)" for a plain single number, or the new text.
std::string describe(const Scaled &r, bool damage) {
    switch (r.kind) {
    case Scaled::Kind::unscalable:
        return "left unchanged";
    case Scaled::Kind::numbers:
        if (damage)
            return "(" + std::to_string(r.hit_read) + "," + std::to_string(r.guard_read) + ") -> (" +
                   std::to_string(r.hit) + "," + std::to_string(r.guard) + ")";
        return "(" + std::to_string(r.hit_read) + ") -> (" + std::to_string(r.hit) + ")";
    case Scaled::Kind::expression:
        return r.text;
    }
    return "?";
}

}  // namespace

// Raw spans, white space kept; a failed split gives none.
TEST(Split, SeparatorCommas) {
    struct Row {
        std::string text;
        bool ok;
        std::vector<std::string> parts;
    };
    const std::vector<Row> rows = {
        {"30, 10", true, {"30", " 10"}},
        {"30 ,10,5", true, {"30 ", "10", "5"}},
        {"", true, {""}},
        {",", true, {"", ""}},
        {" 30 ", true, {" 30 "}},
        // Commas inside brackets, intervals of mixed brackets, strings.
        {"ceil(40 * root, fvar(10)), 5", true, {"ceil(40 * root, fvar(10))", " 5"}},
        {"ifelse(var(3) = (1,3], 40, 20), 10", true, {"ifelse(var(3) = (1,3], 40, 20)", " 10"}},
        {"var(1) = [1,3), 5", true, {"var(1) = [1,3)", " 5"}},
        {"ifelse(command = \"x,y)\", 30, 20),10", true, {"ifelse(command = \"x,y)\", 30, 20)", "10"}},
        {"\"a,(b\", 5", true, {"\"a,(b\"", " 5"}},
        // Redirections at the top level: alone, with an argument, any case.
        {"enemy, lifemax * 0.015, 10", true, {"enemy, lifemax * 0.015", " 10"}},
        {"helper(1200), var(3)", true, {"helper(1200), var(3)"}},
        {"Helper (1200) , var(3), 7", true, {"Helper (1200) , var(3)", " 7"}},
        {"ENEMYNEAR,life,2", true, {"ENEMYNEAR,life", "2"}},
        {"enemy(var(1)), life, 2", true, {"enemy(var(1)), life", " 2"}},
        {"enemynear[1], life, 2", true, {"enemynear[1], life", " 2"}},
        {"parent, root, partner, target, stateowner, x", true, {"parent, root, partner, target, stateowner, x"}},
        {"playerid(var(2)), life, playerindex(1), 3", true, {"playerid(var(2)), life", " playerindex(1), 3"}},
        {"helperindex(0), 3", true, {"helperindex(0), 3"}},
        // Redirections inside brackets never split anything.
        {"ceil(target, lifemax * 0.02), 5", true, {"ceil(target, lifemax * 0.02)", " 5"}},
        // Words that only contain a keyword, or a bracket group without one.
        {"numtarget, 5", true, {"numtarget", " 5"}},
        {"numhelper(3), 5", true, {"numhelper(3)", " 5"}},
        {"targets, 5", true, {"targets", " 5"}},
        {"my_enemy, 5", true, {"my_enemy", " 5"}},
        {"(enemy), 5", true, {"(enemy)", " 5"}},
        {"enemy + (1), 5", true, {"enemy + (1)", " 5"}},
        // Unbalanced.
        {"(1, 2", false, {}},
        {"1), 2", false, {}},
        {")(", false, {}},
        {"(1]], 2", false, {}},
        {"\"abc, 5", false, {}},
        {"(\"a)\", 5", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        bool ok = false;
        EXPECT_EQ(split_texts(row.text, ok), row.parts);
        EXPECT_EQ(ok, row.ok);
    }
}

TEST(NumberText, ShortestFixed) {
    struct Row {
        float number;
        const char *text;
    };
    const std::vector<Row> rows = {
        {1.5f, "1.5"},   {0.8f, "0.8"},   {1.15f, "1.15"},   {2.0f, "2"},          {0.1f, "0.1"},
        {-1.5f, "(-1.5)"}, {-2.0f, "(-2)"}, {0.0f, "0"},       {-0.0f, "0"},         {1e10f, "10000000000"},
        {1e-7f, "0.0000001"}, {16777217.0f, "16777216"}, {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const Row &row : rows) EXPECT_EQ(expression::number_text(row.number), row.text) << row.number;
    EXPECT_EQ(expression::number_text(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440");
    EXPECT_EQ(expression::number_text(std::numeric_limits<float>::denorm_min()),
              "0.000000000000000000000000000000000000000000001");
}

// Each value text and what it becomes: damage with and without the guard
// scaled, and the one-part values fall.damage and value.
TEST(ScaleText, ValuesAndWhatTheyBecome) {
    enum Key { damage, damage_g, single };
    struct Row {
        Key key;
        const char *text;
        float factor;
        const char *result;
    };
    const char *const same = "left unchanged";
    const std::vector<Row> rows = {
        // The examples: an expression hit and a plain guard; a negated call.
        {damage_g, "ceil(40 * root, fvar(10)), 5", 1.5f, "floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 8"},
        {damage, "ceil(40 * root, fvar(10)), 5", 1.5f, "floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 5"},
        {single, "-ceil(target, lifemax * 0.02)", 1.5f, "floor((-ceil(target, lifemax * 0.02))*1.5 + 0.5)"},
        // All parts plain: the numbers of today, also where white space
        // stands in front of the comma.
        {damage_g, "30 , 10", 1.5f, "(30,10) -> (45,15)"},
        {damage, "30 , 10", 1.5f, "(30,10) -> (45,10)"},
        {damage_g, "\t0030\t", 1.5f, "(30,0) -> (45,0)"},
        {damage_g, "1, 1", 0.1f, "(1,1) -> (0,1)"},
        {single, "70", 1.2f, "(70) -> (84)"},
        {single, " 010 ", 1.5f, "(10) -> (15)"},
        // A plain part beside an expression: scaled by today's rules, the
        // guard only when asked, a positive guard never below 1, a guard of
        // 0 (as read or scaled) left off.
        {damage_g, "30, var(1)", 1.5f, "45, floor((var(1))*1.5 + 0.5)"},
        {damage, "30, var(1)", 1.5f, "45, var(1)"},
        {damage, "var(1), 010", 1.5f, "floor((var(1))*1.5 + 0.5), 10"},
        {damage_g, "var(1), 010", 1.5f, "floor((var(1))*1.5 + 0.5), 15"},
        {damage_g, "var(1), 1", 0.1f, "floor((var(1))*0.1 + 0.5), 1"},
        {damage, "var(1), 0", 1.5f, "floor((var(1))*1.5 + 0.5)"},
        {damage_g, "var(1), -1", 0.3f, "floor((var(1))*0.3 + 0.5)"},
        {damage_g, "var(1),+5", 0.0f, "floor((var(1))*0 + 0.5), 1"},
        {damage_g, "1, var(1)", 0.1f, "0, floor((var(1))*0.1 + 0.5)"},
        {damage_g, "var(1) , var(2)", 1.5f, "floor((var(1))*1.5 + 0.5), floor((var(2))*1.5 + 0.5)"},
        {damage, " var(1) ,\tvar(2) ", 1.5f, "floor((var(1))*1.5 + 0.5), var(2)"},
        // Not decimal integers: wrapped as they stand.
        {damage_g, "08, 2", 1.5f, "(8,2) -> (12,3)"},
        {damage_g, "0x1E", 1.5f, "floor((0x1E)*1.5 + 0.5)"},
        {damage_g, "30, 0x10", 1.5f, "45, floor((0x10)*1.5 + 0.5)"},
        {damage, "30, 0x10", 1.5f, "45, 0x10"},
        {damage_g, "-0x1E, 5", 1.5f, "floor((-0x1E)*1.5 + 0.5), 8"},
        {damage_g, "1.5, 2", 2.0f, "floor((1.5)*2 + 0.5), 4"},
        {single, "0x10", 1.5f, "floor((0x10)*1.5 + 0.5)"},
        {single, "2147483648", 1.5f, "floor((2147483648)*1.5 + 0.5)"},
        // Redirections, intervals, strings, words that hold a keyword.
        {damage_g, "enemy, lifemax * 0.015, 10", 1.5f, "floor((enemy, lifemax * 0.015)*1.5 + 0.5), 15"},
        {single, "helper(1200), var(3)", 2.0f, "floor((helper(1200), var(3))*2 + 0.5)"},
        {damage_g, "ifelse(var(3) = (1,3], 40, 20), 10", 1.5f, "floor((ifelse(var(3) = (1,3], 40, 20))*1.5 + 0.5), 15"},
        {damage, "ifelse(command = \"a,b\", 30, 20)", 1.5f, "floor((ifelse(command = \"a,b\", 30, 20))*1.5 + 0.5)"},
        {damage_g, "numtarget, 5", 2.0f, "floor((numtarget)*2 + 0.5), 10"},
        // The factor in its shortest form, a negative one in brackets.
        {single, "var(1)", 0.8f, "floor((var(1))*0.8 + 0.5)"},
        {single, "var(1)", 1.15f, "floor((var(1))*1.15 + 0.5)"},
        {single, "var(1)", -1.5f, "floor((var(1))*(-1.5) + 0.5)"},
        {single, "var(1)", 1e10f, "floor((var(1))*10000000000 + 0.5)"},
        // The wrapper hitscale writes: its factor multiplied, not nested.
        {single, "floor((var(1))*1.5 + 0.5)", 0.8f, "floor((var(1))*1.2 + 0.5)"},
        {damage_g, "floor((var(1))*1.5 + 0.5), 8", 2.0f, "floor((var(1))*3 + 0.5), 16"},
        {damage_g, "12, floor((var(1))*1.5 + 0.5)", 2.0f, "24, floor((var(1))*3 + 0.5)"},
        {single, "floor((var(1))*(-1.5) + 0.5)", 2.0f, "floor((var(1))*(-3) + 0.5)"},
        {single, "floor((var(1))*(-1.5) + 0.5)", -2.0f, "floor((var(1))*3 + 0.5)"},
        {single, "floor((a)*(b) + 0.5)", 2.0f, "floor((floor((a)*(b) + 0.5))*2 + 0.5)"},
        {single, "floor((ceil(x, (1,3]))*0.3 + 0.5)", 2.0f, "floor((ceil(x, (1,3]))*0.6 + 0.5)"},
        {single, "floor((\")*\")*2 + 0.5)", 2.0f, "floor((\")*\")*4 + 0.5)"},
        {single, "floor((var(1))*16777216 + 0.5)", 1.0000001f, "floor((var(1))*16777218 + 0.5)"},
        // A product that is exactly 1 in single precision takes the wrapper
        // off: its inside comes back as it stands. A fresh wrap by 1 stays.
        {single, "floor((var(1))*2 + 0.5)", 0.5f, "var(1)"},
        {damage_g, "floor((40*fvar(1))*2 + 0.5), 20", 0.5f, "40*fvar(1), 10"},
        {damage, "7, floor((var(2))*0.5 + 0.5)", 2.0f, "14, floor((var(2))*0.5 + 0.5)"},
        {damage_g, "7, floor((var(2))*0.5 + 0.5)", 2.0f, "14, var(2)"},
        {single, "floor((var(1))*(-2) + 0.5)", -0.5f, "var(1)"},
        {single, "floor((var(1))*0.8 + 0.5)", 1.25f, "var(1)"},
        {single, "floor((var(1))*0.1 + 0.5)", 10.0f, "var(1)"},
        {single, "floor(( enemy, life )*4 + 0.5)", 0.25f, " enemy, life "},
        {single, "floor((floor((a)*2 + 0.5))*3 + 0.5)", 0.33333334f, "floor((a)*2 + 0.5)"},
        {single, "floor((var(1))*0.3 + 0.5)", 3.0f, "floor((var(1))*0.90000004 + 0.5)"},
        {single, "var(1)", 1.0f, "floor((var(1))*1 + 0.5)"},
        {single, "floor((var(1))*1 + 0.5)", 1.0f, "var(1)"},
        // Near the wrapper, but not it: wrapped once more.
        {single, "floor((var(1))*1.5 + 0.5) + 1", 2.0f, "floor((floor((var(1))*1.5 + 0.5) + 1)*2 + 0.5)"},
        {single, "floor(()*1.5 + 0.5)", 2.0f, "floor((floor(()*1.5 + 0.5))*2 + 0.5)"},
        {single, "floor((a)*1e3 + 0.5)", 2.0f, "floor((floor((a)*1e3 + 0.5))*2 + 0.5)"},
        {single, "floor((a)*-1.5 + 0.5)", 2.0f, "floor((floor((a)*-1.5 + 0.5))*2 + 0.5)"},
        {single, "floor((a)*1. + 0.5)", 2.0f, "floor((floor((a)*1. + 0.5))*2 + 0.5)"},
        {single, "Floor((a)*1.5 + 0.5)", 2.0f, "floor((Floor((a)*1.5 + 0.5))*2 + 0.5)"},
        {single, "floor((a)*1.5+0.5)", 2.0f, "floor((floor((a)*1.5+0.5))*2 + 0.5)"},
        {single, "floor((a) + (b)*2 + 0.5)", 2.0f, "floor((floor((a) + (b)*2 + 0.5))*2 + 0.5)"},
        {single, "floor((a)*340282346638528859811704183484516925440 + 0.5)", 2.0f,
         "floor((floor((a)*340282346638528859811704183484516925440 + 0.5))*2 + 0.5)"},
        // Left unchanged: empty, unbalanced, an unclosed quote, an empty
        // part, a third part, a second part of a one-part value.
        {damage_g, "", 1.5f, same},
        {single, "", 1.5f, same},
        {damage_g, "\t", 1.5f, same},
        {damage_g, "30,", 1.5f, same},
        {damage_g, ",10", 1.5f, same},
        {damage_g, "var(1), ", 1.5f, same},
        {damage_g, "30, 10, 5", 1.5f, same},
        {damage_g, "var(1),var(2),var(3)", 1.5f, same},
        {damage_g, "ceil(var(1), 5", 1.5f, same},
        {damage_g, "var(1)), 5", 1.5f, same},
        {damage_g, "\"abc, 5", 1.5f, same},
        {single, "10, 5", 1.5f, same},
        {single, "var(1), var(2)", 1.5f, same},
        {single, "var(1]]", 1.5f, same},
        // An expression cannot be scaled by a factor that is not finite;
        // plain numbers keep their rules.
        {single, "var(1)", std::numeric_limits<float>::infinity(), same},
        {damage_g, "30, var(1)", std::numeric_limits<float>::quiet_NaN(), same},
        {damage_g, "30, 10", std::numeric_limits<float>::infinity(), "(30,10) -> (2147483647,2147483647)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " x " << row.factor << (row.key == damage_g ? " -g" : ""));
        const Scaled r = row.key == single ? expression::scale_single_text(row.text, row.factor)
                                           : expression::scale_damage_text(row.text, row.factor, row.key == damage_g);
        EXPECT_EQ(describe(r, row.key != single), row.result);
    }
}

// Life texts that cannot be negative, and whole life bars; a text may be
// both ("LifeMax"), the rules decide which reason shows.
TEST(LifeTexts, CannotBeNegativeAndWholeLifeBars) {
    struct Row {
        const char *text;
        bool non_negative;
        bool bar;
    };
    const std::vector<Row> rows = {
        // The examples.
        {"lifemax/4", true, false},
        {"(LifeMax*0.3)", true, false},
        {"20 + life/10", true, false},
        {"-LifeMax", false, true},
        {"-(Life)", false, true},
        {"LifeMax", true, true},
        {"-(enemy, life)", false, true},
        {"((-life))", false, true},
        {"- lifemax", false, true},
        {"-(-life)", false, true},
        // Numbers, words and redirections with and without their argument.
        {"50", true, false},
        {"1.5", true, false},
        {".5 * LIFE", true, false},
        {"enemy, lifemax / 2", true, false},
        {"Helper(3) , life*2", true, false},
        {"enemynear(var(1)), life", true, true},
        {" ( + Life ) ", true, true},
        {"+(\t-\tenemy (0) ,\tLIFEMAX\t)", false, true},
        {"(((life)))", true, true},
        {"-( ( - (life) ) )", false, true},
        {"target,life", true, true},
        // Anything else.
        {"", false, false},
        {" \t", false, false},
        {"()", false, false},
        {"+", false, false},
        {"-life*2", false, false},
        {"life - 10", false, false},
        {"lifemax/4 - 1", false, false},
        {"--life", false, false},
        {"+-life", false, false},
        {"(life", true, false},
        {"life)", true, false},
        {"(life)+(life)", true, false},
        {"-(life) - 1", false, false},
        {"-lifemaxx", false, false},
        {"lives", false, false},
        {"life_max", false, false},
        {"var(1)", false, false},
        {"life%3", false, false},
        {"life, 3", false, false},
        {"enemy", false, false},
        {"enemy,", false, false},
        {"enemy life", false, false},
        {"enemy, var(3)", false, false},
        {"numenemy, life", false, false},
        {"enemy(1, life", false, false},
        {"enemy, enemy, life", false, false},
        {"0x10", false, false},
        {"1e5", false, false},
        {"(1,3]", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(expression::cannot_be_negative(row.text), row.non_negative);
        EXPECT_EQ(expression::is_whole_life_bar(row.text), row.bar);
    }
}

// ifelse and cond of two values that are each left alone as a life value.
TEST(LifeTexts, ConditionalsOfHealsAndLifeBars) {
    using expression::LifeValue;
    struct Row {
        std::string text;
        LifeValue kind;
    };
    std::string deep = "40";
    for (int i = 0; i < 32; ++i) deep = "ifelse(var(1), " + deep + ", 20)";  // 32 forms deep
    const std::string too_deep = "ifelse(var(1), " + deep + ", 20)";
    const std::vector<Row> rows = {
        // The examples.
        {"ifelse(!alive,lifemax,-lifemax)", LifeValue::life_bar},
        {"ifelse(life < 300, 40, 20)", LifeValue::heal},
        {"cond(var(1), ifelse(var(2), life, -life), -lifemax)", LifeValue::life_bar},
        // Case, white space, brackets around the whole, any condition.
        {"IfElse ( var(1) , 40 , 20 )", LifeValue::heal},
        {"COND(var(1),lifemax/4,(LifeMax*0.3))", LifeValue::heal},
        {" (( ifelse(var(1), 40, 20) )) ", LifeValue::heal},
        {"ifelse((var(1) = [1,3)) && command = \"a,b\", 1, 2)", LifeValue::heal},
        {"ifelse(enemy, life > 100, 30, 10)", LifeValue::heal},  // the redirection's comma stays in C
        // A whole life bar in either branch, also nested; a branch that is
        // a heal and a whole life bar at once counts as a bar.
        {"ifelse(var(1), 50, -(enemy, life))", LifeValue::life_bar},
        {"ifelse(var(1), lifemax, 50)", LifeValue::life_bar},
        {"ifelse(var(1), 10, ifelse(var(2), 20, ((-life))))", LifeValue::life_bar},
        {"ifelse(var(1), (cond(var(2), 20, 30)), 5)", LifeValue::heal},
        {deep, LifeValue::heal},
        // Branches that deal damage, or may.
        {"ifelse(var(1), -50, 20)", LifeValue::damage},
        {"ifelse(var(1), 0, 20)", LifeValue::damage},
        {"ifelse(var(1), 20, -lifemax/10)", LifeValue::damage},
        {"ifelse(var(1), 20, var(2))", LifeValue::damage},
        {"ifelse(var(1), 20, ifelse(var(2), 5, -5))", LifeValue::damage},
        {too_deep, LifeValue::damage},
        // Not the form.
        {"ifelse(var(1), 20)", LifeValue::damage},
        {"ifelse(var(1), 20, 30, 40)", LifeValue::damage},
        {"ifelse(, 20, 30)", LifeValue::damage},
        {"ifelse(var(1), 20, 30) + 5", LifeValue::damage},
        {"-ifelse(var(1), 20, 30)", LifeValue::damage},
        {"(ifelse(var(1), 20, 30)) + (5)", LifeValue::damage},
        {"ifelse(var(1), 20, 30", LifeValue::damage},
        {"ifelse var(1), 20, 30", LifeValue::damage},
        {"ifelse(var(1)), 20, (30)", LifeValue::damage},
        {"myifelse(var(1), 20, 30)", LifeValue::damage},
        {"select(var(1), 20, 30)", LifeValue::damage},
        {"ifelse[var(1), 20, 30]", LifeValue::damage},
        {"40", LifeValue::damage},
        {"lifemax", LifeValue::damage},
        {"", LifeValue::damage},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(expression::conditional_life(row.text), row.kind);
    }
}

TEST(LifeTexts, ReadsTheDamageOfAHit) {
    struct Row {
        const char *text;
        bool reads;
    };
    const std::vector<Row> rows = {
        {"gethitvar(damage)", true},
        {"-0.20 * playerIndex($i), gethitvar(damage)", true},
        {"GetHitVar( Damage )", true},
        {"ceil(target, GETHITVAR(\tdamage\t) * 0.5)", true},
        {"var(1) + gethitvar(hitcount) * gethitvar(damage)", true},
        {"-gethitvar(damage)*2", true},
        {"gethitvar(hitcount)", false},
        {"gethitvar(damaged)", false},
        {"gethitvar(fall.damage)", false},
        {"gethitvar (damage)", false},
        {"mygethitvar(damage)", false},
        {"gethitvar(damage", false},
        {"gethitvar", false},
        {"damage", false},
        {"", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(expression::reads_hit_damage(row.text), row.reads);
    }
}

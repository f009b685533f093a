// The class of a move from its attr and animtype, of a life controller from
// the attack that names its state.
#include "move_class.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A controller of fixed values.
class Values final : public Controller {
public:
    using Map = std::map<std::string, std::string>;
    // The map is fixed at construction and looked up by exact letters, so a test must write its
    // key names in the case in which the code asks for them.
    explicit Values(Map values) : values_(std::move(values)) {}
    // The pointer leads into the map's own string and stays good while the object lives; a missing
    // key gives null, which is different from an empty value.
    const char *find(const char *key) override {
        auto v = values_.find(key);
        return v == values_.end() ? nullptr : v->second.c_str();
    }
    bool has_key(const char *key) override { return values_.count(key) != 0; }
    int position() const override { return 0; }
    int line() const override { return 0; }
    // The rewrites change nothing and return 0, since finding a class takes reading alone.
    int rewrite_text(const char *, const char *) override { return 0; }
    int rewrite_number(const char *, int) override { return 0; }
    int rewrite_pair(const char *, int, int) override { return 0; }

private:
    std::map<std::string, std::string> values_;
};

// The known flag must be set along with the number; a default StateOf, as in the last check of the
// file, names no state.
StateOf state(int number) {
    StateOf s;
    s.known = true;
    s.number = number;
    return s;
}

}  // namespace

// The codes are taken in the order written, not by rank: "c , sa , ha" is special because sa comes
// before ha. The animtype splits NA alone here: none, Light or an odd word gives light, med or
// medium gives medium, and Heavy, Back, up and DiagUp give hard.
TEST(MoveClass, FromTheFirstAttackCodeInOrderAndTheAnimtype) {
    struct Case {
        const char *attr;
        const char *animtype;
        MoveClass expected;
    };
    const std::vector<Case> cases = {
        {"S, HA", nullptr, MoveClass::hyper_},      {"A, HT", nullptr, MoveClass::hyper_},
        {"S, NT", nullptr, MoveClass::throw_},     {"S, ST", nullptr, MoveClass::throw_},
        {"S, SP", nullptr, MoveClass::projectile}, {"A, NP", nullptr, MoveClass::projectile},
        {"S, SA", nullptr, MoveClass::special},    {"c , sa , ha", nullptr, MoveClass::special},
        {"S, NA", nullptr, MoveClass::light},      {"S, NA", "Light", MoveClass::light},
        {"S, NA", "odd", MoveClass::light},        {"S, na", " med ", MoveClass::medium},
        {"S, NA", "MEDIUM", MoveClass::medium},    {"S, NA", "Heavy", MoveClass::hard},
        {"S, NA", "Back", MoveClass::hard},        {"S, NA", "up", MoveClass::hard},
        {"S, NA", "DiagUp", MoveClass::hard},      {"S, AA", nullptr, MoveClass::other},
        {"S", nullptr, MoveClass::other},          {nullptr, nullptr, MoveClass::other},
        {"S, ", nullptr, MoveClass::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr ? c.attr : "(none)") + " / " + (c.animtype ? c.animtype : "(none)"));
        EXPECT_EQ(class_of_attack(c.attr, c.animtype), c.expected);
    }
    EXPECT_STREQ(class_name(MoveClass::throw_), "throw");
    EXPECT_EQ(class_source("hitdef"), ClassSource::attack);
    EXPECT_EQ(class_source("TargetRedLifeAdd"), ClassSource::life);
    // ModifyHitDef and RedLifeAdd give no class source, although the scaling rules do treat them
    // as damage controllers.
    EXPECT_EQ(class_source("ModifyHitDef"), ClassSource::none);
    EXPECT_EQ(class_source("RedLifeAdd"), ClassSource::none);
}

// A life controller's state: named by an attack's p1stateno or p2stateno
// (the first such attack counts), else its own first HitDef with an attr,
// else other; a ReversalDef's states are other.
TEST(MoveClass, LifeControllersTakeTheClassOfTheAttackThatNamesTheirState) {
    StateClasses classes;
    Values grab(Values::Map{{"attr", "S, NT"}, {"p2stateno", " 810 "}, {"p1stateno", "820"}});
    // Names 810 a second time with a hyper attr. It is noted after the grab, so 810 must stay a
    // throw.
    Values later(Values::Map{{"attr", "S, HA"}, {"p2stateno", "810"}});
    Values reversal(Values::Map{{"p1stateno", "900"}});
    Values hit(Values::Map{{"attr", "A, SA"}});
    Values no_attr(Values::Map{{"damage", "10"}});
    classes.note(grab, "HitDef", state(800));
    classes.note(later, "HitDef", state(801));
    classes.note(reversal, "ReversalDef", state(802));
    // Noted before the other HitDef of state 1000, but without an attr it cannot settle the class;
    // the SA of the later one makes the state special.
    classes.note(no_attr, "HitDef", state(1000));
    classes.note(hit, "HitDef", state(1000));
    // A ModifyHitDef is passed over even with an attr, so state 1100 gains no class from it and
    // stays other.
    classes.note(grab, "ModifyHitDef", state(1100));
    EXPECT_EQ(classes.of_life(state(810), nullptr), MoveClass::throw_);
    EXPECT_EQ(classes.of_life(state(820), nullptr), MoveClass::throw_);
    EXPECT_EQ(classes.of_life(state(900), nullptr), MoveClass::other);
    EXPECT_EQ(classes.of_life(state(1000), nullptr), MoveClass::special);
    EXPECT_EQ(classes.of_life(state(1100), nullptr), MoveClass::other);
    EXPECT_EQ(classes.of_life(StateOf{}, nullptr), MoveClass::other);
}

/*
 * Sorts attack controllers and life values into move classes. An attack is classed directly from
 * its attr and animtype by class_of_attack. A life value has no attr of its own, so StateClasses
 * first gathers, through add, which move leads to each state or hits in it, and of_life then looks
 * the state up. class_of_value picks between the two ways by controller type, so the adds for a
 * character have to be done before its life values are asked for.
 */
#include "move_class.h"

#include "ascii.h"

#include <string>

namespace {

using ascii::equals_nocase;

// The first attack code of `attr`: behind its first comma, up to the next.
std::string_view first_code(std::string_view attr) {
    // For "S, NA, SP" the rest is " NA, SP" and the result "NA"; an attr without a comma gives an
    // empty code, which class_of_attack turns into other.
    const size_t comma = attr.find(',');
    if (comma == std::string_view::npos) return {};
    std::string_view rest = attr.substr(comma + 1);
    return ascii::trim(rest.substr(0, rest.find(',')));
}

MoveClass normal_of(std::string_view animtype) {
    const std::string_view a = ascii::trim(animtype);
    if (equals_nocase(a, "medium") || equals_nocase(a, "med")) return MoveClass::medium;
    for (const std::string_view hard : {"hard", "heavy", "back", "up", "diagup"})
        if (equals_nocase(a, hard)) return MoveClass::hard;
    return MoveClass::light;
}

// A state number: one decimal integer, its sign and white space around it
// allowed, within int.
bool read_state(const char *text, int &number) {
    const std::string_view t = ascii::trim(text);
    size_t i = t.size() > 0 && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // Empty text and a lone sign both end here, so t[0] can be read further down.
    if (i == t.size()) return false;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (!ascii::is_digit(t[i])) return false;
        value = value * 10 + (t[i] - '0');
        // Checking after each digit keeps value far from overflowing. The bound is one above the
        // largest int so that "-2147483648" passes; the check after the sign is applied then
        // refuses "2147483648".
        if (value > 2147483648LL) return false;
    }
    if (t[0] == '-') value = -value;
    if (value > 2147483647LL) return false;
    number = static_cast<int>(value);
    return true;
}

bool is_type(const char *type, std::string_view lower_word) { return type && ascii::is_nocase(type, lower_word); }

}  // namespace

const char *move_class_name(MoveClass c) {
    // Indexed by the enum's value, so the order must follow MoveClass.
    static const char *const kNames[kMoveClasses] = {"light", "medium",    "hard",      "special",
                                                     "hyper", "throw",     "projectile", "other"};
    return kNames[static_cast<int>(c)];
}

MoveClass class_of_attack(std::string_view attr, std::string_view animtype) {
    const std::string_view code = first_code(attr);
    if (code.empty()) return MoveClass::other;
    const char first = ascii::lower(code.front());
    const char last = ascii::lower(code.back());
    // The order decides codes that fit two rules: "HP" is hyper, not projectile, and "NT" a throw,
    // not a normal.
    if (first == 'h') return MoveClass::hyper;
    if (last == 't') return MoveClass::thrown;
    if (last == 'p') return MoveClass::projectile;
    if (first == 's') return MoveClass::special;
    if (first == 'n') return normal_of(animtype);
    return MoveClass::other;
}

void StateClasses::add(StateOf state, const char *type, const std::function<const char *(const char *)> &value) {
    const bool hitdef = is_type(type, "hitdef");
    const bool reversal = is_type(type, "reversaldef");
    if (!hitdef && !reversal && !is_type(type, "projectile")) return;
    // Each value text lasts until the next look-up.
    const char *attr_text = reversal ? nullptr : value("attr");
    const bool has_attr = attr_text != nullptr;
    // Copied because looking up animtype ends the life of attr_text.
    const std::string attr = has_attr ? attr_text : "";
    const char *animtype = has_attr ? value("animtype") : nullptr;
    const MoveClass c = has_attr ? class_of_attack(attr, animtype ? animtype : "") : MoveClass::other;
    for (const char *key : {"p1stateno", "p2stateno"}) {
        int number = 0;
        const char *text = value(key);
        // emplace leaves an entry that is already there, so the first controller to name a state
        // keeps it.
        if (text && read_state(text, number)) named_.emplace(number, c);
    }
    if (hitdef && has_attr && state.known) in_state_.emplace(state.number, c);
}

MoveClass StateClasses::of_life(StateOf state, Runner runner) const {
    if (runner == Runner::opponent) return MoveClass::thrown;
    if (!state.known) return MoveClass::other;
    // A state named by a move goes before a HitDef inside it, even when the naming class is other.
    if (const auto named = named_.find(state.number); named != named_.end()) return named->second;
    if (const auto in = in_state_.find(state.number); in != in_state_.end()) return in->second;
    return MoveClass::other;
}

MoveClass class_of_value(std::string_view type, std::string_view attr, std::string_view animtype, StateOf state,
                         Runner runner, const StateClasses *classes) {
    if (equals_nocase(type, "hitdef") || equals_nocase(type, "projectile") || equals_nocase(type, "modifyhitdef") ||
        equals_nocase(type, "modifyprojectile"))
        return class_of_attack(attr, animtype);
    const bool life = equals_nocase(type, "lifeadd") || equals_nocase(type, "targetlifeadd") ||
                      equals_nocase(type, "redlifeadd") || equals_nocase(type, "targetredlifeadd");
    if (life && classes) return classes->of_life(state, runner);
    // Without gathered classes, only the runner can tell a throw.
    if (life && runner == Runner::opponent) return MoveClass::thrown;
    return MoveClass::other;
}

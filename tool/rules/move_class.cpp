/*
 * Sorts attacks into classes by the text of their attr and animtype, and lends those classes to
 * the life controllers of the states involved. note() reads an attack into two maps keyed by state
 * number, and of_life() later looks a state up there. The attacks therefore have to be noted
 * before of_life() is asked. Both maps keep their first entry for a state, so the order of the
 * note() calls can change the answer.
 */
#include "move_class.h"

#include "ascii.h"

#include <cstdlib>
#include <string>

namespace {

// The plain integer `text`, if it is one.
bool plain_state(const char *text, int &number) {
    if (!text) return false;
    const std::string_view t = ascii::trim(text);
    if (t.empty()) return false;
    const std::string s(t);
    char *end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first byte it cannot use, so "200+1" and a lone sign leave end short of
    // the terminator and are refused, with number left untouched.
    if (*end != '\0' || n < -2147483647L || n > 2147483647L) return false;
    number = static_cast<int>(n);
    return true;
}

}  // namespace

const char *class_name(MoveClass move_class) {
    static const char *const kNames[kMoveClassCount] = {"hyper", "throw", "projectile", "special",
                                                        "light", "medium", "hard", "other"};
    return kNames[static_cast<size_t>(move_class)];
}

MoveClass class_of_attack(const char *attr, const char *animtype) {
    if (!attr) return MoveClass::other;
    std::string_view code(attr);
    const size_t comma = code.find(',');
    if (comma == std::string_view::npos) return MoveClass::other;
    code.remove_prefix(comma + 1);
    // "S, NA, SA" leaves "NA" here; without a second comma find gives npos and substr takes the
    // rest.
    code = ascii::trim(code.substr(0, code.find(',')));
    if (code.empty()) return MoveClass::other;
    const char first = ascii::lower(code.front());
    const char last = ascii::lower(code.back());
    // The order decides codes that fit two tests: "HT" is hyper and not throw, "SP" projectile and
    // not special.
    if (first == 'h') return MoveClass::hyper_;
    if (last == 't') return MoveClass::throw_;
    if (last == 'p') return MoveClass::projectile;
    if (first == 's') return MoveClass::special;
    if (first != 'n') return MoveClass::other;
    const std::string_view anim = animtype ? ascii::trim(animtype) : std::string_view();
    for (const char *hard : {"hard", "heavy", "back", "up", "diagup"})
        if (ascii::equals_nocase(anim, hard)) return MoveClass::hard;
    if (ascii::equals_nocase(anim, "medium") || ascii::equals_nocase(anim, "med")) return MoveClass::medium;
    return MoveClass::light;
}

ClassSource class_source(std::string_view type) {
    for (const char *attack : {"hitdef", "projectile"})
        if (ascii::equals_nocase(type, attack)) return ClassSource::attack;
    for (const char *life : {"lifeadd", "targetlifeadd", "targetredlifeadd"})
        if (ascii::equals_nocase(type, life)) return ClassSource::life;
    return ClassSource::none;
}

void StateClasses::note(Controller &controller, const char *type, StateOf state) {
    const bool reversal = ascii::equals_nocase(type, "reversaldef");
    if (!reversal && class_source(type) != ClassSource::attack) return;
    // A ReversalDef keeps this value, and still occupies the states it names: a later attack
    // naming one of them does not change its class.
    MoveClass move_class = MoveClass::other;
    bool has_attr = false;
    if (!reversal) {
        const char *attr = controller.find("attr");
        has_attr = attr != nullptr;
        // Copied because the find() for animtype may invalidate the attr text found before it.
        const std::string attr_text = attr ? attr : "";
        move_class = class_of_attack(attr ? attr_text.c_str() : nullptr, controller.find("animtype"));
    }
    for (const char *key : {"p1stateno", "p2stateno"}) {
        int number = 0;
        if (plain_state(controller.find(key), number)) sent_to_.emplace(number, move_class);
    }
    if (has_attr && state.known && ascii::equals_nocase(type, "hitdef")) first_hit_.emplace(state.number, move_class);
}

MoveClass StateClasses::of_life(StateOf state, const StateGraph *graph) const {
    if (graph && graph->runner_of(state) == Runner::opponent) return MoveClass::throw_;
    if (!state.known) return MoveClass::other;
    auto sent = sent_to_.find(state.number);
    if (sent != sent_to_.end()) return sent->second;
    auto hit = first_hit_.find(state.number);
    return hit != first_hit_.end() ? hit->second : MoveClass::other;
}

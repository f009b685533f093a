// Each character's factors from a balance file, and their texts.
#include "balance_factors.h"

#include "auto_factors.h"
#include "numbers.h"

#include <algorithm>
#include <cstdio>

namespace balance_run {

// Works out, for one character, the factor of each move class from the nested levels of a balance
// file, and turns such a set into text and back. Precedence comes from the order of writing: the
// broad levels are stored first and narrower ones overwrite them. Which factors are automatic is
// found by the same overlay, run on a copy whose numbers are replaced by flags. The positions in
// this list are the indexes held in NamedFactor::name, so its order must agree with the cases of
// classes_named and with the 4 tested in apply_classes.
const std::vector<std::string> kClassNames = {"hyper", "throw", "projectile", "special",
                                              "normal", "light", "medium", "hard"};

std::vector<MoveClass> classes_named(size_t name) {
    switch (name) {
    case 0: return {MoveClass::hyper};
    case 1: return {MoveClass::thrown};
    case 2: return {MoveClass::projectile};
    case 3: return {MoveClass::special};
    case 4: return {MoveClass::light, MoveClass::medium, MoveClass::hard};
    case 5: return {MoveClass::light};
    case 6: return {MoveClass::medium};
    default: return {MoveClass::hard};
    }
}

namespace {

bool is_exact_figure(const char *text) {
    auto_factors::Exact value;
    return auto_factors::read_exact(text, &value);
}

// Sets the classes of `factors` from `named`: "normal" first, so that a
// light, medium or hard given beside it wins, in either order.
void apply_classes(const std::vector<NamedFactor> &named, ClassFactors &factors) {
    // Pass 0 takes the entries named 4 and pass 1 the rest, so light=0.8 with normal=0.5 gives
    // light 0.8, medium 0.5 and hard 0.5. Within a pass a later duplicate wins.
    for (int pass = 0; pass < 2; ++pass)
        for (const NamedFactor &n : named)
            if ((n.name == 4) == (pass == 0))
                for (MoveClass c : classes_named(n.name)) factors.of[static_cast<int>(c)] = n.factor;
}

// A factor's text that reads back as the same float.
std::string exact_text(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    return text;
}

}  // namespace

BalanceRules balance_rules() { return BalanceRules{read_factor, kClassNames, is_exact_figure}; }

ClassFactors factors_of(const Balance &balance, size_t entry) {
    ClassFactors f;
    // Fills the classes that no name reaches too, such as MoveClass::other, which therefore stays
    // equal to plain.
    for (float &c : f.of) c = balance.factor;
    f.plain = balance.factor;
    apply_classes(balance.classes, f);
    for (const BalanceCharacter &c : balance.characters) {
        if (c.entry != entry) continue;
        if (c.has_factor) {
            // Wipes the roster-wide classes as well: with hyper=0.5 for the roster and 0.8 for the
            // character, hyper becomes 0.8 unless the character names it.
            for (float &of : f.of) of = c.factor;
            f.plain = c.factor;
        }
        apply_classes(c.classes, f);
    }
    return f;
}

ClassFactors automatic_of(const Balance &balance, size_t entry) {
    Balance flags = balance;
    flags.factor = balance.factor_auto ? 0.0f : 1.0f;
    for (NamedFactor &n : flags.classes) n.factor = n.automatic ? 0.0f : 1.0f;
    for (BalanceCharacter &c : flags.characters) {
        // Also set where the character gave no factor; factors_of ignores it then, since
        // has_factor is unchanged.
        c.factor = c.factor_auto ? 0.0f : 1.0f;
        for (NamedFactor &n : c.classes) n.factor = n.automatic ? 0.0f : 1.0f;
    }
    return factors_of(flags, entry);
}

bool has_auto(const Balance &balance) {
    if (balance.factor_auto) return true;
    for (const NamedFactor &n : balance.classes)
        if (n.automatic) return true;
    for (const BalanceCharacter &c : balance.characters) {
        if (c.factor_auto) return true;
        for (const NamedFactor &n : c.classes)
            if (n.automatic) return true;
    }
    return false;
}

std::string factors_text(const ClassFactors &f, bool exact) {
    const auto text_of = [exact](float v) { return exact ? exact_text(v) : number_text(v); };
    std::string text = text_of(f.plain);
    for (int c = 0; c < kMoveClasses; ++c)
        if (f.of[c] != f.plain && static_cast<MoveClass>(c) != MoveClass::other)
            text += std::string(" ") + move_class_name(static_cast<MoveClass>(c)) + "=" + text_of(f.of[c]);
    return text;
}

bool read_factors_text(const std::string &text, ClassFactors &f) {
    size_t at = 0;
    bool first = true;
    // The <= lets an empty text through once, as an empty figure for read_factor to judge.
    while (at <= text.size()) {
        // For "0.8 hyper=0.5" the parts end at 3 and 13; at then becomes 14, past the size, and
        // the loop stops.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string part = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = part.find('=');
        float value = 0;
        if (!read_factor((eq == std::string::npos ? part : part.substr(eq + 1)).c_str(), value)) return false;
        if (first) {
            for (float &c : f.of) c = value;
            f.plain = value;
            first = false;
            continue;
        }
        bool known = false;
        for (int c = 0; c < kMoveClasses; ++c) {
            // Without '=' the whole part is compared as a name, so "0.8 0.5" is refused.
            if (part.substr(0, eq) != move_class_name(static_cast<MoveClass>(c))) continue;
            f.of[c] = value;
            known = true;
        }
        if (!known) return false;
    }
    return !first;
}

}  // namespace balance_run

// Factors a balance file leaves to the tool (`auto`): each character's factor
// per move class, chosen from its hits against a target (a figure of the
// balance file, or the roster's median), all of it computed exactly.
#ifndef HITSCALE_AUTO_FACTORS_H
#define HITSCALE_AUTO_FACTORS_H

#include "page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auto_factors {

// The move classes of a balance, in the order they are shown. A hit is of
// light, medium, hard (the normals), special, hyper, throw, projectile or
// other; `normal` is the normals taken as one.
enum class Class { normal, light, medium, hard, special, hyper, throw_, projectile, other };
constexpr std::size_t class_count = 9;

// The class's name as a balance file writes it ("normal", "throw").
const char *class_name(Class c);

// The class named `name` exactly (lower case, as class_name gives it), or
// nothing.
std::optional<Class> class_named(std::string_view name);

// A number held exactly as num / den, den above 0. Values taken apart here
// stay within 2^60 in magnitude, so every sum and product of two fits.
struct Exact {
    int64_t num = 0;
    int64_t den = 1;
};

// -1, 0 or 1 as a is below, equal to or above b.
int compare(Exact a, Exact b);

// Reads a decimal number as a balance file writes it: white space, an
// optional sign, digits with an optional point and more digits (at least one
// digit in all), an optional exponent (e or E, optional sign, digits), white
// space. True and *value set when it is one whose exact value is a fraction
// of at most 18 digits above and below; false (*value untouched) otherwise.
bool read_exact(std::string_view text, Exact *value);

// A hit's number in hundredths of a life point, as the opponent loses it:
// a HitDef's, Projectile's or ReversalDef's hit part × attack (100 when not
// known); a LifeAdd's or TargetLifeAdd's magnitude × 100. Held within
// ±2^60.
int64_t hit_hundredths(int hit, int attack);
int64_t life_hundredths(int magnitude);

// One hit of a character: its class (never `normal`: a normal is light,
// medium or hard) and, when its text is a plain number, its hundredths.
struct Hit {
    Class cls = Class::other;
    bool numbered = false;
    int64_t hundredths = 0;
};

// The class of the balance page's class `c`.
Class class_of(MoveClass c);

// The hits the balance page counted for one of its rows (`part`), in class
// order: per class its hits with a number (the page's 800ths as
// hundredths, held within ±2^60), then those without.
std::vector<Hit> hits_of(const Page::Part &part);

// One character of the roster, as the run reads its originals.
struct Character {
    std::vector<Hit> hits;
    // Per class of a hit, whether the factor of the character's hits of
    // that class is `auto`; `other` stands for the character's own factor
    // (its `other` hits and the controllers with no class).
    std::array<bool, class_count> automatic{};
};

// What the balance file asks of `auto`.
struct Settings {
    std::array<std::optional<Exact>, class_count> target;  // target.CLASS; `other` never has one
    Exact min{1, 4};  // auto.min
    Exact max{2, 1};  // auto.max
};

// How a factor was chosen.
enum class Basis {
    own_class,       // the class's median against its target
    all_hits,        // the character's median of all its hits but `other` against the roster's
    few_hits,        // fewer than 3 hits with a number in all: factor 1
    zero_reference,  // a reference of 0: factor 1
};

enum class Held { no, at_min, at_max };

// The factor chosen for one class of a character.
struct Choice {
    Class cls = Class::other;  // normal for the normals of a character they are not split for
    int hits = 0;              // its hits with a number
    Basis basis = Basis::few_hits;
    bool all_hits = false;     // the reference and target are the all-hits ones
    Exact reference;           // its median (all_hits: of all its hits but other); not for few_hits
    Exact target;              // not for few_hits
    Held held = Held::no;
    std::string factor;        // two decimals ("0.85", "1.00"), or a limit as written with at least two
};

// The factors chosen for one character.
struct Chosen {
    bool split = false;  // its normals are light, medium and hard (at least 3 numbered hits of each)
    // Each class in which it has a hit and whose factor is `auto` (for
    // `normal`: the factor of one of its normals), in class order.
    std::vector<Choice> choices;
    Choice all_hits;  // its all-hits factor (cls other): for `other`, the controllers with no class,
                      // and every class with too few hits or no roster median

    // The factor chosen for the character's hits of class `hit_class`
    // (light, medium and hard of a character not split: its normal's), and
    // for a class it has no hits in, its all-hits factor.
    const std::string &factor_of(Class hit_class) const;
};

// Chooses the factors of every character of a roster (in run order; the
// result has one entry per character, in the same order). The roster's
// medians are taken over every character given, whatever its factors.
std::vector<Chosen> choose(const std::vector<Character> &roster, const Settings &settings);

// The factors chosen for the characters of a run.
struct RosterChoice {
    std::vector<std::string> keys;        // each character's .def as the run shows it, in run order
    std::vector<Character> characters;    // its hits and flags
    std::vector<Chosen> chosen;           // what was chosen for it

    // The choice for the character `key`; nullptr for none.
    const Chosen *of(std::string_view key) const;
};

// Chooses for the characters of `parts` (the balance page's rows of a run,
// as the survey counts them; the row of state files given directly is left
// out), each with the flags `automatic(key)` gives for its .def as shown.
RosterChoice choose_for(const std::vector<Page::Part> &parts,
                        const std::function<std::array<bool, class_count>(const std::string &key)> &automatic,
                        const Settings &settings);

// The lines the run prints before its report: choice_line of each
// character, in run order.
std::string choice_lines(const RosterChoice &roster);

// Numbers as the printed line shows them: rounded half away from zero to one
// decimal ("47.0"); a whole number as an integer, else so ("40", "42.5").
std::string one_decimal(Exact value);
std::string target_text(Exact value);

// The line a run prints before its report for a character with `auto`
// factors ("  chars/kfm/kfm.def: normal 0.85 (median 47.0, target 40), ..."),
// ending in "\n"; "" when it has no choice to show.
std::string choice_line(std::string_view name, const Chosen &chosen);

}  // namespace auto_factors

#endif

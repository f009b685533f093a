/*
 * Chooses damage factors that bring the median hit of each character, class by class, towards the
 * roster's median or a target from the settings. choose_for turns the page's parts into characters
 * with hits; choose sorts the hits by class, takes the medians of the whole roster, and only then
 * picks each character's factors, since every choice depends on them. A class with too few hits
 * falls back on one factor made from all the character's hits. Figures are exact fractions until a
 * factor is written as text, so no floating-point rounding enters. The text functions at the end
 * tell the choices, and read_exact reads decimal text into a fraction.
 */
#include "auto_factors.h"

#include "ascii.h"

#include <algorithm>
#include <climits>

namespace auto_factors {
namespace {

// Sums and products of two numbers of 2^60 and ratios of them need more than
// 64 bits; GCC and Clang (MinGW included) have a 128-bit integer.
__extension__ typedef __int128 Wide;

// The product of two ints can reach 2^62, so hits are held to this bound on both sides of zero,
// which leaves room for the cross products below.
constexpr int64_t kHeld = int64_t{1} << 60;

// Indexed by Class, so the order must follow the enumeration; class_named relies on it too when it
// turns a place back into a Class.
constexpr const char *kNames[class_count] = {"normal", "light",  "medium",     "hard", "special",
                                             "hyper",  "throw",  "projectile", "other"};

std::size_t at(Class c) { return static_cast<std::size_t>(c); }

// Euclid's algorithm on magnitudes, as the remainder of a negative number is negative or 0. gcd(0,
// 100) is 100, so reduced() turns 0/100 into 0/1.
Wide gcd(Wide a, Wide b) {
    if (a < 0) a = -a;
    while (b != 0) {
        const Wide r = a % b;
        a = b;
        b = r < 0 ? -r : r;
    }
    return a;
}

// num / den in lowest terms; den must not be 0, and the reduced terms must
// fit 64 bits (they do for every value this file makes).
Exact reduced(Wide num, Wide den) {
    // The sign belongs to the numerator. compare() and floor_div() need a denominator above 0.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const Wide g = gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    return Exact{static_cast<int64_t>(num), static_cast<int64_t>(den)};
}

// floor(a / b) for b above 0.
Wide floor_div(Wide a, Wide b) {
    // Division truncates towards zero: -7 / 2 gives -3 with remainder -1, and the correction makes
    // it -4.
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool less(Exact a, Exact b) { return compare(a, b) < 0; }

// The median of numbers (of an even count, the mean of the two middle
// ones); `values` is sorted in place and must not be empty.
Exact median(std::vector<Exact> &values) {
    std::sort(values.begin(), values.end(), less);
    const std::size_t n = values.size();
    // Of 5 values this is index 2, the middle one; of 4 it is index 1, and b below is index 2.
    const Exact a = values[(n - 1) / 2];
    if (n % 2 == 1) return a;
    const Exact b = values[n / 2];
    // The sum over a common denominator, halved: 3/2 and 5/2 give 16/8, which is 2.
    return reduced(Wide{a.num} * b.den + Wide{b.num} * a.den, Wide{2} * a.den * b.den);
}

// `value` must not be negative. The loop runs at least once, so that 0 gives "0" and not an empty
// text.
std::string digits(Wide value) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

// `units` / 10^decimals as decimal text, a minus in front when below 0.
std::string fixed(Wide units, int decimals) {
    const bool negative = units < 0;
    if (negative) units = -units;
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string text = (negative ? "-" : "") + digits(units / scale);
    if (decimals > 0) {
        std::string fraction = digits(units % scale);
        // The remainder has lost its leading zeros, so they are put back: 105 with 2 decimals has
        // remainder 5 and reads "1.05".
        text += '.' + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

// A limit's value as decimal text with at least two decimals ("0.25",
// "2.00", "0.333"); a value with no finite decimal form is rounded half up
// at 18 decimals.
std::string limit_text(Exact value) {
    Wide scale = 100;
    int decimals = 2;
    // Looks for the fewest decimals that show the value exactly: 1/8 leaves a remainder at 100 but
    // none at 1000, so it reads "0.125". The stop at 18 keeps the products within 128 bits for
    // numerators up to 10^18, the most read_exact lets through.
    while (decimals < 18 && (Wide{value.num} * scale) % value.den != 0) {
        scale *= 10;
        ++decimals;
    }
    return fixed(floor_div(Wide{value.num} * scale * 2 + value.den, Wide{2} * value.den), decimals);
}

// The hits of one character, by class, as the choice reads them.
struct Sorted {
    std::array<std::vector<Exact>, class_count> values;  // numbered hits; normal: all the normals
    std::array<int, class_count> hits{};                 // hits with a number or not, normal: all the normals
    std::vector<Exact> all;                              // numbered hits but other
};

bool is_normal(Class c) { return c == Class::normal || c == Class::light || c == Class::medium || c == Class::hard; }

Sorted sort_hits(const Character &character) {
    Sorted sorted;
    for (const Hit &hit : character.hits) {
        // A light, medium or hard hit is entered twice, under its own class and under normal. A
        // hit already classed normal must not be, or it would weigh double in the median.
        const bool normal = hit.cls != Class::normal && is_normal(hit.cls);
        ++sorted.hits[at(hit.cls)];
        if (normal) ++sorted.hits[at(Class::normal)];
        // A hit without a number still counts in `hits`, so a class made of such hits alone gets a
        // choice, by way of the fallback in choose_one.
        if (!hit.numbered) continue;
        const Exact value = reduced(hit.hundredths, 100);
        sorted.values[at(hit.cls)].push_back(value);
        if (normal) sorted.values[at(Class::normal)].push_back(value);
        if (hit.cls != Class::other) sorted.all.push_back(value);
    }
    return sorted;
}

// The roster's medians: per class, and of all hits but other (the median of
// the medians of the characters with at least 3 numbered hits there).
struct RosterMedians {
    std::array<std::optional<Exact>, class_count> of_class;
    std::optional<Exact> all;
};

// Each character gives one median per class, so one with 200 hits weighs no more than one with 3.
// The roster is not const because median() sorts the lists in place.
RosterMedians roster_medians(std::vector<Sorted> &roster) {
    RosterMedians medians;
    for (std::size_t c = 0; c < class_count; ++c) {
        std::vector<Exact> of;
        for (Sorted &sorted : roster)
            if (sorted.values[c].size() >= 3) of.push_back(median(sorted.values[c]));
        if (!of.empty()) medians.of_class[c] = median(of);
    }
    std::vector<Exact> of;
    for (Sorted &sorted : roster)
        if (sorted.all.size() >= 3) of.push_back(median(sorted.all));
    if (!of.empty()) medians.all = median(of);
    return medians;
}

// target / reference (reference not 0), rounded half up to hundredths, then
// held within the limits.
void set_ratio(Choice &choice, const Settings &settings) {
    // Dividing two fractions by cross multiplication. A target of 70 against a reference of 90
    // gives floor((200 * 70 + 90) / 180) = 78, the factor "0.78".
    Wide num = Wide{choice.target.num} * choice.reference.den;
    Wide den = Wide{choice.target.den} * choice.reference.num;
    // A negative reference makes den negative; floor_div needs it above 0.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // 100 * num / den + 1/2, floored.
    const Wide hundredths = floor_div(200 * num + den, 2 * den);
    // For an integer h, h < 100 * min when h < ceil(100 * min), h > 100 * max when h > floor(100 * max).
    const Wide lowest = -floor_div(-100 * Wide{settings.min.num}, settings.min.den);
    // The lower limit is rounded up to whole hundredths and the upper one down. With a minimum of
    // 0.255 `lowest` is 26, so 25 is held and 26 stands.
    const Wide highest = floor_div(100 * Wide{settings.max.num}, settings.max.den);
    if (hundredths < lowest) {
        choice.held = Held::at_min;
        // The limit's own text, not the hundredths: a minimum of 0.255 is written with all three
        // decimals.
        choice.factor = limit_text(settings.min);
    } else if (hundredths > highest) {
        choice.held = Held::at_max;
        choice.factor = limit_text(settings.max);
    } else {
        choice.factor = fixed(hundredths, 2);
    }
}

// The factor of a reference against a target: 1 for a reference of 0.
void set_factor(Choice &choice, const Settings &settings) {
    // Keeps set_ratio from dividing by 0. The basis the caller chose is overwritten here, so
    // callers must set theirs before the call.
    if (choice.reference.num == 0) {
        choice.basis = Basis::zero_reference;
        choice.factor = "1.00";
        return;
    }
    set_ratio(choice, settings);
}

// Makes the choice that stands in for classes too thin to judge. Hits of class other take no part,
// as sort_hits keeps them out of `all`. With fewer than 3 numbered hits the factor stays 1.00.
Choice all_hits_choice(const Sorted &sorted, const RosterMedians &roster, const Settings &settings) {
    Choice choice;
    choice.cls = Class::other;
    choice.hits = static_cast<int>(sorted.all.size());
    choice.all_hits = true;
    choice.factor = "1.00";
    // A character with 3 such hits stands on the roster's median itself.
    if (sorted.all.size() < 3 || !roster.all) return choice;
    // A copy, because median() sorts its argument and `sorted` is const here.
    std::vector<Exact> all = sorted.all;
    choice.basis = Basis::all_hits;
    choice.reference = median(all);
    choice.target = *roster.all;
    set_factor(choice, settings);
    return choice;
}

// Whether one of the character's hits counted in class `c` has its factor
// `auto` (for normal: one of its normals).
bool is_automatic(const Character &character, Class c) {
    if (c != Class::normal) return character.automatic[at(c)];
    // The flag counts only for a class that has a hit: with `auto` on hard alone, the normals are
    // automatic only when one of the hits is hard.
    for (const Hit &hit : character.hits)
        if (is_normal(hit.cls) && character.automatic[at(hit.cls)]) return true;
    return false;
}

Chosen choose_one(const Character &character, Sorted &sorted, const RosterMedians &roster,
                  const Settings &settings) {
    Chosen chosen;
    // The three strengths are judged apart only when each has 3 numbered hits. With 5 light, 4
    // medium and 2 hard they are judged together as normal, on 11 values or more.
    chosen.split = sorted.values[at(Class::light)].size() >= 3 && sorted.values[at(Class::medium)].size() >= 3 &&
                   sorted.values[at(Class::hard)].size() >= 3;
    chosen.all_hits = all_hits_choice(sorted, roster, settings);
    for (std::size_t c = 0; c < class_count; ++c) {
        const Class cls = static_cast<Class>(c);
        // Either normal or the three strengths are chosen for, not both, so a hit cannot meet two
        // factors. factor_of follows the same split.
        if (cls == Class::normal ? chosen.split
                                 : (cls == Class::light || cls == Class::medium || cls == Class::hard) && !chosen.split)
            continue;
        if (sorted.hits[c] == 0 || !is_automatic(character, cls)) continue;
        Choice choice;
        // A class stands on its own median only with 3 numbered hits of its own and a roster
        // median to compare with. Class other never does.
        const bool own = cls != Class::other && sorted.values[c].size() >= 3 && roster.of_class[c] &&
                         chosen.all_hits.basis != Basis::few_hits;
        if (own) {
            choice.basis = Basis::own_class;
            choice.reference = median(sorted.values[c]);
            // A target from the settings goes before the roster's median.
            choice.target = settings.target[c] ? *settings.target[c] : *roster.of_class[c];
            set_factor(choice, settings);
        } else {
            // Takes over the factor, basis, medians and the all_hits mark, by which choice_text
            // tells the fallback; only the class and its own count are replaced below.
            choice = chosen.all_hits;
        }
        choice.cls = cls;
        choice.hits = static_cast<int>(sorted.values[c].size());
        chosen.choices.push_back(choice);
    }
    return chosen;
}

// Gives, for example, "light 0.78 (median 90.0, target 70)", with "all hits: " before the median
// for a fallback and a remark when the factor was kept or held.
std::string choice_text(const Choice &choice) {
    std::string text = std::string(class_name(choice.cls)) + ' ' + choice.factor + " (";
    // Too few hits mean that no reference or target was set, so neither may be shown.
    if (choice.basis == Basis::few_hits) return text + "fewer than 3 hits in all)";
    if (choice.all_hits) text += "all hits: ";
    text += "median " + one_decimal(choice.reference) + ", target " + target_text(choice.target);
    if (choice.basis == Basis::zero_reference) text += ", kept: a median of 0";
    if (choice.held == Held::at_min) text += ", held at auto.min";
    if (choice.held == Held::at_max) text += ", held at auto.max";
    return text + ')';
}

}  // namespace

const char *class_name(Class c) { return kNames[at(c)]; }

std::optional<Class> class_named(std::string_view name) {
    for (std::size_t c = 0; c < class_count; ++c)
        if (name == kNames[c]) return static_cast<Class>(c);
    return std::nullopt;
}

int compare(Exact a, Exact b) {
    // Cross multiplication keeps the order only because both denominators are above 0.
    const Wide left = Wide{a.num} * b.den;
    const Wide right = Wide{b.num} * a.den;
    return left < right ? -1 : left > right ? 1 : 0;
}

// Reads a whole text such as " -1.25e1 " as a fraction: the digits give 125, two of them behind
// the point, and with the exponent 1 the shift is -1, so 125/10 becomes 25/2 before the sign. On
// false `*value` is left as it was.
bool read_exact(std::string_view text, Exact *value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && ascii::is_space(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    Wide num = 0;
    int significant = 0;  // digits kept in num, leading zeros not counted
    int point = 0;        // digits behind the point
    int count = 0;
    bool dot = false;
    // A second point ends the loop and is then refused as text left over.
    for (; i < n && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !dot)); ++i) {
        if (text[i] == '.') {
            dot = true;
            continue;
        }
        ++count;
        if (dot) ++point;
        // Leading zeros use up none of the 18 digits, but those behind the point were counted
        // above: "0.05" gives 5 with two places.
        if (num == 0 && text[i] == '0') continue;
        if (++significant > 18) return false;
        num = num * 10 + (text[i] - '0');
    }
    // Refuses a sign or a point without digits.
    if (count == 0) return false;
    int exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
        const std::size_t first = i;
        // The bound is checked at each digit, so a long exponent cannot overflow the int.
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            if ((exponent = exponent * 10 + (text[i] - '0')) > 1000) return false;
        if (i == first) return false;
        if (minus) exponent = -exponent;
    }
    while (i < n && ascii::is_space(text[i])) ++i;
    if (i != n) return false;
    Wide den = 1;
    for (int shift = exponent - point; shift != 0; shift += shift < 0 ? 1 : -1) {
        // Zero stays 0/1 whatever its exponent.
        if (num == 0) break;
        if (shift > 0) num *= 10;
        else den *= 10;
        // Checked at each step, before the powers of ten could outgrow 128 bits. One factor of ten
        // above 10^18 is let through because reducing may take it away: "10e-19" becomes 1/10^18.
        if (num > Wide{1000000000000000000} * 10 || den > Wide{1000000000000000000} * 10) return false;
    }
    const Exact exact = reduced(negative ? -num : num, den);
    if (exact.num > 1000000000000000000 || exact.num < -1000000000000000000 || exact.den > 1000000000000000000)
        return false;
    *value = exact;
    return true;
}

int64_t hit_hundredths(int hit, int attack) {
    // Widened before the multiplication. The attack is a percentage, so a hit of 70 at attack 110
    // gives 7700 hundredths, 77 points.
    const int64_t product = int64_t{hit} * attack;
    return std::clamp(product, -kHeld, kHeld);
}

int64_t life_hundredths(int magnitude) {
    // Widened first, so that even the lowest int can have its sign dropped.
    const int64_t value = int64_t{magnitude} * 100;
    return value < 0 ? -value : value;
}

const std::string &Chosen::factor_of(Class hit_class) const {
    // Without the split all normals share one choice. With it, a hit classed plain normal finds no
    // choice of its own and gets the factor of all hits, as does any class that choose_one
    // skipped. The reference returned points into this object.
    const Class looked = is_normal(hit_class) && !split ? Class::normal : hit_class;
    for (const Choice &choice : choices)
        if (choice.cls == looked) return choice.factor;
    return all_hits.factor;
}

Class class_of(MoveClass c) {
    switch (c) {
    case MoveClass::light: return Class::light;
    case MoveClass::medium: return Class::medium;
    case MoveClass::hard: return Class::hard;
    case MoveClass::special: return Class::special;
    case MoveClass::hyper: return Class::hyper;
    case MoveClass::thrown: return Class::throw_;
    case MoveClass::projectile: return Class::projectile;
    case MoveClass::other: break;
    }
    return Class::other;
}

std::vector<Hit> hits_of(const Page::Part &part) {
    std::vector<Hit> hits;
    for (int c = 0; c < kMoveClasses; ++c) {
        const Page::ClassFigures &figures = part.classes[static_cast<std::size_t>(c)];
        const Class cls = class_of(static_cast<MoveClass>(c));
        // The page holds 800ths of a point, so dividing by 8 gives hundredths: 56000 becomes 7000,
        // which is 70 points.
        for (const Page::Exact value : figures.before)
            hits.push_back(Hit{cls, true, std::clamp<int64_t>(value / 8, -kHeld, kHeld)});
        // `hits` counts expressions too, so what exceeds the list of numbers has none: 5 hits with
        // 3 numbers add 2 unnumbered ones.
        for (std::size_t i = figures.before.size(); i < static_cast<std::size_t>(figures.hits); ++i)
            hits.push_back(Hit{cls, false, 0});
    }
    return hits;
}

std::vector<Chosen> choose(const std::vector<Character> &roster, const Settings &settings) {
    std::vector<Sorted> sorted;
    sorted.reserve(roster.size());
    for (const Character &character : roster) sorted.push_back(sort_hits(character));
    // Needs every character sorted first. The results keep the roster's order, on which choose_for
    // relies to match them with its keys.
    const RosterMedians medians = roster_medians(sorted);
    std::vector<Chosen> chosen;
    chosen.reserve(roster.size());
    for (std::size_t i = 0; i < roster.size(); ++i) chosen.push_back(choose_one(roster[i], sorted[i], medians, settings));
    return chosen;
}

// The pointer is into `chosen` and lasts only as long as that vector is unchanged; null when no
// character has this key.
const Chosen *RosterChoice::of(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &chosen[i];
    return nullptr;
}

RosterChoice choose_for(const std::vector<Page::Part> &parts,
                        const std::function<std::array<bool, class_count>(const std::string &key)> &automatic,
                        const Settings &settings) {
    RosterChoice roster;
    for (const Page::Part &part : parts) {
        // State files given directly get no choice and do not move the roster's medians.
        if (!part.is_character) continue;
        Character character;
        character.hits = hits_of(part);
        character.automatic = automatic(part.key);
        roster.keys.push_back(part.key);
        roster.characters.push_back(std::move(character));
    }
    roster.chosen = choose(roster.characters, settings);
    return roster;
}

std::string choice_lines(const RosterChoice &roster) {
    std::string lines;
    for (std::size_t i = 0; i < roster.keys.size(); ++i) lines += choice_line(roster.keys[i], roster.chosen[i]);
    return lines;
}

std::string one_decimal(Exact value) {
    const Wide magnitude = value.num < 0 ? -Wide{value.num} : Wide{value.num};
    // Rounds the magnitude and then restores the sign, so halves go away from zero: -1/4 gives 3
    // tenths and reads "-0.3".
    const Wide tenths = floor_div(20 * magnitude + value.den, Wide{2} * value.den);
    return fixed(value.num < 0 ? -tenths : tenths, 1);
}

std::string target_text(Exact value) {
    // In lowest terms a denominator of 1 means a whole number: 70 reads "70", while 141/2 reads
    // "70.5".
    return value.den == 1 ? fixed(value.num, 0) : one_decimal(value);
}

std::string choice_line(std::string_view name, const Chosen &chosen) {
    // A character without choices gets no line at all, not a bare name.
    if (chosen.choices.empty()) return "";
    std::string line = "  " + std::string(name) + ": ";
    for (std::size_t i = 0; i < chosen.choices.size(); ++i) {
        if (i > 0) line += ", ";
        line += choice_text(chosen.choices[i]);
    }
    return line + '\n';
}

}  // namespace auto_factors

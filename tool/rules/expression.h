// Values that are not plain numbers: splitting a value text into its parts
// and scaling each part, a plain number by the rounding rule of numbers.h,
// anything else by wrapping it as "floor((P)*F + 0.5)". Nothing here prints.
#ifndef HITSCALE_EXPRESSION_H
#define HITSCALE_EXPRESSION_H

#include "ascii.h"
#include "numbers.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace expression {

// The bytes [begin, end) of a value text.
struct Span {
    size_t begin;
    size_t end;
};

// Splits `text` at its separator commas: the commas outside every bracket
// ('(' and '[' open, ')' and ']' close, so "(1,3]" balances), outside
// "...", and not right behind a redirection keyword (parent, root, partner,
// helper, target, enemy, enemynear, playerid, playerindex, helperindex,
// stateowner: a whole word in any case, alone or with a bracketed argument,
// white space allowed in between). Returns true and fills `parts` with the
// spans between the separators, white space included, so that the spans
// joined with "," give `text`. Returns false, with `parts` empty, when a
// closer has no opener, an opener stays open or a quote is not closed.
bool split(std::string_view text, std::vector<Span> &parts);

// `text` without the white space (ascii::is_space) around it.
using ascii::trim;

// The parts of a value that may have at most `max_parts` parts, each
// trimmed and pointing into `text`. Empty when the value is not one
// hitscale can scale: it does not split, or a part is empty (an empty
// value included), or it has more than max_parts parts.
std::vector<std::string_view> parts_of(std::string_view text, size_t max_parts);

// The factor's text as a wrapper writes it (numbers.h).
using ::number_text;

// An expression part P scaled by `factor` (finite): when P is exactly
// "floor((X)*G + 0.5)" with X not empty, its brackets and quotes balanced,
// and G a number as number_text writes it (digits, optionally '.' and
// digits, a negative one in brackets), the result is "floor((X)*H + 0.5)"
// with H the single-precision product of G and the factor, where that is
// finite, and X itself, as it stands, where H is exactly 1; anything else
// gives "floor((P)*F + 0.5)", F the factor.
std::string wrap(std::string_view part, float factor);

// True when `text` cannot give a value below 0: it is made only of unsigned
// numbers (digits, optionally '.' and digits, or '.' and digits), the words
// "life" and "lifemax" (any case, each optionally behind a redirection as
// split() knows them, with an optional bracketed argument and its comma),
// '+', '*', '/', round brackets and white space, and holds at least one
// number, "life" or "lifemax".
bool cannot_be_negative(std::string_view text);

// True when `text` is a whole life bar, any case, white space anywhere
// between the pieces: "life" or "lifemax", optionally behind a redirection
// with its comma, inside any number of round bracket pairs, each layer
// (the outermost too) with an optional '+' or '-' in front of what it holds:
// "-LifeMax", "-(enemy, life)", "((-life))", "-(-life)".
bool is_whole_life_bar(std::string_view text);

// What a life value of the form "ifelse(C, A, B)" or "cond(C, A, B)" is:
// any case, white space anywhere between the parts, any number of round
// bracket pairs around the whole, the arguments split at the separator
// commas of split(), exactly three. C is any text; A and B, each taken as
// a whole, must be a plain number above 0, a text cannot_be_negative()
// holds for, a whole life bar, or such a form again (at most 32 forms
// deep). `life_bar` when either is a whole life bar or a form that holds
// one, `heal` when neither is; `damage` for any other text.
enum class LifeValue { damage, heal, life_bar };
LifeValue conditional_life(std::string_view text);

// True when `text` reads the damage of a hit anywhere: "GetHitVar", any
// case, not behind a letter, digit or '_', then "(", "damage" and ")",
// white space allowed inside the brackets.
bool reads_hit_damage(std::string_view text);

// What scaling one value text gives.
struct Scaled {
    enum class Kind {
        unscalable,  // left as it is
        numbers,     // every part a plain number: hit_read/guard_read -> hit/guard
        expression,  // some part an expression: `text` is the new value text
    };
    Kind kind = Kind::unscalable;
    int hit_read = 0;    // the (first) number as read
    int guard_read = 0;  // the guard number as read; 0 when there is none
    int hit = 0;         // scaled
    int guard = 0;       // scaled with scale_guard (never below 1 when it was positive), else as read
    std::string text;
};

// Two plain damage numbers scaled (Kind::numbers).
Scaled scale_damage_numbers(int hit, int guard, float factor, bool scale_guard);

// One plain number scaled (Kind::numbers, in hit_read and hit).
Scaled scale_single_number(int value, float factor);

// A `damage` value text: a hit part and, behind the first separator comma,
// a guard part, plain numbers in decimal. The guard part is scaled
// only with scale_guard; without it an expression guard is written back as
// its text, a plain one as its number; a plain guard that is (or scales to)
// 0 is left off. Parts are joined with ", ". Unscalable as parts_of says,
// and when a part is an expression and the factor is not finite.
Scaled scale_damage_text(std::string_view text, float factor, bool scale_guard);

// A `fall.damage` or `value` text: one part, a plain number in decimal;
// `hit` holds the number. Unscalable as for scale_damage_text.
Scaled scale_single_text(std::string_view text, float factor);

}  // namespace expression

#endif

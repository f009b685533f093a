// The scaling of value texts that are not plain numbers: each part of a
// value (value_parts.h) scaled, a plain number by the rounding rule of
// numbers.h, anything else by wrapping it as "floor((P)*F + 0.5)". What
// the life rules read in a text is in life_values.h. Nothing here prints.
#ifndef HITSCALE_EXPRESSION_H
#define HITSCALE_EXPRESSION_H

#include "life_values.h"
#include "numbers.h"
#include "value_parts.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace expression {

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

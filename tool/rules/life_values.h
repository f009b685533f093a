// What the life rules read in a value text: a value that cannot be
// negative, a whole life bar, a conditional of such values, a value that
// reads the damage of a hit.
#ifndef HITSCALE_LIFE_VALUES_H
#define HITSCALE_LIFE_VALUES_H

#include <string_view>

namespace expression {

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

}  // namespace expression

#endif

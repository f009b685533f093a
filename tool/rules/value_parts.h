// A value text taken apart: its separator commas, its parts, and the small
// readings of its words that the scaling of texts and the life rules share.
#ifndef HITSCALE_VALUE_PARTS_H
#define HITSCALE_VALUE_PARTS_H

#include "ascii.h"

#include <cstddef>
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

// parts_of into `out`, which has room for max_parts parts: their number,
// 0 when the value is not one hitscale can scale.
size_t parts_into(std::string_view text, std::string_view *out, size_t max_parts);

// True when the brackets and quotes of `text` balance (as split() reads them).
bool balanced(std::string_view text);

// read_plain_int (numbers.h) of the text `part` holds up to its first NUL.
bool read_plain(std::string_view part, int &value);

// The index of the first byte at or behind `at` that is no white space.
size_t skip_space(std::string_view text, size_t at);

// The index behind the word (letters, digits, '_') that begins at `at`.
size_t word_end(std::string_view text, size_t at);

// True when `word` is a redirection keyword (split() names them), any case.
bool is_redirection(std::string_view word);

// With a redirection keyword ending at `end`: the index behind its
// bracketed argument (if any), its comma and the white space behind that;
// npos when no comma follows.
size_t past_redirection(std::string_view text, size_t end);

}  // namespace expression

#endif

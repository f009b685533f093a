// ASCII character classes and comparison without regard to letter case, the
// one set of rules the tool uses for every text it reads. Bytes of 0x80 and
// above belong to no class and fold to themselves. The comparison itself
// (lower, equals_nocase, starts_with_nocase) is platform/ascii.h's.
#ifndef HITSCALE_ASCII_H
#define HITSCALE_ASCII_H

#include "platform/ascii.h"

#include <cstddef>
#include <string_view>

namespace ascii {

// '0' to '9'.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A..Z, a..z.
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A letter, a digit or '_': a byte of a word such as a trigger's name.
constexpr bool is_word(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// White space in a value text: the C set, space, \t, \n, \v, \f and \r.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The blanks that separate words on a line of a file: space and tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The C-string forms, for texts read on every section of a walk: they read
// `text` no further than `lower_word`'s length (or its NUL) and never measure
// it. `lower_word` holds no uppercase letter and no NUL.
// True when the C string `text` begins with `lower_word`, letters in any case.
constexpr bool begins_with_nocase(const char *text, std::string_view lower_word) {
    for (size_t i = 0; i < lower_word.size(); ++i)
        if (ascii::lower(text[i]) != lower_word[i]) return false;
    return true;
}

// True when the C string `text` is `lower_word`, letters in any case.
constexpr bool is_nocase(const char *text, std::string_view lower_word) {
    return begins_with_nocase(text, lower_word) && text[lower_word.size()] == '\0';
}

// `text` without the white space (is_space) around it.
constexpr std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace ascii

#endif

// Comparison of byte strings without regard to letter case, the one rule
// the parser, the .zss reader and the tool share: A..Z match a..z, every
// other byte (0x80 and above included) matches only itself. Header only.
#ifndef HITSCALE_PLATFORM_ASCII_H
#define HITSCALE_PLATFORM_ASCII_H

#include <cstddef>
#include <string_view>

namespace ascii {

// `c` with A..Z as a..z; every other byte as it is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when bytes `a` and `b` are the same, ASCII letters in any case.
constexpr bool same_nocase(char a, char b) { return lower(a) == lower(b); }

// True when `a` and `b` have the same bytes, ASCII letters in any case.
constexpr bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_nocase(a[i], b[i])) return false;
    return true;
}

// True when `text` begins with `prefix`, ASCII letters in any case.
constexpr bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_nocase(text.substr(0, prefix.size()), prefix);
}

}  // namespace ascii

#endif

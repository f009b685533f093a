/*
 * Recognises section headers by their opening characters, ignoring letter case, reads the state
 * number from a Statedef header, and gives a Runner its printed word.
 */
#include "states.h"

#include "ascii.h"

#include <climits>
#include <string_view>

bool read_statedef_header(const char *header, StateOf &state) {
    constexpr std::string_view kWord = "[statedef";
    if (!ascii::begins_with_nocase(header, kWord)) return false;
    state = StateOf{};
    const char *p = header + kWord.size();
    // In "[Statedefs 5]" an 's' follows the word, so the header counts but its number stays
    // unknown.
    if (!ascii::is_blank(*p)) return true;
    while (ascii::is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!ascii::is_digit(*p)) return true;
    // Widened before negating, since 2147483648 does not fit an int: "-2147483648" is read,
    // "2147483648" is not.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; ascii::is_digit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) return true;
    }
    state.known = true;
    state.number = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

bool is_state_header(const char *header) { return ascii::begins_with_nocase(header, "[state "); }

const char *runner_name(Runner runner) {
    switch (runner) {
    case Runner::character:
        return "character";
    case Runner::opponent:
        return "opponent";
    case Runner::both:
        return "both";
    case Runner::unknown:
        break;
    }
    return "unknown";
}

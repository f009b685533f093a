/*
 * Cuts a value text at its top-level commas and answers small questions about its words. One
 * scanner, walk, tracks brackets, quotes and the last closed bracket group, and hands each
 * separator to a callback; split, parts_into and balanced differ only in what that callback does.
 * The callback may already have run when the scan fails, so callers must drop what they gathered.
 * Results are offsets or views into the caller's text, which has to outlive the views.
 */
#include "value_parts.h"

#include "numbers.h"

#include <cstring>
#include <string>

namespace expression {

namespace {

constexpr size_t npos = std::string_view::npos;

using ascii::equals_nocase;
using ascii::is_space;
using ascii::is_word;

bool is_opener(char c) { return c == '(' || c == '['; }
bool is_closer(char c) { return c == ')' || c == ']'; }
const std::string_view kRedirections[] = {"parent",   "root",     "partner",     "helper",      "target",    "enemy",
                                          "enemynear", "playerid", "playerindex", "helperindex", "stateowner"};

size_t skip_space_back(std::string_view text, size_t end) {
    while (end > 0 && is_space(text[end - 1])) --end;
    return end;
}

// Whether the comma at `comma` ends a redirection. `group_open`/`group_close`
// locate the last bracket group closed at the top level (npos: none).
bool ends_redirection(std::string_view text, size_t comma, size_t group_open, size_t group_close) {
    size_t end = skip_space_back(text, comma);
    // A group counts as the keyword's argument only when it ends right before the comma. In
    // "helper(12), life" the comma is at 10 and the group spans 6 to 9, so the search moves back
    // to 6 and finds "helper". In "helper(12)+1, life" the word before the comma is "1", and the
    // comma separates.
    if (group_close != npos && end == group_close + 1) end = skip_space_back(text, group_open);
    size_t begin = end;
    while (begin > 0 && is_word(text[begin - 1])) --begin;
    return is_redirection(text.substr(begin, end - begin));
}

// Walks `text` and hands each separator comma's index to `cut`. Returns
// false when brackets or quotes do not balance.
template <typename Cut>
bool walk(std::string_view text, Cut cut) {
    int depth = 0;
    bool quoted = false;
    size_t open_at = npos, group_open = npos, group_close = npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (is_opener(c)) {
            // Only the outermost opener is remembered, so nested brackets leave the group's start
            // untouched.
            if (depth++ == 0) open_at = i;
        } else if (is_closer(c)) {
            if (depth == 0) return false;
            if (--depth == 0) {
                group_open = open_at;
                group_close = i;
            }
        } else if (c == ',' && depth == 0 && !ends_redirection(text, i, group_open, group_close)) {
            cut(i);
        }
    }
    return depth == 0 && !quoted;
}

}  // namespace

size_t skip_space(std::string_view text, size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

size_t word_end(std::string_view text, size_t at) {
    while (at < text.size() && is_word(text[at])) ++at;
    return at;
}

bool is_redirection(std::string_view word) {
    for (std::string_view keyword : kRedirections)
        if (equals_nocase(word, keyword)) return true;
    return false;
}

size_t past_redirection(std::string_view text, size_t end) {
    size_t at = skip_space(text, end);
    if (at < text.size() && text[at] == '(') {
        int depth = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '(') ++depth;
            if (text[at] == ')' && --depth == 0) break;
        }
        if (at == text.size()) return npos;
        at = skip_space(text, at + 1);
    }
    if (at == text.size() || text[at] != ',') return npos;
    return skip_space(text, at + 1);
}

bool balanced(std::string_view text) {
    return walk(text, [](size_t) {});
}

bool read_plain(std::string_view part, int &value) {
    const std::string_view text = part.substr(0, part.find('\0'));
    char small[32];
    // The buffer needs a byte for the terminator, so up to 31 characters are read from the stack
    // and longer texts go through a string.
    if (text.size() >= sizeof small) return read_plain_int(std::string(text).c_str(), &value);
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return read_plain_int(small, &value);
}

size_t parts_into(std::string_view text, std::string_view *out, size_t max_parts) {
    size_t count = 0;
    size_t begin = 0;
    bool empty_part = false;
    const auto take = [&](size_t end) {
        if (count < max_parts) {
            out[count] = trim(text.substr(begin, end - begin));
            empty_part = empty_part || out[count].empty();
        }
        // Counting goes on past the limit without storing: "1,2,3" with max_parts 2 counts 3,
        // fills two slots and is refused below.
        ++count;
        begin = end + 1;
    };
    if (!walk(text, take)) return 0;
    // No comma follows the last part, so it is taken here; "1," thus ends in an empty part and
    // gives 0.
    take(text.size());
    return count > max_parts || empty_part ? 0 : count;
}

bool split(std::string_view text, std::vector<Span> &parts) {
    parts.clear();
    size_t begin = 0;
    const bool ok = walk(text, [&](size_t comma) {
        parts.push_back({begin, comma});
        begin = comma + 1;
    });
    if (!ok) {
        parts.clear();
        return false;
    }
    parts.push_back({begin, text.size()});
    return true;
}

std::vector<std::string_view> parts_of(std::string_view text, size_t max_parts) {
    std::vector<std::string_view> parts(max_parts);
    // The slots exist before parts_into writes to them; its result is at most max_parts, so this
    // only shrinks.
    parts.resize(parts_into(text, parts.data(), max_parts));
    return parts;
}

}  // namespace expression

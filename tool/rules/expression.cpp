#include "expression.h"

#include "ascii.h"
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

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

bool is_life_word(std::string_view word) { return equals_nocase(word, "life") || equals_nocase(word, "lifemax"); }

// With a redirection keyword at [at, end): the index behind its bracketed
// argument (if any), its comma and the white space behind that; npos when
// no comma follows.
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

// Whether the comma at `comma` ends a redirection. `group_open`/`group_close`
// locate the last bracket group closed at the top level (npos: none).
bool ends_redirection(std::string_view text, size_t comma, size_t group_open, size_t group_close) {
    size_t end = skip_space_back(text, comma);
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

bool balanced(std::string_view text) {
    return walk(text, [](size_t) {});
}

// A number as number_text writes it: digits, optionally '.' and digits; a
// negative one as "(-" that ")".
bool read_number(std::string_view text, float &number) {
    bool negative = false;
    if (text.size() > 3 && text.substr(0, 2) == "(-" && text.back() == ')') {
        negative = true;
        text = text.substr(2, text.size() - 3);
    }
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 0) return false;
    if (i < text.size() && text[i] == '.') {
        const size_t fraction = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == fraction) return false;
    }
    if (i != text.size()) return false;
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    number = negative ? -value : value;
    return true;
}

constexpr std::string_view kHead = "floor((";
constexpr std::string_view kMiddle = ")*";
constexpr std::string_view kTail = " + 0.5)";

// number_text(factor), made once for the factor of the last call: every
// part a run wraps has the same factor.
const std::string &factor_text(float factor) {
    thread_local bool made = false;
    thread_local uint32_t made_for = 0;
    thread_local std::string text;
    uint32_t bits;
    std::memcpy(&bits, &factor, sizeof bits);
    if (!made || bits != made_for) {
        text = number_text(factor);
        made_for = bits;
        made = true;
    }
    return text;
}

std::string wrapped(std::string_view inner, float factor) {
    const std::string &number = factor_text(factor);
    std::string out;
    out.reserve(kHead.size() + inner.size() + kMiddle.size() + number.size() + kTail.size());
    out.append(kHead).append(inner).append(kMiddle).append(number).append(kTail);
    return out;
}

// read_plain_int of the text `part` holds up to its first NUL, if any; a
// short part, as a number is, is read from a copy on the stack.
bool read_plain(std::string_view part, int &value) {
    const std::string_view text = part.substr(0, part.find('\0'));
    char small[32];
    if (text.size() >= sizeof small) return read_plain_int(std::string(text).c_str(), &value);
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return read_plain_int(small, &value);
}

// parts_of into `out`, which has room for max_parts parts: their number, 0
// when the value is not one hitscale can scale.
size_t parts_into(std::string_view text, std::string_view *out, size_t max_parts) {
    size_t count = 0;
    size_t begin = 0;
    bool empty_part = false;
    const auto take = [&](size_t end) {
        if (count < max_parts) {
            out[count] = trim(text.substr(begin, end - begin));
            empty_part = empty_part || out[count].empty();
        }
        ++count;
        begin = end + 1;
    };
    if (!walk(text, take)) return 0;
    take(text.size());
    return count > max_parts || empty_part ? 0 : count;
}

}  // namespace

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
    parts.resize(parts_into(text, parts.data(), max_parts));
    return parts;
}

std::string wrap(std::string_view part, float factor) {
    if (part.size() > kHead.size() + kTail.size() && part.substr(0, kHead.size()) == kHead &&
        part.substr(part.size() - kTail.size()) == kTail) {
        const std::string_view middle = part.substr(kHead.size(), part.size() - kHead.size() - kTail.size());
        const size_t at = middle.rfind(kMiddle);
        float g = 0.0f;
        if (at != npos && at > 0 && balanced(middle.substr(0, at)) &&
            read_number(middle.substr(at + kMiddle.size()), g)) {
            const float h = g * factor;
            if (h == 1.0f) return std::string(middle.substr(0, at));
            if (std::isfinite(h)) return wrapped(middle.substr(0, at), h);
        }
    }
    return wrapped(part, factor);
}

bool cannot_be_negative(std::string_view text) {
    bool operand = false;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_space(c) || c == '+' || c == '*' || c == '/' || c == '(' || c == ')') {
            ++at;
        } else if (ascii::is_digit(c) || (c == '.' && at + 1 < text.size() && ascii::is_digit(text[at + 1]))) {
            while (at < text.size() && ascii::is_digit(text[at])) ++at;
            if (at < text.size() && text[at] == '.') ++at;
            while (at < text.size() && ascii::is_digit(text[at])) ++at;
            operand = true;
        } else if (ascii::is_letter(c) || c == '_') {
            size_t end = word_end(text, at);
            if (is_redirection(text.substr(at, end - at))) {
                at = past_redirection(text, end);
                if (at == npos) return false;
                end = word_end(text, at);
            }
            if (!is_life_word(text.substr(at, end - at))) return false;
            at = end;
            operand = true;
        } else {
            return false;
        }
    }
    return operand;
}

bool is_whole_life_bar(std::string_view text) {
    // Every layer is "[+-]? ws* ( ws* LAYER ws* )" or the core; the core
    // begins with a letter, so a layer's '(' is never the core's.
    text = trim(text);
    for (;;) {
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text = trim(text.substr(1));
        if (text.empty() || text.front() != '(') break;
        if (text.back() != ')') return false;
        text = trim(text.substr(1, text.size() - 2));
    }
    size_t end = word_end(text, 0);
    if (is_redirection(text.substr(0, end))) {
        const size_t at = past_redirection(text, end);
        if (at == npos) return false;
        text = text.substr(at);
        end = word_end(text, 0);
    }
    return end == text.size() && is_life_word(text);
}

namespace {

// Forms nested deeper are not read: each level reads its whole text again.
constexpr int kMaxForms = 32;

// True when `text` is "ifelse(C, A, B)" or "cond(C, A, B)" as
// conditional_life() reads it; `parts` then holds C, A and B, trimmed.
bool conditional_parts(std::string_view text, std::string_view (&parts)[3]) {
    // Brackets are taken off in pairs of a first '(' and a last ')' without
    // pairing them first, and the form's '(' is taken to close at the last
    // ')': what is left between must balance (parts_into), which holds only
    // when each pair is one.
    text = trim(text);
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = trim(text.substr(1, text.size() - 2));
    const size_t end = word_end(text, 0);
    const std::string_view word = text.substr(0, end);
    if (!equals_nocase(word, "ifelse") && !equals_nocase(word, "cond")) return false;
    const size_t open = skip_space(text, end);
    if (open + 1 >= text.size() || text[open] != '(' || text.back() != ')') return false;
    return parts_into(text.substr(open + 1, text.size() - open - 2), parts, 3) == 3;
}

}  // namespace

LifeValue conditional_life(std::string_view text) {
    std::string_view parts[3];
    if (!conditional_parts(text, parts)) return LifeValue::damage;
    struct Branch {
        std::string_view text;
        int forms;  // the forms it stands in
    };
    std::vector<Branch> todo = {{parts[1], 1}, {parts[2], 1}};
    bool life_bar = false;
    while (!todo.empty()) {
        const Branch branch = todo.back();
        todo.pop_back();
        int value = 0;
        if (read_plain(branch.text, value)) {
            if (value <= 0) return LifeValue::damage;
            continue;
        }
        const bool whole = is_whole_life_bar(branch.text);
        if (whole || cannot_be_negative(branch.text)) {
            life_bar = life_bar || whole;
            continue;
        }
        if (branch.forms >= kMaxForms || !conditional_parts(branch.text, parts)) return LifeValue::damage;
        todo.push_back({parts[1], branch.forms + 1});
        todo.push_back({parts[2], branch.forms + 1});
    }
    return life_bar ? LifeValue::life_bar : LifeValue::heal;
}

bool reads_hit_damage(std::string_view text) {
    constexpr std::string_view kName = "gethitvar";
    for (size_t at = 0; at + kName.size() <= text.size(); ++at) {
        if (!equals_nocase(text.substr(at, kName.size()), kName) || (at > 0 && is_word(text[at - 1]))) continue;
        size_t i = at + kName.size();
        if (i == text.size() || text[i] != '(') continue;
        i = skip_space(text, i + 1);
        const size_t end = word_end(text, i);
        if (!equals_nocase(text.substr(i, end - i), "damage")) continue;
        i = skip_space(text, end);
        if (i < text.size() && text[i] == ')') return true;
    }
    return false;
}

Scaled scale_damage_numbers(int hit, int guard, float factor, bool scale_guard) {
    Scaled r;
    r.kind = Scaled::Kind::numbers;
    r.hit_read = hit;
    r.guard_read = guard;
    r.hit = scale_value(hit, factor);
    r.guard = scale_guard ? scale_guard_value(guard, factor) : guard;
    return r;
}

Scaled scale_single_number(int value, float factor) {
    Scaled r;
    r.kind = Scaled::Kind::numbers;
    r.hit_read = value;
    r.hit = scale_value(value, factor);
    return r;
}

Scaled scale_damage_text(std::string_view text, float factor, bool scale_guard) {
    std::string_view parts[2];
    const size_t count = parts_into(text, parts, 2);
    if (count == 0) return {};
    int hit = 0, guard = 0;
    const bool hit_plain = read_plain(parts[0], hit);
    const bool guard_plain = count < 2 || read_plain(parts[1], guard);
    if (hit_plain && guard_plain) return scale_damage_numbers(hit, guard, factor, scale_guard);
    if (!std::isfinite(factor)) return {};

    Scaled r;
    r.kind = Scaled::Kind::expression;
    r.text = hit_plain ? std::to_string(scale_value(hit, factor)) : wrap(parts[0], factor);
    if (count < 2) return r;
    if (guard_plain) {
        const int value = scale_guard ? scale_guard_value(guard, factor) : guard;
        if (value != 0) r.text.append(", ").append(std::to_string(value));
    } else {
        r.text.append(", ").append(scale_guard ? wrap(parts[1], factor) : std::string(parts[1]));
    }
    return r;
}

Scaled scale_single_text(std::string_view text, float factor) {
    std::string_view part;
    if (parts_into(text, &part, 1) == 0) return {};
    int value = 0;
    if (read_plain(part, value)) return scale_single_number(value, factor);
    if (!std::isfinite(factor)) return {};
    Scaled r;
    r.kind = Scaled::Kind::expression;
    r.text = wrap(part, factor);
    return r;
}

}  // namespace expression

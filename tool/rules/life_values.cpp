#include "life_values.h"

#include "value_parts.h"

#include <vector>

namespace expression {

namespace {

constexpr size_t npos = std::string_view::npos;

using ascii::equals_nocase;
using ascii::is_space;
using ascii::is_word;

bool is_life_word(std::string_view word) { return equals_nocase(word, "life") || equals_nocase(word, "lifemax"); }

}  // namespace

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

}  // namespace expression

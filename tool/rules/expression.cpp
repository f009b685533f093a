/*
 * Scales damage and life values by a factor, either as numbers or as text. A value made only of
 * plain numbers is computed at once; in any other, the parts that are expressions are wrapped in a
 * floor with the factor inside, so the rounding happens when the expression is evaluated. A part
 * that already has such a wrapper gets its factor multiplied rather than a second wrapper, where
 * the product allows it.
 */
#include "expression.h"

#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace expression {

namespace {

constexpr size_t npos = std::string_view::npos;

// A number as number_text writes it: digits, optionally '.' and digits; a
// negative one as "(-" that ")".
bool read_number(std::string_view text, float &number) {
    bool negative = false;
    if (text.size() > 3 && text.substr(0, 2) == "(-" && text.back() == ')') {
        negative = true;
        // Drops "(-" and ")": "(-0.5)" has 6 characters, and the 3 from index 2 are "0.5".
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
    // A number out of float's range fails here too, and `number` is left untouched.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    number = negative ? -value : value;
    return true;
}

// These three pieces both write a wrapper and recognise one, as in "floor((var(1))*0.5 + 0.5)".
// After a change to them, text wrapped in the earlier form is no longer recognised and gets a
// second wrapper around it.
constexpr std::string_view kHead = "floor((";
constexpr std::string_view kMiddle = ")*";
constexpr std::string_view kTail = " + 0.5)";

// number_text(factor), kept for the factor of the last call on this thread:
// a run wraps most parts with its own factor, so the text is made once; a
// part wrapped before gets the product of its old factor and the run's
// (wrap), and its text is made anew.
const std::string &factor_text(float factor) {
    thread_local bool made = false;
    thread_local uint32_t made_for = 0;
    thread_local std::string text;
    uint32_t bits;
    std::memcpy(&bits, &factor, sizeof bits);
    // Comparing bits rather than values keeps 0 and -0 apart and lets a NaN match itself. The
    // returned reference holds its text only until a call on this thread with another factor.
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

}  // namespace

std::string wrap(std::string_view part, float factor) {
    // The strict size test keeps head and tail from overlapping and leaves at least one character
    // between them.
    if (part.size() > kHead.size() + kTail.size() && part.substr(0, kHead.size()) == kHead &&
        part.substr(part.size() - kTail.size()) == kTail) {
        const std::string_view middle = part.substr(kHead.size(), part.size() - kHead.size() - kTail.size());
        // The last ")*" is the wrapper's own, since the part inside may hold others and the number
        // after it holds none.
        const size_t at = middle.rfind(kMiddle);
        float g = 0.0f;
        if (at != npos && at > 0 && balanced(middle.substr(0, at)) &&
            read_number(middle.substr(at + kMiddle.size()), g)) {
            // With "floor((var(1))*0.5 + 0.5)" and a factor of 3, g is 0.5 and h is 1.5, so var(1)
            // is wrapped anew with 1.5.
            const float h = g * factor;
            // A factor of 2 on that same text gives exactly 1, and the bare "var(1)" comes back.
            if (h == 1.0f) return std::string(middle.substr(0, at));
            if (std::isfinite(h)) return wrapped(middle.substr(0, at), h);
        }
    }
    // Also reached when the product of the two factors overflows: the old wrapper then stays and
    // becomes the inside of a new one.
    return wrapped(part, factor);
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
    // A missing guard counts as plain and stays 0, so a lone plain hit takes the number path.
    const bool guard_plain = count < 2 || read_plain(parts[1], guard);
    if (hit_plain && guard_plain) return scale_damage_numbers(hit, guard, factor, scale_guard);
    // An infinite or NaN factor can't be written into an expression; the check comes after the
    // plain case, which needs no factor text.
    if (!std::isfinite(factor)) return {};

    Scaled r;
    r.kind = Scaled::Kind::expression;
    // In a mixed value such as "10, var(1)" the plain hit is computed now and only the guard is
    // wrapped.
    r.text = hit_plain ? std::to_string(scale_value(hit, factor)) : wrap(parts[0], factor);
    if (count < 2) return r;
    if (guard_plain) {
        const int value = scale_guard ? scale_guard_value(guard, factor) : guard;
        // A guard of 0 is left out, which reads back the same here, as a missing guard is taken as
        // 0.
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

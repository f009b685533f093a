/*
 * Scales integers by a single-precision factor in integer arithmetic, clamping the results to the
 * int range, and converts between numbers and their texts. read_int underlies the integer readers:
 * it returns the position behind the digits, from which the caller goes on to a comma or the end
 * of the text, or nullptr. A factor's form is checked by factor_span before strtof sees it, and
 * number_text turns a float back into text.
 */
#include "numbers.h"

#include "ascii.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

using ascii::is_digit;
using ascii::is_space;

const char *skip_space(const char *p) {
    while (is_space(*p)) ++p;
    return p;
}

}  // namespace

int sign_of(int value) { return value < 0 ? -1 : 1; }

int Factor::scale_other(int value) const {
    if (std::isnan(factor_)) return 0;
    if (std::isinf(factor_)) {
        if (value == 0) return 0;
        return (value < 0) != (factor_ < 0) ? INT_MIN : INT_MAX;
    }
    const int e = exponent_;
    // |v * f| < 1/2, so x lies strictly between -1 and 1.
    if (e < 0) return 0;
    // An integer product: adding the half and truncating moves it by one
    // only when the half points back toward zero.
    const int s = sign_of(value);
    const int64_t p = static_cast<int64_t>(value) * mantissa_;
    int64_t result;
    if (p == 0) {
        result = 0;  // also for exponents that no shift could take
    } else if (e > 62 || (p > 0 ? p > (INT64_MAX >> e) : -p > (INT64_MAX >> e))) {
        // The limit was shifted down instead of p up, so the test itself cannot overflow. Only the
        // sign matters here, as the clamp below narrows the result to int anyway.
        result = p > 0 ? INT64_MAX : INT64_MIN;
    } else {
        const int64_t whole = p * (int64_t{1} << e);
        // For -3 times -2 the whole product is 6; the half takes the sign of value, so 5.5 is
        // truncated to 5.
        if (whole > 0 && s < 0)
            result = whole - 1;
        else if (whole < 0 && s > 0)
            result = whole + 1;
        else
            result = whole;
    }
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

int scale_value(int value, float factor) { return Factor(factor).scale(value); }

int scale_guard_value(int guard, float factor) { return Factor(factor).scale_guard(guard); }

const char *read_int(const char *p, int *value) {
    p = skip_space(p);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // INT_MIN is widened before it is negated, as 2147483648 does not fit an int.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    const char *start = p;
    for (; is_digit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Checking after every digit keeps magnitude far below the long long limit, however many
        // digits follow.
        if (magnitude > limit) return nullptr;
    }
    if (p == start) return nullptr;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return p;
}

bool read_damage(const char *text, int &hit, int &guard) {
    const char *p = read_int(text, &hit);
    if (!p) return false;
    guard = 0;
    // The comma must follow the hit digits directly: "50 ,5" is refused, "50, 5" is read, and
    // "50," fails for want of a guard number.
    if (*p == ',') {
        p = read_int(p + 1, &guard);
        if (!p) return false;
    }
    return *skip_space(p) == '\0';
}

bool is_plain_damage(const char *text) {
    int hit = 0, guard = 0;
    return read_damage(text, hit, guard);
}

bool read_plain_int(const char *text, int *value) {
    int read = 0;
    const char *p = read_int(text, &read);
    if (!p || *skip_space(p) != '\0') return false;
    *value = read;
    return true;
}

bool is_plain_decimal(const char *text) {
    int value = 0;
    return read_plain_int(text, &value);
}

bool begins_with_decimal(const char *text) {
    const char *p = skip_space(text);
    if (*p == '+' || *p == '-') ++p;
    return is_digit(*p);
}

namespace {

// The number of the factor's form at the front of `text` behind its white
// space: sets `start` and `end` around it and returns true when only white
// space follows it.
bool factor_span(const char *text, const char *&start, const char *&end) {
    const char *p = skip_space(text);
    start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (is_digit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) {
            ++p;
            digits = true;
        }
    }
    // "2." and ".5" pass, "." does not; words such as "inf" and "nan", which strtof would accept,
    // stop here as well.
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!is_digit(*p)) return false;
        while (is_digit(*p)) ++p;
    }
    end = p;
    return *skip_space(p) == '\0';
}

}  // namespace

bool is_factor_form(const char *text) {
    const char *start = nullptr;
    const char *end = nullptr;
    return factor_span(text, start, end);
}

bool read_factor(const char *text, float &factor) {
    const char *start = nullptr;
    const char *end = nullptr;
    if (!factor_span(text, start, end)) return false;
    // strtof reads exactly the number checked above, rounded once to single
    // precision; an overflow gives infinity.
    const std::string number(start, end);
    const float value = std::strtof(number.c_str(), nullptr);
    // A text like "1e39" has the right form but overflows, and is refused with factor unchanged.
    if (!std::isfinite(value)) return false;
    factor = value;
    return true;
}

std::string number_text(float number) {
    if (number == 0.0f) number = 0.0f;  // -0 too
    char buffer[128];
    // Fixed notation without a precision gives the shortest digits that read back as the same
    // float, with no exponent: 0.1f becomes "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    const std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    return number < 0.0f ? "(" + text + ")" : text;
}

#include "scaling.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p)) ++p;
    return p;
}

// Reads one integer as "%i" does, after its white space. Returns the
// position behind it, or nullptr when there is none or it lies outside int.
const char *read_int(const char *p, bool any_base) {
    p = skip_blanks(p);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    if (any_base && p[0] == '0') {
        if ((p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    const char *start = p;
    for (;; ++p) {
        int d = base == 16 ? hex_digit(*p) : (base == 8 ? (is_octal(*p) ? *p - '0' : -1) : (is_digit(*p) ? *p - '0' : -1));
        if (d < 0) break;
        magnitude = magnitude * base + d;
        if (magnitude > limit) return nullptr;
    }
    return p == start ? nullptr : p;
}

bool begins_with_decimal(const char *p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    return is_digit(*p);
}

bool equals_nocase(const char *text, const char *word) {
    const size_t n = std::strlen(word);
    return std::strlen(text) == n && str_nmatch_nocase(text, word, static_cast<int>(n));
}

// The raw line index of the clean line behind the key line that the last
// lookup found; for a key on the last clean line, its own line number from 1.
int position_number(const TpFile *file) {
    const int cursor = file->cursor;
    if (!file->raw) return cursor;
    if (cursor < file->line_count) return file->raw->raw_of_line[cursor];
    return cursor > 0 ? file->raw->raw_of_line[cursor - 1] + 1 : 0;
}

void report_left_alone(const TpFile *file, const char *header, const char *type, const char *key, const char *text) {
    std::printf("%4i: %s %s: %s (%s) left unchanged: not a plain number\n", position_number(file), header, type, key,
                text);
}

void scale_damage(TpFile *file, const char *header, const char *type, int show_info, int scale_guard, float factor) {
    int hit = 0;
    int guard = 0;
    if (tp_scan(file, "damage", "%i,%i", &hit, &guard) <= 0) return;
    const char *text = tp_find_value(file, "damage");
    if (!is_plain_damage(text)) {
        if (show_info) report_left_alone(file, header, type, "damage", text);
        return;
    }
    if (show_info) std::printf("%4i: %s %s: damage (%i,%i) -> ", position_number(file), header, type, hit, guard);
    hit = scale_value(hit, factor);
    if (scale_guard) {
        const int guard_read = guard;
        guard = scale_value(guard, factor);
        if (guard_read > 0 && guard == 0) guard = 1;
    }
    if (show_info) std::printf("(%i,%i)\n", hit, guard);
    if (guard != 0)
        tp_set_value(file, "damage", "%i, %i", hit, guard);
    else
        tp_set_value(file, "damage", "%i", hit);
}

void scale_single(TpFile *file, const char *header, const char *type, const char *key, int show_info, float factor) {
    int value = 0;
    if (!tp_get_int(file, key, &value)) return;
    const char *text = tp_find_value(file, key);
    if (!begins_with_decimal(text)) return;
    if (!is_plain_decimal(text)) {
        if (show_info) report_left_alone(file, header, type, key, text);
        return;
    }
    if (show_info) std::printf("%4i: %s %s: %s (%i) -> ", position_number(file), header, type, key, value);
    value = scale_value(value, factor);
    if (show_info) std::printf("(%i)\n", value);
    tp_set_value(file, key, "%i", value);
}

}  // namespace

int sign_of(int value) { return value < 0 ? -1 : 1; }

int scale_value(int value, float factor) {
    if (std::isnan(factor)) return 0;
    const int s = sign_of(value);
    if (std::isinf(factor)) {
        if (value == 0) return 0;
        return (value < 0) != (factor < 0) ? INT_MIN : INT_MAX;
    }
    // factor = m * 2^e with m a 24-bit integer, so v * m is exact in 64 bits.
    int exponent = 0;
    const float fraction = std::frexp(factor, &exponent);
    const int64_t m = static_cast<int64_t>(std::ldexp(fraction, 24));
    const int e = exponent - 24;
    const int64_t p = static_cast<int64_t>(value) * m;
    int64_t result;
    if (e >= 0) {
        // An integer product: adding the half and truncating moves it by one
        // only when the half points back toward zero.
        if (p == 0) {
            result = 0;  // also for exponents that no shift could take
        } else if (e > 62 || (p > 0 ? p > (INT64_MAX >> e) : -p > (INT64_MAX >> e))) {
            result = p > 0 ? INT64_MAX : INT64_MIN;
        } else {
            const int64_t whole = p * (int64_t{1} << e);
            if (whole > 0 && s < 0)
                result = whole - 1;
            else if (whole < 0 && s > 0)
                result = whole + 1;
            else
                result = whole;
        }
    } else {
        const int k = -e;
        if (k > 57) {
            result = 0;  // |v * f| < 1/2, so x lies strictly between -1 and 1
        } else {
            // x = (2 * p + s * 2^k) / 2^(k + 1); division truncates toward zero.
            const int64_t numerator = 2 * p + s * (int64_t{1} << k);
            result = numerator / (int64_t{1} << (k + 1));
        }
    }
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

bool is_plain_damage(const char *text) {
    const char *p = read_int(text, true);
    if (!p) return false;
    if (*p == ',') {
        p = read_int(p + 1, true);
        if (!p) return false;
    }
    return *skip_blanks(p) == '\0';
}

bool is_plain_decimal(const char *text) {
    const char *p = read_int(text, false);
    return p && *skip_blanks(p) == '\0';
}

void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor) {
    const char *type = tp_find_value(file, "type");
    if (!type) return;
    if (equals_nocase(type, "hitdef")) {
        scale_damage(file, header, type, show_info, scale_guard, scale_factor);
        scale_single(file, header, type, "fall.damage", show_info, scale_factor);
    } else if (equals_nocase(type, "lifeadd")) {
        scale_single(file, header, type, "value", show_info, scale_factor);
    }
}

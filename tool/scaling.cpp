#include "scaling.h"

#include "expression.h"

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

// Reads one integer as "%i" does (decimal only unless any_base), after its
// white space, into *value. Returns the position behind it, or nullptr
// (*value untouched) when there is none or it lies outside int.
const char *read_int(const char *p, bool any_base, int *value) {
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
    if (p == start) return nullptr;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return p;
}

bool begins_with_decimal(const char *p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    return is_digit(*p);
}

// Whether `text` is `word`, ASCII letters in any case; `word` is lower case.
bool equals_nocase(const char *text, const char *word) {
    for (; *word; ++text, ++word) {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text + ('a' - 'A')) : *text;
        if (c != *word) return false;
    }
    return *text == '\0';
}

// The raw line index of the clean line behind the key line that the last
// lookup found; for a key on the last clean line, its own line number from 1.
int position_number(const TpFile *file) {
    const int cursor = file->cursor;
    if (!file->raw) return cursor;
    if (cursor < file->line_count) return file->raw->raw_of_line[cursor];
    return cursor > 0 ? file->raw->raw_of_line[cursor - 1] + 1 : 0;
}

void report_left_alone(const TpFile *file, const char *header, const char *type, const char *key, const char *text,
                       const char *why) {
    std::printf("%4i: %s %s: %s (%s) left unchanged: %s\n", position_number(file), header, type, key, text, why);
}

const char kNotPlain[] = "not a plain number";
const char kNotExpression[] = "not an expression hitscale can scale";

// Reports and writes back what scaling the value text `text` of `key` gave;
// `two_numbers` picks the damage layout for plain numbers.
void apply(TpFile *file, const char *header, const char *type, const char *key, const char *text, bool two_numbers,
           int show_info, const expression::Scaled &r) {
    using Kind = expression::Scaled::Kind;
    if (r.kind == Kind::unscalable) {
        if (show_info) report_left_alone(file, header, type, key, text, kNotExpression);
        return;
    }
    if (r.kind == Kind::expression) {
        if (show_info) std::printf("%4i: %s %s: %s (%s) -> (%s)\n", position_number(file), header, type, key, text,
                                   r.text.c_str());
        tp_set_value(file, key, "%s", r.text.c_str());
        return;
    }
    if (!two_numbers) {
        if (show_info) std::printf("%4i: %s %s: %s (%i) -> (%i)\n", position_number(file), header, type, key,
                                   r.hit_read, r.hit);
        tp_set_value(file, key, "%i", r.hit);
        return;
    }
    if (show_info)
        std::printf("%4i: %s %s: %s (%i,%i) -> (%i,%i)\n", position_number(file), header, type, key, r.hit_read,
                    r.guard_read, r.hit, r.guard);
    if (r.guard != 0)
        tp_set_value(file, key, "%i, %i", r.hit, r.guard);
    else
        tp_set_value(file, key, "%i", r.hit);
}

// Reads a plain damage text into hit and guard (guard 0 when there is one number).
bool read_damage(const char *text, int &hit, int &guard) {
    const char *p = read_int(text, true, &hit);
    if (!p) return false;
    guard = 0;
    if (*p == ',') {
        p = read_int(p + 1, true, &guard);
        if (!p) return false;
    }
    return *skip_blanks(p) == '\0';
}

// Without expressions, a text that does not begin with a number (what "%i"
// and atoi would find none in) is passed over in silence.
void scale_damage(TpFile *file, const char *header, const char *type, const ScaleOptions &options, float factor) {
    const char *text = tp_find_value(file, "damage");
    if (!text) return;
    const bool guard_too = options.scale_guard != 0;
    if (options.expressions) {
        apply(file, header, type, "damage", text, true, options.show_info,
              expression::scale_damage_text(text, factor, guard_too));
        return;
    }
    if (!begins_with_decimal(text)) return;
    int hit = 0, guard = 0;
    if (!read_damage(text, hit, guard)) {
        if (options.show_info) report_left_alone(file, header, type, "damage", text, kNotPlain);
        return;
    }
    apply(file, header, type, "damage", text, true, options.show_info,
          expression::scale_damage_numbers(hit, guard, factor, guard_too));
}

void scale_single(TpFile *file, const char *header, const char *type, const char *key, const ScaleOptions &options,
                  float factor) {
    const char *text = tp_find_value(file, key);
    if (!text) return;
    if (options.expressions) {
        apply(file, header, type, key, text, false, options.show_info, expression::scale_single_text(text, factor));
        return;
    }
    if (!begins_with_decimal(text)) return;
    int value = 0;
    if (!read_plain_int(text, false, &value)) {
        if (options.show_info) report_left_alone(file, header, type, key, text, kNotPlain);
        return;
    }
    apply(file, header, type, key, text, false, options.show_info, expression::scale_single_number(value, factor));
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
    // factor = m * 2^e with m an integer of at most 24 bits, so v * m is exact
    // in 64 bits. Read from the bits: this runs for every value scaled.
    uint32_t bits;
    static_assert(sizeof bits == sizeof factor, "float is IEEE 754 single precision");
    std::memcpy(&bits, &factor, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xff);
    int64_t m = static_cast<int64_t>(bits & 0x7fffff);
    int e = -149;  // zero and subnormals: m * 2^-149
    if (biased != 0) {
        m |= int64_t{1} << 23;
        e = biased - 150;
    }
    if (bits >> 31) m = -m;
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
    int hit = 0, guard = 0;
    return read_damage(text, hit, guard);
}

bool read_plain_int(const char *text, bool any_base, int *value) {
    int read = 0;
    const char *p = read_int(text, any_base, &read);
    if (!p || *skip_blanks(p) != '\0') return false;
    *value = read;
    return true;
}

bool is_plain_decimal(const char *text) {
    int value = 0;
    return read_plain_int(text, false, &value);
}

int scale_guard_value(int guard, float factor) {
    const int scaled = scale_value(guard, factor);
    return guard > 0 && scaled == 0 ? 1 : scaled;
}

void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options) {
    const char *type = tp_find_value(file, "type");
    if (!type) return;
    const bool all = options.all_controllers != 0;
    if (equals_nocase(type, "hitdef") || (all && equals_nocase(type, "projectile"))) {
        scale_damage(file, header, type, options, scale_factor);
        scale_single(file, header, type, "fall.damage", options, scale_factor);
    } else if (equals_nocase(type, "lifeadd") || (all && equals_nocase(type, "targetlifeadd"))) {
        scale_single(file, header, type, "value", options, scale_factor);
    }
}

void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor) {
    ScaleOptions options;
    options.show_info = show_info;
    options.scale_guard = scale_guard;
    scale_state_options(file, header, scale_factor, options);
}

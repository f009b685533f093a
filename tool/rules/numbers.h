// Numbers as the tool reads and writes them: plain integers in a value text,
// the rounding of a scaled value, and the factor's text.
#ifndef HITSCALE_NUMBERS_H
#define HITSCALE_NUMBERS_H

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

// -1 for a value below 0, 1 otherwise (0 counts as positive).
int sign_of(int value);

// value * factor + sign_of(value) * 0.5, computed exactly and truncated
// toward zero; results beyond the int range saturate, a NaN factor gives 0.
int scale_value(int value, float factor);

// A guard damage scaled: scale_value, but a positive guard never below 1.
int scale_guard_value(int guard, float factor);

// A factor taken apart once, to scale many values by it: scale(v) is
// scale_value(v, factor) and scale_guard(g) is scale_guard_value(g, factor).
class Factor {
public:
    explicit Factor(float factor) : factor_(factor) {
        // factor = m * 2^e with m an integer of at most 24 bits, so v * m is
        // exact in 64 bits.
        uint32_t bits;
        static_assert(sizeof bits == sizeof factor, "float is IEEE 754 single precision");
        std::memcpy(&bits, &factor, sizeof bits);
        const int biased = static_cast<int>((bits >> 23) & 0xff);
        if (biased == 0xff) return;  // not finite
        const int64_t m = static_cast<int64_t>(bits & 0x7fffff) | (biased ? int64_t{1} << 23 : 0);
        mantissa_ = (bits >> 31) ? -m : m;
        exponent_ = biased ? biased - 150 : -149;  // zero and subnormals: m * 2^-149
        const int k = -exponent_;
        fraction_ = k >= 1 && k <= 57;
        half_ = fraction_ ? int64_t{1} << k : 0;
        shift_ = k + 1;
    }

    int scale(int value) const {
        if (!fraction_) return scale_other(value);
        // value * factor + sign * 0.5 = (2 * value * m + sign * 2^k) / 2^(k+1),
        // truncated toward zero as a shift of its magnitude.
        const int64_t numerator = 2 * (int64_t{value} * mantissa_) + (value < 0 ? -half_ : half_);
        const int64_t negative = numerator < 0 ? -1 : 0;
        const int64_t result = ((((numerator ^ negative) - negative) >> shift_) ^ negative) - negative;
        return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
    }

    int scale_guard(int guard) const {
        const int scaled = scale(guard);
        return guard > 0 && scaled == 0 ? 1 : scaled;
    }

private:
    // Every factor that is not a fraction with k up to 57 below.
    int scale_other(int value) const;

    float factor_;
    int64_t mantissa_ = 0;  // factor = mantissa * 2^exponent, |mantissa| below 2^24
    int exponent_ = 0;
    bool fraction_ = false;  // finite, exponent -k with k from 1 to 57
    int64_t half_ = 0;       // 2^k
    int shift_ = 0;          // k + 1
};

// Reads one decimal integer at `p` behind its white space (ascii::is_space):
// an optional sign, then decimal digits, leading zeros included ("010" is
// 10). Stores it in *value and returns the position behind it; nullptr
// (*value untouched) when there is none or it lies outside int.
const char *read_int(const char *p, int *value);

// True when `text` is a damage value the tool may rewrite: one decimal
// integer, or two with the comma right behind the first, each in the int
// range, with only white space in front of each and behind the last. An
// integer followed by anything else ("0x1E", "30, 0x10") makes it not plain.
bool is_plain_damage(const char *text);

// Reads a plain damage text into hit and guard (guard 0 when there is one
// number). Returns false, with both untouched or partly set, when the text
// is not plain (is_plain_damage).
bool read_damage(const char *text, int &hit, int &guard);

// True when `text` is white space, an optional sign, decimal digits in the
// int range, white space.
bool is_plain_decimal(const char *text);

// Reads `text` as one plain integer (is_plain_decimal). Returns true and
// stores the number in *value when it is one, false (and *value untouched)
// otherwise.
bool read_plain_int(const char *text, int *value);

// True when `text`, behind its white space and an optional sign, begins
// with a decimal digit: a value the old reading found a number in.
bool begins_with_decimal(const char *text);

// True when `text` has the factor's form: apart from white space around it,
// a whole decimal number (optional sign, digits with an optional point, an
// optional exponent with digits), whatever its size.
bool is_factor_form(const char *text);

// Reads the factor argument: a text of the factor's form (is_factor_form)
// that is finite once rounded to single precision.
// Returns false for anything else, and then leaves `factor` alone.
bool read_factor(const char *text, float &factor);

// `number` without an exponent, with the fewest digits that read back as the
// same single-precision number ("1.5", "0.8", "2"); a negative one in
// brackets, "(-1.5)"; -0 as "0". Not finite: "inf", "(-inf)" or "nan".
std::string number_text(float number);

#endif

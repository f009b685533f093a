#include "rewrite.h"

#include "bytes.h"
#include "lookup.h"
#include "seam.h"
#include "storage.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace tp_detail {
namespace {

// A formatted value: in `small` when it fits, else in `large`.
struct Value {
    char small[64];
    std::string large;
    const char *data = small;
    size_t size = 0;
};

// Writes `v` in decimal at `out`; returns the bytes written (at most 11).
inline size_t put_int(int v, char *out) {
    unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    size_t w = 0;
    if (v < 0) out[w++] = '-';
    // The values of a state file have few digits.
    if (magnitude < 10) {
        out[w] = static_cast<char>('0' + magnitude);
        return w + 1;
    }
    if (magnitude < 100) {
        out[w] = static_cast<char>('0' + magnitude / 10);
        out[w + 1] = static_cast<char>('0' + magnitude % 10);
        return w + 2;
    }
    char digits[10];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (n) out[w++] = digits[--n];
    return w;
}

// Formats "%s" of a text that is not NULL and returns true; false, with
// nothing read from `args`, for NULL.
[[gnu::noinline]] bool format_text(Value &value, va_list args) {
    va_list peek;
    va_copy(peek, args);
    const char *text = va_arg(peek, const char *);
    va_end(peek);
    if (!text) return false;
    value.size = std::strlen(text);
    if (value.size < sizeof value.small) {
        std::memcpy(value.small, text, value.size);
    } else {
        value.large.assign(text, value.size);
        value.data = value.large.data();
    }
    return true;
}

// Formats "%i", "%i, %i" and "%s" (of a text, not NULL), which the tool
// writes for every value, and returns true; false, with nothing read from
// `args`, for other formats.
inline bool format_directly(Value &value, const char *format, va_list args) {
    if (format[0] != '%') return false;
    if (format[1] == 's' && format[2] == '\0') return format_text(value, args);
    if (format[1] != 'i') return false;
    if (format[2] == '\0') {
        value.size = put_int(va_arg(args, int), value.small);
        return true;
    }
    if (format[2] != ',' || format[3] != ' ' || format[4] != '%' || format[5] != 'i' || format[6] != '\0')
        return false;
    size_t n = put_int(va_arg(args, int), value.small);
    value.small[n++] = ',';
    value.small[n++] = ' ';
    value.size = n + put_int(va_arg(args, int), value.small + n);
    return true;
}

// Formats like vsnprintf. Formats of plain text, "%i", "%d" and "%s" only,
// which the tool writes for every value, are formatted here without it when
// the result fits in `small`. Returns false when the format fails.
[[gnu::noinline]] bool format_value(Value &value, const char *format, va_list args) {
    // The arguments as given, for vsnprintf once the direct way gives up.
    va_list again;
    va_copy(again, args);
    constexpr size_t kRoom = sizeof value.small - 1;
    size_t n = 0;
    const char *f = format;
    for (; *f; ++f) {
        if (*f != '%') {
            if (n == kRoom) break;
            value.small[n++] = *f;
        } else if ((f[1] == 'i' || f[1] == 'd') && kRoom - n >= 11) {
            n += put_int(va_arg(args, int), value.small + n);
            ++f;
        } else if (f[1] == 's') {
            const char *text = va_arg(args, const char *);
            if (!text) break;
            const size_t length = std::strlen(text);
            if (length > kRoom - n) break;
            std::memcpy(value.small + n, text, length);
            n += length;
            ++f;
        } else {
            break;
        }
    }
    if (!*f) {
        va_end(again);
        value.size = n;
        return true;
    }
    va_list copy;
    va_copy(copy, again);
    const int total = std::vsnprintf(value.small, sizeof value.small, format, again);
    if (total >= 0 && static_cast<size_t>(total) >= sizeof value.small) {
        value.large.resize(static_cast<size_t>(total) + 1);
        std::vsnprintf(&value.large[0], value.large.size(), format, copy);
        value.large.resize(static_cast<size_t>(total));
        value.data = value.large.data();
    }
    va_end(copy);
    va_end(again);
    if (total < 0) return false;
    value.size = static_cast<size_t>(total);
    return true;
}

// Whether the bytes at `at`, in a line, are the value's text followed by
// `fill` spaces.
inline bool holds_value(const char *at, const Value &value, size_t fill) {
    return holds_text(at, value.data, value.size, fill);
}

// Replaces bytes [start, kept_from) of raw line r with `value` and, when
// `fill_to` lies beyond the value's end, spaces up to it; the bytes from
// kept_from on follow. The line is rebuilt over its own bytes where they have
// room (the loaded line's own, or those an earlier rewrite took), else in new
// room. Returns false when memory runs out; then nothing has changed.
bool put_value(TpStore &store, size_t r, size_t start, const Value &value, size_t fill_to, size_t kept_from) {
    char *const old = store.raw_lines[r];
    const size_t old_len = static_cast<size_t>(store.raw_lengths[r]);
    const size_t value_end = start + value.size;
    const size_t fill = fill_to > value_end ? fill_to - value_end : 0;
    const size_t kept = old_len - kept_from;
    const size_t len = value_end + fill + kept;
    if (len > static_cast<size_t>(INT_MAX)) return false;
    if (len == old_len && value_end + fill == kept_from && holds_value(old + start, value, fill))
        return true;  // the line as it is already
    if (seam::rewrite_fails()) return false;
    store.modified = true;

    const std::less<const char *> before;
    const char *loaded_begin = store.input.data();
    const bool loaded = !before(old, loaded_begin) && before(old, loaded_begin + store.input.size());
    const size_t room = loaded ? old_len : LineBlocks::room_of(old);
    char *dest = old;
    if (len > room) {
        // A line that keeps growing gets room to spare.
        dest = store.rewritten.allocate(loaded ? len : std::max(len, 2 * room));
        if (!dest) return false;
        std::memcpy(dest, old, start);
    }
    // The kept bytes move first: over its own bytes, the line's value may
    // take room they stood in.
    if (kept && dest + value_end + fill != old + kept_from) std::memmove(dest + value_end + fill, old + kept_from, kept);
    put_text(dest + start, value.data, value.size, fill);
    dest[len] = '\0';
    store.raw_lines[r] = dest;
    store.raw_lengths[r] = static_cast<int>(len);
    return true;
}

}  // namespace

int set_value(TpFile *file, const char *key, const char *format, va_list args) {
    Value value;
    if (!format_directly(value, format, args) && !format_value(value, format, args)) return 0;

    const int line = find_key_line(file, key);
    if (line < 0) return 0;
    TpStore &store = *file->store;
    const size_t r = static_cast<size_t>(store.raw_of_line[static_cast<size_t>(line)]);
    const char *old = store.raw_lines[r];
    // One pass over the line: its '=' in front of any ';' or NUL, then
    // the ';' or NUL behind it (the line's own NUL at its end at the
    // latest). Bytes from a NUL on never reach the clean view; they are
    // kept as they are.
    const size_t eq = find_stop(old, 0, '=', ';');
    if (old[eq] != '=') return -1;
    const size_t stop = find_stop(old, eq + 1, ';', ';');
    const bool comment = old[stop] == ';';
    size_t value_start = eq + 1;
    const bool tab_is_space = (store.options & TP_TAB_IS_SPACE) != 0;
    while (is_blank(old[value_start], tab_is_space)) ++value_start;

    // With a comment, spaces up to its column and the comment; without,
    // only the bytes from a NUL on.
    const size_t kept_from = stop;
    if (store.options & TP_KEEP_LINE_ENDS) {
        size_t value_end = kept_from;
        while (value_end > value_start && (old[value_end - 1] == ' ' || (old[value_end - 1] >= '\t' &&
                                                                          old[value_end - 1] <= '\r')))
            --value_end;
        if (value_end - value_start == value.size && holds_value(old + value_start, value, 0))
            return 1;
    }
    return put_value(store, r, value_start, value, comment ? stop : 0, kept_from) ? 1 : 0;
}

}  // namespace tp_detail

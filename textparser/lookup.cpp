#include "lookup.h"

#include "bytes.h"
#include "storage.h"

#include "platform/ascii.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace tp_detail {
namespace {

// find_key_line for a key of `n` bytes, by a search of the section; a line
// found is kept in `found`. Out of line, so that a lookup that finds its key
// kept takes a few instructions.
[[gnu::noinline]] int search_key_line(const TpFile *file, const char *key, size_t n) {
    const bool tab_is_space = (file->store->options & TP_TAB_IS_SPACE) != 0;
    char *const *const lines = file->lines;
    char *const *const end = lines + file->line_count;
    // A line may begin with the key when its first byte agrees with the
    // key's in all bits but the case bit of a letter. An empty key matches
    // a line that begins with '=' or a blank: its first byte, as every
    // clean line's, is no NUL.
    const unsigned key_first = static_cast<unsigned char>(key[0]);
    const unsigned case_bit = (key_first | 0x20u) - 'a' <= unsigned{'z' - 'a'} ? 0x20u : 0u;
    const unsigned first = key_first | case_bit;
    for (char *const *at = lines + file->body_start; at < end; ++at) {
        const unsigned c = static_cast<unsigned char>((*at)[0]);
        if (c == '[') break;
        if ((c | case_bit) != first && n) continue;
        const char *line = *at;
        // The clean lines stand back to back: a line that holds the key and
        // a byte behind it is at least n + 2 bytes long with its NUL.
        const char *next = at + 1 < end ? at[1] : file->text + file->store->end_marker_offset;
        if (static_cast<size_t>(next - line) < n + 2 || !same_bytes_nocase(line, key, n)) continue;
        if (line[n] == '=' || is_blank(line[n], tab_is_space)) {
            const int i = static_cast<int>(at - lines);
            TpStore::FoundKey &found = file->store->found;
            found.length = n;
            found.body_start = file->body_start;
            found.line = i;
            return i;
        }
    }
    return -1;
}

// The clean index of the key line of a key of `n` bytes. The clean view never changes
// after the load, so a key found before in the same section stays found;
// and a key of the same length that the line found begins with, in any
// case, finds the same first line.
inline int key_line(const TpFile *file, const char *key, size_t n) {
    const TpStore::FoundKey &found = file->store->found;
    if (found.body_start == file->body_start && found.length == n && found.line >= 0 &&
        same_bytes_nocase(file->lines[found.line], key, n))
        return found.line;
    return search_key_line(file, key, n);
}

}  // namespace

const char *first_section(TpFile *file) {
    file->section = -1;
    return next_section(file);
}

const char *next_section(TpFile *file) {
    ++file->section;
    if (file->section >= file->section_count) return nullptr;
    const int h = file->section_index[file->section];
    file->body_start = h + 1;
    file->cursor = h + 1;
    file->body_offset = (h + 1 < file->line_count) ? static_cast<int>(file->lines[h + 1] - file->text)
                                                   : file->store->end_marker_offset;
    file->at_section_end = 0;
    return file->lines[h];
}

int prefix_match_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        if (!*a || !*b) return 1;
        if (!ascii::same_nocase(*a, *b)) return 0;
    }
}

int nmatch_nocase(const char *a, const char *b, int n) {
    for (int i = 0; i < n; ++i) {
        if (!ascii::same_nocase(a[i], b[i])) return 0;
        if (!a[i] || !b[i]) return 0;
    }
    return 1;
}

int find_key_line(TpFile *file, const char *key) {
    const size_t len = std::strlen(key);
    if (len > static_cast<size_t>(INT_MAX)) return -1;
    return key_line(file, key, len);
}

const char *find_value(TpFile *file, const char *key) {
    const size_t len = std::strlen(key);
    const int i = len > static_cast<size_t>(INT_MAX) ? -1 : key_line(file, key, len);
    if (i < 0) return nullptr;
    file->cursor = i + 1;
    if (file->cursor == file->line_count || file->lines[file->cursor][0] == '[') file->at_section_end = 1;
    const bool tab_is_space = (file->store->options & TP_TAB_IS_SPACE) != 0;
    // Mostly the '=' stands right behind the key's blanks.
    const char *const behind = file->lines[i] + len;
    const char *eq = behind;
    while (is_blank(*eq, tab_is_space)) ++eq;
    if (*eq != '=') eq = std::strchr(behind, '=');
    if (!eq) return nullptr;
    ++eq;
    while (is_blank(*eq, tab_is_space)) ++eq;
    return eq;
}

int get_int(TpFile *file, const char *key, int *out) {
    const char *value = find_value(file, key);
    if (!value) return 0;
    const char *p = value;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= 1LL << 32) magnitude = magnitude * 10 + (*p - '0');
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *out = static_cast<int>(v);
    return 1;
}

int scan_text(const char *text, const char *format, va_list args) { return std::vsscanf(text, format, args); }

int scan_value(TpFile *file, const char *key, const char *format, va_list args) {
    const char *value = find_value(file, key);
    return value ? scan_text(value, format, args) : 0;
}


}  // namespace tp_detail

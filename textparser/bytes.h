// Private to the library: scanning and comparing bytes, with SSE2 where the
// compiler has it, else eight bytes at a time (or one by one on big-endian
// machines). Built with TP_PORTABLE_SCAN (HITSCALE_PORTABLE_SCAN), the
// portable versions are used everywhere.
//
// Reads behind a line: every line the library scans has fifteen readable
// bytes behind its NUL (loaded lines in the padded input, rewritten lines in
// their blocks), and the input has sixteen behind its end.
#ifndef TEXTPARSER_BYTES_H
#define TEXTPARSER_BYTES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__) && !defined(TP_PORTABLE_SCAN)
#define TP_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace tp_detail {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1a';

// A space, or a tab where tabs count as spaces.
inline bool is_blank(char c, bool tab_is_space) { return c == ' ' || (tab_is_space && c == '\t'); }

// The first line feed in [from, limit), or `limit`.
inline const char *find_lf(const char *from, const char *limit) {
    const void *lf = std::memchr(from, kLF, static_cast<size_t>(limit - from));
    return lf ? static_cast<const char *>(lf) : limit;
}

// The eight bytes at `p`.
inline uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The n bytes at `p` (n from 1 to 7) as one word that holds each of them:
// two words that agree hold the same bytes.
inline uint64_t short_word(const char *p, size_t n) {
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return head | (uint64_t{tail} << 32);
    }
    const auto byte = [p](size_t k) { return uint64_t{static_cast<unsigned char>(p[k])}; };
    return byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
}

// Whether the eight bytes of `a` and `b` agree, ASCII letters in any case:
// where they differ, only in the bit that tells a letter's case, at a letter.
inline bool same_word_nocase(uint64_t a, uint64_t b) {
    const uint64_t differ = a ^ b;
    if (differ == 0) return true;
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const uint64_t lower = a | (ones * 0x20);
    const uint64_t low7 = lower & ~highs;
    // The high bit of each byte of `a` that is a letter; no sum carries into
    // the next byte.
    const uint64_t letters = (low7 + ones * (0x80 - 'a')) & ~(low7 + ones * (0x80 - 'z' - 1)) & ~lower & highs;
    return (differ & ~(letters >> 2)) == 0;
}

// Whether the n bytes at `a` and at `b`, which hold no NUL, agree, ASCII
// letters in any case.
inline bool same_bytes_nocase(const char *a, const char *b, size_t n) {
    if (n == 0) return true;
    if (n < 8) return same_word_nocase(short_word(a, n), short_word(b, n));
    for (size_t k = 0; k + 8 < n; k += 8)
        if (!same_word_nocase(load_word(a + k), load_word(b + k))) return false;
    return same_word_nocase(load_word(a + n - 8), load_word(b + n - 8));
}

#if defined(TP_SCAN_SSE2)
// The sixteen bytes at `p`.
inline __m128i load16(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Of sixteen bytes, the first n (at most 16) all ones, the others zero.
inline __m128i first_bytes(size_t n) {
    static const char masks[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return load16(masks + 16 - n);
}

// The text's `size` bytes followed by spaces, sixteen bytes in all.
inline __m128i text_and_spaces(const char *text, size_t size) {
    const __m128i mask = first_bytes(size);
    return _mm_or_si128(_mm_and_si128(mask, load16(text)), _mm_andnot_si128(mask, _mm_set1_epi8(' ')));
}
#else
// The high bit of each byte of `word` that equals `c`, and possibly of some
// bytes behind the first such one; read little-endian, the lowest set bit is
// exact.
inline uint64_t bytes_equal(uint64_t word, char c) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const uint64_t v = word ^ (ones * static_cast<unsigned char>(c));
    return (v - ones) & ~v & highs;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordScan = true;
// Index of the first flagged byte; `flags` is not 0.
inline size_t first_flagged(uint64_t flags) { return static_cast<size_t>(__builtin_ctzll(flags)) / 8; }
#else
constexpr bool kWordScan = false;
inline size_t first_flagged(uint64_t) { return 0; }
#endif
#endif

// The bytes copy_block copies at once.
#if defined(TP_SCAN_SSE2)
constexpr size_t kCopyStep = 16;
#else
constexpr size_t kCopyStep = 8;
#endif

// Copies the kCopyStep bytes at `q` to `out` and returns the index of the
// first copy stop (line feed, carriage return, ';' or NUL) among them, or
// kCopyStep when there is none.
inline size_t copy_block(const char *q, char *out) {
#if defined(TP_SCAN_SSE2)
    const __m128i bytes = load16(q);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLF))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCR)),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    return mask ? static_cast<size_t>(__builtin_ctz(mask)) : kCopyStep;
#else
    const uint64_t word = load_word(q);
    std::memcpy(out, &word, sizeof word);
    const uint64_t stops = bytes_equal(word, '\0') | bytes_equal(word, kLF) | bytes_equal(word, kCR) |
                           bytes_equal(word, ';');
    if (!stops) return kCopyStep;
    if (kWordScan) return first_flagged(stops);
    size_t k = 0;
    while (q[k] != kLF && q[k] != kCR && q[k] != ';' && q[k] != '\0') ++k;
    return k;
#endif
}

// Index of the first `a`, `b` or NUL in `line` from `at` on, `at` at or in
// front of the line's NUL.
inline size_t find_stop(const char *line, size_t at, char a, char b) {
#if defined(TP_SCAN_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i a_bytes = _mm_set1_epi8(a);
    const __m128i b_bytes = _mm_set1_epi8(b);
    for (;; at += 16) {
        const __m128i bytes = load16(line + at);
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, a_bytes), _mm_cmpeq_epi8(bytes, b_bytes)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask) return at + static_cast<size_t>(__builtin_ctz(mask));
    }
#else
    if (kWordScan) {
        for (;; at += 8) {
            const uint64_t word = load_word(line + at);
            const uint64_t flags = bytes_equal(word, '\0') | bytes_equal(word, a) | bytes_equal(word, b);
            if (flags) return at + first_flagged(flags);
        }
    }
    while (line[at] != a && line[at] != b && line[at] != '\0') ++at;
    return at;
#endif
}

// The line feeds among the `size` bytes at `data`.
inline size_t count_line_feeds(const char *data, size_t size) {
    size_t total = 0;
    size_t i = 0;
#if defined(TP_SCAN_SSE2)
    // Sixteen byte counters at once, summed before any passes 255.
    const __m128i lf = _mm_set1_epi8(kLF);
    while (size - i >= 16) {
        const size_t end = i + std::min<size_t>((size - i) / 16, 255) * 16;
        __m128i counts = _mm_setzero_si128();
        for (; i < end; i += 16) counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(load16(data + i), lf));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    return total + static_cast<size_t>(std::count(data + i, data + size, kLF));
}

// Whether the bytes at `at`, in a line, are the `size` bytes of `text`
// followed by `fill` spaces. `text` has sixteen readable bytes when size and
// fill together are sixteen or fewer: then, with SSE2, the sixteen bytes
// from `at` are compared at once and the few bytes of a value take neither a
// call nor a branch on their number.
inline bool holds_text(const char *at, const char *text, size_t size, size_t fill) {
#if defined(TP_SCAN_SSE2)
    if (size + fill <= 16) {
        const unsigned equal = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(load16(at), text_and_spaces(text, size))));
        const unsigned wanted = (1u << (size + fill)) - 1;
        return (equal & wanted) == wanted;
    }
#endif
    return std::memcmp(at, text, size) == 0 && std::all_of(at + size, at + size + fill, [](char c) { return c == ' '; });
}

// Writes the `size` bytes of `text` followed by `fill` spaces at `to`, in a
// line with room for them; `text` as for holds_text. With SSE2 and sixteen
// bytes or fewer, by writing back the sixteen bytes from `to`, the others as
// they are.
inline void put_text(char *to, const char *text, size_t size, size_t fill) {
#if defined(TP_SCAN_SSE2)
    if (size + fill <= 16) {
        const __m128i mask = first_bytes(size + fill);
        const __m128i kept = _mm_andnot_si128(mask, load16(to));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                         _mm_or_si128(_mm_and_si128(mask, text_and_spaces(text, size)), kept));
        return;
    }
#endif
    std::memcpy(to, text, size);
    std::memset(to + size, ' ', fill);
}

}  // namespace tp_detail

#endif

#include "textparser.h"

#include "seam.h"
#include "store.h"
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define TP_NOINLINE __attribute__((noinline))
#else
#define TP_NOINLINE
#endif

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1a';

int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Where the input ends: at the first Ctrl-Z from `from` on that a carriage
// return does not carry (an odd run of carriage returns in front of it makes
// it text).
size_t text_mode_end(const char *data, size_t size, size_t from = 0) {
    while (from < size) {
        const void *hit = std::memchr(data + from, kCtrlZ, size - from);
        if (!hit) break;
        size_t at = static_cast<size_t>(static_cast<const char *>(hit) - data);
        size_t run = 0;
        while (run < at && data[at - 1 - run] == kCR) ++run;
        if (run % 2 == 0) return at;
        from = at + 1;
    }
    return size;
}

bool is_blank(char c, bool tab_is_space) { return c == ' ' || (tab_is_space && c == '\t'); }

// Builds the clean line of bytes [s, e) (no line feed inside) at `out`, NUL
// included; returns its length, 0 when nothing remains. Lines without a
// carriage return or NUL take the loader's direct copy instead.
size_t clean_line(const char *s, const char *e, char *out, bool tab_is_space) {
    // Text-mode reading: a carriage return is dropped and the byte behind it
    // taken whatever it is, so only the second of two is kept.
    size_t n = 0;
    for (const char *p = s; p < e; ++p) {
        char c = *p;
        if (c == kCR) {
            if (p + 1 < e && p[1] == kCR) {
                out[n++] = kCR;
                ++p;
            }
            continue;
        }
        if (c == '\0' || c == ';') break;
        out[n++] = c;
    }
    size_t lead = 0;
    while (lead < n && is_blank(out[lead], tab_is_space)) ++lead;
    while (n > lead && is_blank(out[n - 1], tab_is_space)) --n;
    if (n == lead) return 0;
    if (lead) std::memmove(out, out + lead, n - lead);
    n -= lead;
    out[n] = '\0';
    return n;
}

bool is_header(const char *line, size_t n) { return n >= 1 && line[0] == '[' && line[n - 1] == ']'; }

// The high bit of each byte of `word` that equals `c`, and possibly of some
// bytes behind the first such one; read little-endian, the lowest set bit is
// exact.
uint64_t bytes_equal(uint64_t word, char c) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const uint64_t v = word ^ (ones * static_cast<unsigned char>(c));
    return (v - ones) & ~v & highs;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordScan = true;
// Index of the first flagged byte; `flags` is not 0.
size_t first_flagged(uint64_t flags) { return static_cast<size_t>(__builtin_ctzll(flags)) / 8; }
#else
constexpr bool kWordScan = false;
size_t first_flagged(uint64_t) { return 0; }
#endif

// The loader copies a line sixteen bytes at a time (with SSE2), else eight:
// the text block never gets ahead of the input, and both have room for
// sixteen bytes behind their end.
#if defined(__SSE2__) && defined(__GNUC__)
#define TP_COPY_SSE2 1
#else
// The copy stops among the eight bytes of `word`: 0 when there is none.
uint64_t copy_stops(uint64_t word) {
    return bytes_equal(word, '\0') | bytes_equal(word, kLF) | bytes_equal(word, kCR) | bytes_equal(word, ';');
}

// Index of the first copy stop (line feed, carriage return, ';' or NUL) in
// the eight bytes at `q`; `stops`, their copy_stops, is not 0.
size_t first_stop(const char *q, uint64_t stops) {
    if (kWordScan) return first_flagged(stops);
    size_t k = 0;
    while (q[k] != kLF && q[k] != kCR && q[k] != ';' && q[k] != '\0') ++k;
    return k;
}
#endif

// Index of the first `a`, `b` or NUL in `line` from `at` on, where the
// line's own bytes end with the NUL at `length`. Sixteen bytes (with SSE2),
// else eight, are read at once where they are all the line's own: the bytes
// behind it may be another line's, which another walk rewrites meanwhile.
size_t find_stop(const char *line, size_t length, size_t at, char a, char b) {
#if defined(TP_COPY_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i a_bytes = _mm_set1_epi8(a);
    const __m128i b_bytes = _mm_set1_epi8(b);
    for (; at + 16 <= length + 1; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, a_bytes), _mm_cmpeq_epi8(bytes, b_bytes)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask) return at + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    if (kWordScan) {
        for (; at + 8 <= length + 1; at += 8) {
            uint64_t word;
            std::memcpy(&word, line + at, sizeof word);
            const uint64_t flags = bytes_equal(word, '\0') | bytes_equal(word, a) | bytes_equal(word, b);
            if (flags) return at + first_flagged(flags);
        }
    }
    while (line[at] != a && line[at] != b && line[at] != '\0') ++at;
    return at;
}

// The line feeds among the `size` bytes at `data`.
size_t count_line_feeds(const char *data, size_t size) {
    size_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen byte counters at once, summed before any passes 255.
    const __m128i lf = _mm_set1_epi8(kLF);
    while (size - i >= 16) {
        const size_t end = i + std::min<size_t>((size - i) / 16, 255) * 16;
        __m128i counts = _mm_setzero_si128();
        for (; i < end; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    return total + static_cast<size_t>(std::count(data + i, data + size, kLF));
}

// Sizes an array for the most it may need; slots stay unwritten. An array
// that the load fills whole gets its pages at once.
template <class T>
void size_slots(tp_detail::Slots<T> &slots, size_t count, bool filled = false) {
    slots.reserve(count);
    tp_detail::advise_large_pages(slots.data(), count * sizeof(T));
    if (filled) tp_detail::populate(slots.data(), count * sizeof(T));
    slots.resize(count);
}

const char *find_lf(const char *from, const char *limit) {
    const void *lf = std::memchr(from, kLF, static_cast<size_t>(limit - from));
    return lf ? static_cast<const char *>(lf) : limit;
}

// Copies the kCopyStep bytes at `q` to `out` and returns the index of the
// first copy stop (line feed, carriage return, ';' or NUL) among them, or
// kCopyStep when there is none.
#if defined(TP_COPY_SSE2)
constexpr size_t kCopyStep = 16;
inline size_t copy_block(const char *q, char *out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLF))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCR)),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    return mask ? static_cast<size_t>(__builtin_ctz(mask)) : kCopyStep;
}
#else
constexpr size_t kCopyStep = 8;
inline size_t copy_block(const char *q, char *out) {
    uint64_t word;
    std::memcpy(&word, q, sizeof word);
    std::memcpy(out, &word, sizeof word);
    const uint64_t stops = copy_stops(word);
    return stops ? first_stop(q, stops) : kCopyStep;
}
#endif

// Copies the clean line that starts at `from` to `write` when no carriage
// return or NUL stands in front of its comment or line end, storing nothing
// at or behind `store_end`: sets `n` to its length (NUL-terminated when not
// 0), moves `written_end` over the bytes written (also when it gives up) and
// returns its line feed (or `limit`). Returns nullptr for a line that needs
// clean_line, or more room than there is. TabIsSpace: tabs are trimmed like
// spaces.
template <bool TabIsSpace>
const char *copy_plain_line(const char *from, const char *limit, char *write, const char *store_end,
                            char *&written_end, size_t &n) {
    const char *q = from;
    while (is_blank(*q, TabIsSpace)) ++q;
    char *out = write;
    for (;;) {
        if (store_end - out < static_cast<std::ptrdiff_t>(kCopyStep)) {
            if (out > written_end) written_end = out;
            return nullptr;
        }
        const size_t k = copy_block(q, out);
        if (k < kCopyStep) {
            if (out + kCopyStep > written_end) written_end = out + kCopyStep;
            q += k;
            out += k;
            break;
        }
        q += kCopyStep;
        out += kCopyStep;
    }
    const char *lf;
    if (*q == kCR && q + 1 < limit && q[1] == kLF) {
        lf = q + 1;
    } else if (*q == kLF) {
        lf = q;
    } else if (*q == ';') {
        lf = find_lf(q, limit);
    } else if (q == limit) {
        lf = limit;
    } else {
        return nullptr;
    }
    while (out > write && is_blank(out[-1], TabIsSpace)) --out;
    n = static_cast<size_t>(out - write);
    if (n) *out = '\0';
    return lf;
}

// The search for the first Ctrl-Z of a large input, by several threads.
struct CtrlZSearch {
    const char *data;
    size_t size;
    size_t pieces;
    std::vector<size_t> first;  // per piece: the first Ctrl-Z in it, or `size`
};

void find_ctrl_z(void *context, size_t k) {
    CtrlZSearch &search = *static_cast<CtrlZSearch *>(context);
    const size_t from = tp_detail::piece_begin(search.size, search.pieces, k);
    const size_t to = tp_detail::piece_begin(search.size, search.pieces, k + 1);
    const void *hit = std::memchr(search.data + from, kCtrlZ, to - from);
    search.first[k] = hit ? static_cast<size_t>(static_cast<const char *>(hit) - search.data) : search.size;
}

// text_mode_end of the whole input; a large one is searched for its first
// Ctrl-Z by `threads` threads at once.
size_t input_end(const char *data, size_t size, size_t threads) {
    if (threads < 2 || size < (size_t{16} << 20)) return text_mode_end(data, size);
    CtrlZSearch search{data, size, threads, std::vector<size_t>(threads, size)};
    tp_detail::run_all(threads, find_ctrl_z, &search, threads);
    return text_mode_end(data, size, *std::min_element(search.first.begin(), search.first.end()));
}

// Ends the input at its text-mode end (searched for by `threads` threads
// where it is large), keeping what follows as the raw view's tail, and pads
// it with zeros: the first terminates a last line that has no line feed; all
// of them let the line scan read eight bytes at a time. Returns the size of
// the input left.
size_t end_input(TpStore &store, bool with_raw, size_t threads) {
    tp_detail::Bytes &in = store.input;
    const size_t size = input_end(in.data(), in.size(), threads);
    if (with_raw) store.tail.assign(in.begin() + static_cast<std::ptrdiff_t>(size), in.end());
    in.resize(size);
    in.resize(size + tp_detail::input_padding, '\0');
    return size;
}

// Sizes every array once for the most it can need: a line per line feed,
// one more for a last line without one (`raw_total` in all), and the text
// for `size` bytes of input. False when there are too many lines or no
// memory for the text.
bool size_arrays(TpStore &store, size_t size, size_t raw_total, bool with_raw) {
    if (raw_total >= static_cast<size_t>(INT_MAX)) return tp_detail::fail(tp_detail::error_too_large);
    store.text.reset(static_cast<char *>(std::calloc(size + 16, 1)));
    if (!store.text) return tp_detail::fail(tp_detail::error_no_memory);
    tp_detail::advise_large_pages(store.text.get(), size + 16);
    size_slots(store.lines, raw_total + 1);
    size_slots(store.section_index, raw_total + 1);
    if (with_raw) {
        size_slots(store.raw_of_line, raw_total + 1);
        size_slots(store.raw_lines, raw_total + 1, true);
        size_slots(store.raw_lengths, raw_total, true);
        // One slot more, so that a file without lines has an array too.
        if (store.options & TP_KEEP_LINE_ENDS) size_slots(store.line_ends, raw_total + 1, true);
    }
    return true;
}

// What the line scan of a part found.
struct Scanned {
    size_t clean_count = 0;
    size_t header_count = 0;
    size_t raw_count = 0;
    size_t crlf_count = 0;        // raw lines that end in CR LF
    size_t text_bytes = 0;        // clean lines with their NULs
    char *written_end = nullptr;  // behind the bytes any line wrote into the text
};

// A stretch of the input, [begin, end), that starts at a line start and, but
// for the last part, ends behind a line feed. Its raw lines go to the slots
// from raw_base on, its clean lines and headers to those from clean_base and
// header_base on, its clean text to [text_at, text_end), where nothing is
// stored behind text_end. Lines from careful_from on are split without
// reading a byte behind the part's end.
struct Part {
    size_t begin = 0;
    size_t end = 0;
    size_t careful_from = 0;
    size_t raw_base = 0;
    size_t clean_base = 0;
    size_t header_base = 0;
    char *text_at = nullptr;
    char *text_end = nullptr;
    Scanned scanned;
    bool out_of_memory = false;  // the worker found no memory for its scratch room
};

// Builds the clean line that starts at `clean_from` (its line feed, or
// `limit`, behind it) at `write`, storing nothing at or behind `store_end`,
// and sets `n` to its length; `spare` holds a line that would not fit, which
// is then copied to `write` when `copy_spare` (it fits: the part's text is
// measured) and left there otherwise. Returns where the clean line is and
// sets `lf`.
template <bool TabIsSpace>
const char *make_clean_line(const char *clean_from, const char *limit, bool careful, char *write,
                            const char *store_end, char *&written_end, size_t &n, const char *&lf,
                            std::string &spare, bool copy_spare) {
    lf = careful ? nullptr : copy_plain_line<TabIsSpace>(clean_from, limit, write, store_end, written_end, n);
    if (lf) return write;
    lf = find_lf(clean_from, limit);
    const size_t span = static_cast<size_t>(lf - clean_from);
    if (store_end - write > static_cast<std::ptrdiff_t>(span)) {
        n = clean_line(clean_from, lf, write, TabIsSpace);
        if (write + span + 1 > written_end) written_end = write + span + 1;
        return write;
    }
    spare.resize(span + 1);
    n = clean_line(clean_from, lf, &spare[0], TabIsSpace);
    if (!copy_spare) return spare.data();
    if (n) {
        std::memcpy(write, spare.data(), n + 1);
        if (write + n + 1 > written_end) written_end = write + n + 1;
    }
    return write;
}

// Splits the part's bytes into lines. Building (kBuild), each clean line goes
// into the text, with its index (and, for a header, its place in
// section_index); with the raw view each raw line is made a C string in
// place. Else only counts and measures, in `scratch`, writing nothing else.
template <bool kBuild, bool TabIsSpace>
void scan_part(TpStore &store, Part &part, bool with_raw, std::vector<char> &scratch) {
    char *const base = store.input.data();
    const char *const limit = base + part.end;
    char **const lines = store.lines.data();
    int *const headers = store.section_index.data();
    int *const raw_of_line = store.raw_of_line.data();
    char **const raw_lines = store.raw_lines.data();
    int *const raw_lengths = store.raw_lengths.data();
    unsigned char *const line_ends = store.line_ends.data();

    char *write = kBuild ? part.text_at : scratch.data();
    const char *const store_end = kBuild ? part.text_end : scratch.data() + scratch.size();
    char *written_end = write;
    std::string spare;
    size_t clean_slot = part.clean_base;
    size_t header_slot = part.header_base;
    size_t raw_index = part.raw_base;
    size_t crlf_count = 0;
    size_t text_bytes = 0;
    size_t pos = part.begin;
    while (pos < part.end) {
        char *const line = base + pos;
        const char *clean_from = line;
        if (pos == 0 && part.end >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0) clean_from += 3;

        size_t n = 0;
        const char *lf = nullptr;
        const char *clean = make_clean_line<TabIsSpace>(clean_from, limit, pos >= part.careful_from, write, store_end,
                                                        written_end, n, lf, spare, kBuild);
        if (n) {
            if (kBuild) {
                lines[clean_slot] = write;
                if (with_raw) raw_of_line[clean_slot] = static_cast<int>(raw_index);
            }
            if (is_header(clean, n)) {
                if (kBuild) headers[header_slot] = static_cast<int>(clean_slot);
                ++header_slot;
            }
            ++clean_slot;
            text_bytes += n + 1;
            if (kBuild) write += n + 1;
        }
        if (kBuild && with_raw) {
            char *raw_end = base + (lf - base);
            const bool crlf = lf < limit && raw_end > line && raw_end[-1] == kCR;
            if (crlf) {
                --raw_end;
                ++crlf_count;
            }
            if (line_ends) line_ends[raw_index] = crlf ? TP_LINE_END_CRLF : lf < limit ? TP_LINE_END_LF : TP_LINE_END_NONE;
            raw_lines[raw_index] = line;
            raw_lengths[raw_index] = static_cast<int>(raw_end - line);
            *raw_end = '\0';
        }
        ++raw_index;
        pos = static_cast<size_t>(lf - base) + 1;
    }
    part.scanned.clean_count = clean_slot - part.clean_base;
    part.scanned.header_count = header_slot - part.header_base;
    part.scanned.raw_count = raw_index - part.raw_base;
    part.scanned.crlf_count = crlf_count;
    part.scanned.text_bytes = text_bytes;
    part.scanned.written_end = kBuild ? written_end : nullptr;
}

template <bool kBuild>
void scan_part(TpStore &store, Part &part, bool with_raw) {
    std::vector<char> scratch(kBuild ? 0 : 64 << 10);
    if (store.options & TP_TAB_IS_SPACE)
        scan_part<kBuild, true>(store, part, with_raw, scratch);
    else
        scan_part<kBuild, false>(store, part, with_raw, scratch);
}

// Cuts `size` bytes at `base` into at most `most` parts of at least
// `least` bytes each, each but the last ending behind a line feed.
std::vector<Part> plan_parts(const char *base, size_t size, size_t least, size_t most) {
    std::vector<Part> parts;
    size_t count = least ? size / least : most;
    count = std::max<size_t>(1, std::min(count, most));
    size_t begin = 0;
    for (size_t k = 1; k < count && begin < size; ++k) {
        const size_t target = std::max(begin + 1, size / count * k);
        if (target >= size) break;
        const void *lf = std::memchr(base + target, kLF, size - target);
        if (!lf) break;
        const size_t end = static_cast<size_t>(static_cast<const char *>(lf) - base) + 1;
        if (end >= size) break;
        Part part;
        part.begin = begin;
        part.end = end;
        parts.push_back(part);
        begin = end;
    }
    Part last;
    last.begin = begin;
    last.end = size;
    parts.push_back(last);
    // Every part but the last splits its last line carefully: bytes behind
    // its end belong to the next part, which writes into them meanwhile.
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        Part &part = parts[k];
        size_t from = part.end - 1;
        while (from > part.begin && base[from - 1] != kLF) --from;
        part.careful_from = from;
    }
    parts.back().careful_from = size;
    return parts;
}

// The parts, for the workers, one part each.
struct PartWork {
    TpStore *store;
    std::vector<Part> *parts;
    bool with_raw;
};

template <bool kBuild>
void scan_one_part(void *context, size_t k) {
    PartWork &work = *static_cast<PartWork *>(context);
    Part &part = (*work.parts)[k];
    try {
        scan_part<kBuild>(*work.store, part, work.with_raw);
    } catch (...) {
        part.out_of_memory = true;
    }
}

// Whether a worker ran out of memory; it keeps the reason.
bool any_out_of_memory(const std::vector<Part> &parts) {
    for (const Part &part : parts) {
        if (part.out_of_memory) return !tp_detail::fail(tp_detail::error_no_memory);
    }
    return false;
}

// Splits the input into lines as one part: the arrays are sized by its line
// feeds. Returns the record's scan, or false when the arrays cannot be had.
bool scan_whole(TpStore &store, size_t size, bool with_raw, Scanned &scanned) {
    const char *const base = store.input.data();
    const size_t raw_total = count_line_feeds(base, size) + (size && base[size - 1] != kLF ? 1 : 0);
    if (!size_arrays(store, size, raw_total, with_raw)) return false;
    Part whole;
    whole.end = size;
    whole.careful_from = size;
    whole.text_at = store.text.get();
    whole.text_end = whole.text_at + size + 16;
    scan_part<true>(store, whole, with_raw);
    scanned = whole.scanned;
    return true;
}

// Splits the input into lines as `parts`, each by a worker of its own: a
// first round measures each part, so that the second can put its lines,
// text and slots where they belong. Returns the record's scan, or false when
// the arrays cannot be had (or the rounds disagree).
bool scan_parts(TpStore &store, std::vector<Part> &parts, const tp_detail::PartPlan &plan, size_t size, bool with_raw,
                Scanned &scanned) {
    PartWork work{&store, &parts, with_raw};
    tp_detail::run_all(parts.size(), scan_one_part<false>, &work, plan.threads);
    if (any_out_of_memory(parts)) return false;
    size_t raw_total = 0;
    for (const Part &part : parts) raw_total += part.scanned.raw_count;
    if (!size_arrays(store, size, raw_total, with_raw)) return false;
    char *text = store.text.get();
    Scanned all;
    for (size_t k = 0; k < parts.size(); ++k) {
        Part &part = parts[k];
        part.raw_base = all.raw_count;
        part.clean_base = all.clean_count;
        part.header_base = all.header_count;
        part.text_at = text + all.text_bytes;
        // The last part may store up to the block's end; it is zeroed behind
        // the end marker.
        part.text_end = k + 1 < parts.size() ? part.text_at + part.scanned.text_bytes : text + size + 16;
        all.raw_count += part.scanned.raw_count;
        all.clean_count += part.scanned.clean_count;
        all.header_count += part.scanned.header_count;
        all.text_bytes += part.scanned.text_bytes;
    }
    const std::vector<Part> measured = parts;
    tp_detail::run_all(parts.size(), scan_one_part<true>, &work, plan.threads);
    if (any_out_of_memory(parts)) return false;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Scanned &built = parts[k].scanned;
        const Scanned &counted = measured[k].scanned;
        // Both rounds split the same bytes the same way; should they ever
        // not, the record is not to be trusted.
        if (built.raw_count != counted.raw_count || built.clean_count != counted.clean_count ||
            built.header_count != counted.header_count || built.text_bytes != counted.text_bytes)
            return tp_detail::fail(0);
        all.crlf_count += built.crlf_count;
    }
    all.written_end = parts.back().scanned.written_end;
    scanned = all;
    return true;
}

// Puts the end marker behind the last clean line, with only zeros behind it,
// ends every array with its closing slot and makes the record that points
// into the store, which it takes over.
TpFile *finish_record(std::unique_ptr<TpStore> store, const Scanned &scanned, size_t file_size, bool with_raw) {
    char *const text = store->text.get();
    char *const text_end = text + scanned.text_bytes;
    store->end_marker_offset = static_cast<int>(scanned.text_bytes);
    std::memcpy(text_end, TP_END_MARKER, sizeof TP_END_MARKER);
    char *const marker_end = text_end + sizeof TP_END_MARKER;
    if (scanned.written_end > marker_end)
        std::memset(marker_end, 0, static_cast<size_t>(scanned.written_end - marker_end));

    store->lines[scanned.clean_count] = nullptr;
    store->lines.resize(scanned.clean_count + 1);
    store->section_index[scanned.header_count] = 0;
    store->section_index.resize(scanned.header_count + 1);
    if (with_raw) {
        store->raw_of_line[scanned.clean_count] = 0;
        store->raw_of_line.resize(scanned.clean_count + 1);
        store->raw_lines[scanned.raw_count] = nullptr;
    }

    auto file = std::make_unique<TpFile>();
    *file = TpFile{};
    file->text = text;
    file->file_size = static_cast<int>(file_size);
    file->line_count = static_cast<int>(scanned.clean_count);
    file->lines = store->lines.data();
    file->section_count = static_cast<int>(scanned.header_count);
    file->section_index = store->section_index.data();
    if (with_raw) {
        TpRawLines &raw = store->raw_record;
        raw.raw_count = static_cast<int>(scanned.raw_count);
        raw.raw_capacity = static_cast<int>(store->raw_lines.size());
        raw.raw_lines = store->raw_lines.data();
        raw.raw_of_line = store->raw_of_line.data();
        raw.raw_lengths = store->raw_lengths.data();
        raw.tail = store->tail.data();
        raw.tail_length = static_cast<int>(store->tail.size());
        raw.line_ends = (store->options & TP_KEEP_LINE_ENDS) ? store->line_ends.data() : nullptr;
        file->raw = &raw;
        // Written with CR LF after every line, a line that ended otherwise
        // comes back other than it was read.
        store->modified = !raw.line_ends && scanned.crlf_count != scanned.raw_count;
    }
    file->store = store.release();
    return file.release();
}

TpFile *build(std::unique_ptr<TpStore> store, size_t file_size, bool with_raw, const tp_detail::PartPlan &plan) {
    const size_t size = end_input(*store, with_raw, plan.threads);
    std::vector<Part> parts = plan_parts(store->input.data(), size, plan.least_bytes, plan.most_parts);
    Scanned scanned;
    const bool scanned_all = parts.size() == 1 ? scan_whole(*store, size, with_raw, scanned)
                                               : scan_parts(*store, parts, plan, size, with_raw, scanned);
    if (!scanned_all) return nullptr;
    return finish_record(std::move(store), scanned, file_size, with_raw);
}

TpFile *load_store(std::unique_ptr<TpStore> store, size_t file_size, int flag, int options,
                   const tp_detail::PartPlan &plan = tp_detail::default_plan()) {
    if (store->input.size() > tp_detail::max_input) return tp_detail::fail(tp_detail::error_too_large), nullptr;
    store->options = options;
    return build(std::move(store), file_size, flag == 1, plan);
}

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
TP_NOINLINE bool format_text(Value &value, va_list args) {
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
TP_NOINLINE bool format_value(Value &value, const char *format, va_list args) {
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

// The eight bytes at `p`.
uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The n bytes at `p` (n from 1 to 7) as one word that holds each of them:
// two words that agree hold the same bytes.
uint64_t short_word(const char *p, size_t n) {
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return head | (uint64_t{tail} << 32);
    }
    const auto byte = [p](size_t k) { return uint64_t{static_cast<unsigned char>(p[k])}; };
    return byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
}

#if defined(TP_COPY_SSE2)
// The sixteen bytes at `p`.
__m128i load16(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Of sixteen bytes, the first n (at most 16) all ones, the others zero.
__m128i first_bytes(size_t n) {
    static const char masks[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return load16(masks + 16 - n);
}

// Whether the first n (at most 16) of the sixteen bytes at `p` are `bytes`' own.
bool first_equal(const char *p, __m128i bytes, size_t n) {
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), bytes)));
    const unsigned wanted = (1u << n) - 1;
    return (equal & wanted) == wanted;
}

// Puts the first n (at most 16) of `bytes` at `to` by writing the sixteen
// bytes there, the others as they are.
void put_first(char *to, __m128i bytes, size_t n) {
    const __m128i mask = first_bytes(n);
    const __m128i kept = _mm_andnot_si128(mask, load16(to));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_or_si128(_mm_and_si128(mask, bytes), kept));
}

// A value's text of at most sixteen bytes, spaces behind it.
__m128i value_bytes(const Value &value) {
    const __m128i text = first_bytes(value.size);
    return _mm_or_si128(_mm_and_si128(text, load16(value.data)), _mm_andnot_si128(text, _mm_set1_epi8(' ')));
}
#endif

// Whether the bytes at `at`, in front of the `own` bytes from `at` on that
// are its line's (its NUL included), are the value's text followed by
// `fill` spaces. With SSE2, at most sixteen of them and sixteen bytes of the
// line's own there, the sixteen bytes from `at` are read, as a Value's small
// room has them: then the few bytes of a value take neither a call nor a
// branch on their number. No byte behind the line is read: it may be
// another line's, which another walk rewrites meanwhile.
inline bool holds_value(const char *at, const Value &value, size_t fill, size_t own) {
#if defined(TP_COPY_SSE2)
    if (value.size + fill <= 16 && own >= 16) return first_equal(at, value_bytes(value), value.size + fill);
#else
    (void)own;
#endif
    return std::memcmp(at, value.data, value.size) == 0 &&
           std::all_of(at + value.size, at + value.size + fill, [](char c) { return c == ' '; });
}

// Writes the value's text followed by `fill` spaces at `to`, in front of
// the `own` bytes from `to` on that are its line's (its NUL included); with
// SSE2, at most sixteen of them and sixteen bytes of the line's own there,
// by writing back the sixteen bytes from `to`, the others as they are. No
// byte behind the line is written, not even as it was: it may be another
// line's, which another walk rewrites meanwhile.
inline void write_value(char *to, const Value &value, size_t fill, size_t own) {
#if defined(TP_COPY_SSE2)
    if (value.size + fill <= 16 && own >= 16) return put_first(to, value_bytes(value), value.size + fill);
#else
    (void)own;
#endif
    std::memcpy(to, value.data, value.size);
    std::memset(to + value.size, ' ', fill);
}

// Replaces bytes [start, kept_from) of raw line r with `value` and, when
// `fill_to` lies beyond the value's end, spaces up to it; the bytes from
// kept_from on follow. The line is rebuilt over its own bytes where they have
// room (the loaded line's own, or those an earlier rewrite took), else in new
// room. Returns false when memory runs out; then nothing has changed.
bool put_value(TpStore &store, size_t r, size_t start, const Value &value, size_t fill_to, size_t kept_from) {
    TpStore &record = store.record();
    char *const old = record.raw_lines[r];
    const size_t old_len = static_cast<size_t>(record.raw_lengths[r]);
    const size_t value_end = start + value.size;
    const size_t fill = fill_to > value_end ? fill_to - value_end : 0;
    const size_t kept = old_len - kept_from;
    const size_t len = value_end + fill + kept;
    if (len > static_cast<size_t>(INT_MAX)) return false;
    if (len == old_len && value_end + fill == kept_from && holds_value(old + start, value, fill, old_len + 1 - start))
        return true;  // the line as it is already
    if (tp_detail::seam::rewrite_fails()) return false;
    store.modified = true;

    const std::less<const char *> before;
    const char *loaded_begin = record.input.data();
    const bool loaded = !before(old, loaded_begin) && before(old, loaded_begin + record.input.size());
    const size_t room = loaded ? old_len : tp_detail::LineBlocks::room_of(old);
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
    write_value(dest + start, value, fill, len + 1 - start);
    dest[len] = '\0';
    record.raw_lines[r] = dest;
    record.raw_lengths[r] = static_cast<int>(len);
    return true;
}

// Whether the eight bytes of `a` and `b` agree, ASCII letters in any case:
// where they differ, only in the bit that tells a letter's case, at a letter.
bool same_word_nocase(uint64_t a, uint64_t b) {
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
inline bool begins_with_key(const char *a, const char *b, size_t n) {
    if (n == 0) return true;
    if (n < 8) return same_word_nocase(short_word(a, n), short_word(b, n));
    for (size_t k = 0; k + 8 < n; k += 8)
        if (!same_word_nocase(load_word(a + k), load_word(b + k))) return false;
    return same_word_nocase(load_word(a + n - 8), load_word(b + n - 8));
}

// tp_find_key_line for a key of `n` bytes, by a search of the section; a
// line found is kept in `found`. Out of line, so that a lookup that finds
// its key kept takes a few instructions.
TP_NOINLINE int search_key_line(const TpFile *file, const char *key, size_t n) {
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
        if (static_cast<size_t>(next - line) < n + 2 || !begins_with_key(line, key, n)) continue;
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

// tp_find_key_line for a key of `n` bytes. The clean view never changes
// after the load, so a key found before in the same section stays found;
// and a key of the same length that the line found begins with, in any
// case, finds the same first line.
inline int find_key_line(const TpFile *file, const char *key, size_t n) {
    const TpStore::FoundKey &found = file->store->found;
    if (found.body_start == file->body_start && found.length == n && found.line >= 0 &&
        begins_with_key(file->lines[found.line], key, n))
        return found.line;
    return search_key_line(file, key, n);
}

// One call of a tp_ function that keeps the reason of its failure: the
// thread's last error is 0 while it runs, so that a failure without a system
// error reads 0, and is given back its earlier value when the call succeeds.
class Attempt {
public:
    Attempt() : before_(tp_detail::last_error) { tp_detail::last_error = 0; }
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;
    // Passes `result` on; a result that is not 0 or NULL is a success.
    template <class T>
    T operator()(T result) {
        if (result) tp_detail::last_error = before_;
        return result;
    }
    // The failure of a call that threw: lack of memory, or no system error.
    template <class T>
    T thrown(T result, const std::exception_ptr &what) {
        try {
            std::rethrow_exception(what);
        } catch (const std::bad_alloc &) {
            tp_detail::last_error = tp_detail::error_no_memory;
        } catch (...) {
        }
        return result;
    }

private:
    int before_;
};

}  // namespace

namespace tp_detail {
thread_local int last_error = 0;
}

extern "C" {

int tp_last_error(void) { return tp_detail::last_error; }

TpFile *tp_load_bytes(const char *data, size_t size, int flag) { return tp_load_bytes_options(data, size, flag, 0); }

TpFile *tp_load_bytes_options(const char *data, size_t size, int flag, int options) {
    return tp_detail::load_bytes_planned(data, size, flag, options, tp_detail::default_plan());
}

}  // extern "C"

namespace tp_detail {

PartPlan default_plan() {
    static const PartPlan plan = [] {
        const size_t threads = std::min<size_t>(worker_count(), 8);
        return PartPlan{size_t{1} << 20, threads > 1 ? size_t{32} : size_t{1}, threads};
    }();
    return plan;
}

TpFile *load_bytes_planned(const char *data, size_t size, int flag, int options, const PartPlan &plan) {
    Attempt attempt;
    if (size > tp_detail::max_input) return tp_detail::fail(tp_detail::error_too_large), nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        store->input.reserve(size + tp_detail::input_padding);
        store->input.assign(data, data + size);
        return attempt(load_store(std::move(store), size, flag, options, plan));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

}  // namespace tp_detail

extern "C" {

TpFile *tp_read_stream(FILE *stream, int flag) {
    Attempt attempt;
    if (!stream) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        const auto status = tp_detail::read_to_end(store->input, nullptr, [stream](char *at, size_t room) -> long long {
            const size_t got = std::fread(at, 1, room, stream);
            if (got == 0 && std::ferror(stream)) return tp_detail::fail(), -1;
            return static_cast<long long>(got);
        });
        if (status != tp_detail::ReadStatus::ok) return nullptr;
        // Read to its end, a stream that has a length stands at it.
        const long end = std::ftell(stream);
        size_t size = store->input.size();
        if (end >= 0 && static_cast<unsigned long>(end) > size) size = static_cast<size_t>(end);
        if (size > tp_detail::max_input) return tp_detail::fail(tp_detail::error_too_large), nullptr;
        return attempt(load_store(std::move(store), size, flag, 0));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

TpFile *tp_open_edit(const char *path) { return tp_open_edit_options(path, 0); }

TpFile *tp_open_edit_options(const char *path, int options) {
    Attempt attempt;
    if (!path) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        if (tp_detail::read_file(path, store->input) != tp_detail::ReadStatus::ok) return nullptr;
        const size_t size = store->input.size();
        return attempt(load_store(std::move(store), size, 1, options));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

TpFile *tp_read_edit_options(TpReadSome read_some, void *context, unsigned long long size, int options) {
    Attempt attempt;
    if (!read_some) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        const auto status = tp_detail::read_to_end(store->input, &size, [&](char *at, size_t room) -> long long {
            const long long n = read_some(context, at, room);
            return n < 0 ? (tp_detail::fail(), -1) : n;
        });
        if (status != tp_detail::ReadStatus::ok) return nullptr;
        const size_t read = store->input.size();
        return attempt(load_store(std::move(store), read, 1, options));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

int tp_is_modified(const TpFile *file) {
    if (!file || !file->raw) return -1;
    return file->store->modified ? 1 : 0;
}

void tp_free(TpFile *file) {
    if (!file) return;
    TpStore *const store = file->store;
    if (store->origin) {
        store->origin->rewritten.adopt(store->rewritten);
        if (store->modified) store->origin->modified = true;
    }
    delete store;
    delete file;
}

TpFile *tp_walker(TpFile *file) {
    if (!file) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        TpStore &record = file->store->record();
        store->origin = &record;
        store->options = record.options;
        store->end_marker_offset = record.end_marker_offset;
        store->modified = file->store->modified;
        auto walker = std::make_unique<TpFile>(*file);
        walker->store = store.release();
        return walker.release();
    } catch (...) {
        return nullptr;
    }
}

const char *tp_walk_from(TpFile *file, int section) {
    if (section < 0 || section >= file->section_count) {
        file->section = file->section_count;
        return nullptr;
    }
    file->section = section - 1;
    return tp_next_section(file);
}

const char *tp_first_section(TpFile *file) {
    file->section = -1;
    return tp_next_section(file);
}

const char *tp_next_section(TpFile *file) {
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

int str_prefix_match_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        if (!*a || !*b) return 1;
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return 0;
    }
}

int str_nmatch_nocase(const char *a, const char *b, int n) {
    for (int i = 0; i < n; ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return 0;
        if (!a[i] || !b[i]) return 0;
    }
    return 1;
}

int tp_find_key_line(TpFile *file, const char *key) {
    const size_t len = std::strlen(key);
    if (len > static_cast<size_t>(INT_MAX)) return -1;
    return find_key_line(file, key, len);
}

const char *tp_find_value(TpFile *file, const char *key) {
    const size_t len = std::strlen(key);
    const int i = len > static_cast<size_t>(INT_MAX) ? -1 : find_key_line(file, key, len);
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

int tp_get_int(TpFile *file, const char *key, int *out) {
    const char *value = tp_find_value(file, key);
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

int tp_vscan_text(const char *text, const char *format, va_list args) {
    return std::vsscanf(text, format, args);
}

int tp_scan(TpFile *file, const char *key, const char *format, ...) {
    const char *value = tp_find_value(file, key);
    if (!value) return 0;
    va_list args;
    va_start(args, format);
    const int result = tp_vscan_text(value, format, args);
    va_end(args);
    return result;
}

int tp_set_value(TpFile *file, const char *key, const char *format, ...) {
    if (!file->raw) return -1;
    try {
        Value value;
        va_list args;
        va_start(args, format);
        const bool formatted = format_directly(value, format, args) || format_value(value, format, args);
        va_end(args);
        if (!formatted) return 0;

        const int line = tp_find_key_line(file, key);
        if (line < 0) return 0;
        TpStore &store = *file->store;
        const size_t r = static_cast<size_t>(store.record().raw_of_line[static_cast<size_t>(line)]);
        const char *old = store.record().raw_lines[r];
        // One pass over the line: its '=' in front of any ';' or NUL, then
        // the ';' or NUL behind it (the line's own NUL at its end at the
        // latest). Bytes from a NUL on never reach the clean view; they are
        // kept as they are.
        const size_t old_len = static_cast<size_t>(store.record().raw_lengths[r]);
        const size_t eq = find_stop(old, old_len, 0, '=', ';');
        if (old[eq] != '=') return -1;
        const size_t stop = find_stop(old, old_len, eq + 1, ';', ';');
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
            if (value_end - value_start == value.size && holds_value(old + value_start, value, 0, old_len + 1 - value_start))
                return 1;
        }
        return put_value(store, r, value_start, value, comment ? stop : 0, kept_from) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int tp_write_stream(TpFile *file, FILE *stream) {
    Attempt attempt;
    if (!file || !file->raw || !stream) return 0;
    auto put = [](void *context, const char *data, size_t size) {
        return std::fwrite(data, 1, size, static_cast<FILE *>(context)) == size || tp_detail::fail();
    };
    if (!tp_detail::write_raw_lines(*file->raw, put, stream)) return 0;
    return attempt(std::fflush(stream) == 0 ? 1 : tp_detail::fail());
}

TpSave *tp_save_begin(TpFile *file, const char *path, int keep_backup) {
    Attempt attempt;
    if (!file || !file->raw || !path) return nullptr;
    try {
        return attempt(tp_detail::begin_save(path, *file->raw, keep_backup != 0));
    } catch (...) {
        return attempt.thrown<TpSave *>(nullptr, std::current_exception());
    }
}

int tp_save_finish(TpSave *save) {
    Attempt attempt;
    if (!save) return 0;
    try {
        return attempt(tp_detail::finish_save(save) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

void tp_save_cancel(TpSave *save) {
    if (save) tp_detail::cancel_save(save);
}

int tp_check_save(const char *path, int keep_backup) {
    Attempt attempt;
    if (!path) return 0;
    try {
        return attempt(tp_detail::check_save(path, keep_backup != 0) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

int tp_save(TpFile *file, const char *path) {
    Attempt attempt;
    TpSave *save = tp_save_begin(file, path, 0);
    return attempt(save ? tp_save_finish(save) : 0);
}

}  // extern "C"

namespace tp_detail {

namespace {

// The bytes of each kind of line end, at its TP_LINE_END_* index, which is
// also their count.
const char kLineEndBytes[3][2] = {{'\0', '\0'}, {kLF, '\0'}, {kCR, kLF}};

// A stretch of the output: raw lines from `line` on, followed by their line
// ends (CR LF, or with kKeep their own), go into `chunk` while they fit in
// its `room` bytes. Returns the bytes filled; `line` moves behind the last
// line taken. A line too long for an empty chunk is not taken (0 returned).
template <bool kKeep>
size_t fill_chunk(const TpRawLines &raw, int &line, char *chunk, size_t room) {
    size_t used = 0;
    int j = line;
    for (; j < raw.raw_count; ++j) {
        const char *text = raw.raw_lines[j];
        const size_t n = static_cast<size_t>(raw.raw_lengths[j]);
        if (used + n + 2 > room) break;
        // A short line is copied as sixteen bytes, which every raw line has.
        if (n <= 16 && room - used >= 16)
            std::memcpy(chunk + used, text, 16);
        else
            std::memcpy(chunk + used, text, n);
        used += n;
        if (kKeep) {
            const unsigned char kind = raw.line_ends[j];
            std::memcpy(chunk + used, kLineEndBytes[kind], 2);  // the bytes past the end's own are overwritten later
            used += kind;
        } else {
            chunk[used++] = kCR;
            chunk[used++] = kLF;
        }
    }
    line = j;
    return used;
}

// Sends raw line `line` with its line end straight to the sink; moves on.
template <bool kKeep>
bool send_line(const TpRawLines &raw, int &line, Sink sink, void *context) {
    const unsigned char kind = kKeep ? raw.line_ends[line] : TP_LINE_END_CRLF;
    const bool sent = sink(context, raw.raw_lines[line], static_cast<size_t>(raw.raw_lengths[line])) &&
                      (kind == 0 || sink(context, kLineEndBytes[kind], kind));
    ++line;
    return sent;
}

// Chunks that one thread fills in turn while the calling thread sends them,
// each handed over by its state.
struct Pipeline {
    static constexpr size_t kChunks = 4;
    struct Chunk {
        std::atomic<int> full{0};  // 1 from filled until sent
        size_t size = 0;           // bytes filled; 0 with a line to send as it is
        int line = 0;              // that line, or raw_count behind the last one
    };
    const TpRawLines *raw = nullptr;
    char *memory = nullptr;
    size_t room = 0;
    Chunk chunks[kChunks];
    std::atomic<bool> stop{false};  // the sink failed: the filler gives up
};

template <bool kKeep>
void fill_pipeline(void *context) {
    Pipeline &pipe = *static_cast<Pipeline *>(context);
    const TpRawLines &raw = *pipe.raw;
    int line = 0;
    for (size_t k = 0;; ++k) {
        Pipeline::Chunk &chunk = pipe.chunks[k % Pipeline::kChunks];
        while (chunk.full.load(std::memory_order_acquire)) {
            if (pipe.stop.load(std::memory_order_relaxed)) return;
            tp_detail::pause_briefly();
        }
        chunk.line = line;
        chunk.size = line < raw.raw_count
                         ? fill_chunk<kKeep>(raw, line, pipe.memory + k % Pipeline::kChunks * pipe.room, pipe.room)
                         : 0;
        if (chunk.size == 0 && line < raw.raw_count) ++line;  // too long for a chunk: sent as it is
        chunk.full.store(1, std::memory_order_release);
        if (chunk.line == raw.raw_count) return;
    }
}

struct PipelineSend {
    Pipeline *pipe;
    Sink sink;
    void *context;
    bool sent;
};

template <bool kKeep>
void send_pipeline(void *context) {
    PipelineSend &send = *static_cast<PipelineSend *>(context);
    Pipeline &pipe = *send.pipe;
    send.sent = true;
    for (size_t k = 0;; ++k) {
        Pipeline::Chunk &chunk = pipe.chunks[k % Pipeline::kChunks];
        while (!chunk.full.load(std::memory_order_acquire)) tp_detail::pause_briefly();
        if (chunk.size == 0 && chunk.line == pipe.raw->raw_count) return;
        int line = chunk.line;
        send.sent = chunk.size ? send.sink(send.context, pipe.memory + k % Pipeline::kChunks * pipe.room, chunk.size)
                               : send_line<kKeep>(*pipe.raw, line, send.sink, send.context);
        chunk.full.store(0, std::memory_order_release);
        if (!send.sent) {
            pipe.stop.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

// Files of this many lines or more are written by two threads: one fills
// chunks while the calling thread writes those filled.
constexpr int kPipelineLines = 1 << 20;

// write_raw_lines for a file of kPipelineLines or more, by two threads.
// Returns false when the sink failed (or memory ran out); with no second
// thread to be had, `ran` is false and nothing has been written.
template <bool kKeep>
bool write_by_pipeline(const TpRawLines &raw, Sink sink, void *context, size_t room, bool &ran) {
    ran = false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[Pipeline::kChunks * room]);
    if (!buffer) return fail(error_no_memory);
    Pipeline pipe;
    pipe.raw = &raw;
    pipe.memory = buffer.get();
    pipe.room = room;
    // The sink runs here, where a failure keeps its reason.
    PipelineSend send{&pipe, sink, context, false};
    ran = tp_detail::run_beside(fill_pipeline<kKeep>, &pipe, send_pipeline<kKeep>, &send);
    if (!ran) return true;
    return send.sent && (raw.tail_length == 0 || sink(context, raw.tail, static_cast<size_t>(raw.tail_length)));
}

// write_raw_lines for lines that all end in CR LF (kKeep false) or each in
// its own line end. The chunk grows with the file, to 1 MiB: each write to a
// file costs as much as a good part of a megabyte's copy.
template <bool kKeep>
bool write_lines(const TpRawLines &raw, Sink sink, void *context) {
    const size_t room = std::min<size_t>(size_t{1} << 20, std::max<size_t>(64 << 10, static_cast<size_t>(raw.raw_count)));
    if (raw.raw_count >= kPipelineLines && tp_detail::worker_count() > 1) {
        bool ran = false;
        const bool written = write_by_pipeline<kKeep>(raw, sink, context, room, ran);
        if (ran || !written) return written;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    if (!buffer) return fail(error_no_memory);
    char *chunk = buffer.get();
    int line = 0;
    size_t used = 0;  // bytes in `chunk` still to send
    for (;;) {
        if (used == 0) {
            if (line == raw.raw_count) break;
            used = fill_chunk<kKeep>(raw, line, chunk, room);
            if (used == 0) {
                if (!send_line<kKeep>(raw, line, sink, context)) return false;
                continue;
            }
        }
        // The last chunk waits for the tail, which may join it.
        if (line == raw.raw_count) break;
        if (!sink(context, chunk, used)) return false;
        used = 0;
    }
    const size_t tail = static_cast<size_t>(raw.tail_length);
    if (used + tail > room) {
        if (used && !sink(context, chunk, used)) return false;
        return sink(context, raw.tail, tail);
    }
    if (tail) std::memcpy(chunk + used, raw.tail, tail);
    used += tail;
    return used == 0 || sink(context, chunk, used);
}

}  // namespace

bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context) {
    return raw.line_ends ? write_lines<true>(raw, sink, context) : write_lines<false>(raw, sink, context);
}

}  // namespace tp_detail

#include "bytes.h"
#include "errors.h"
#include "load.h"
#include "storage.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace tp_detail {
namespace {

// Where the input ends: at the first Ctrl-Z that a carriage return does not
// carry (an odd run of carriage returns in front of it makes it text).
size_t text_mode_end(const char *data, size_t size) {
    size_t from = 0;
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

// Sizes an array for the most it may need; slots stay unwritten. An array
// that the load fills whole gets its pages at once.
template <class T>
void size_slots(Slots<T> &slots, size_t count, bool filled = false) {
    slots.reserve(count);
    advise_large_pages(slots.data(), count * sizeof(T));
    if (filled) populate(slots.data(), count * sizeof(T));
    slots.resize(count);
}

// Copies the clean line that starts at `from` to `write`, kCopyStep bytes at
// a time (the text block never gets ahead of the input, and both have room
// for sixteen bytes behind their end), when no carriage return or NUL stands
// in front of its comment or line end, storing nothing at or behind
// `store_end`: sets `n` to its length (NUL-terminated when not 0), moves
// `written_end` over the bytes written (also when it gives up) and returns
// its line feed (or `limit`). Returns nullptr for a line that needs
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

// Ends the input at its text-mode end, keeping what follows as the raw
// view's tail, and pads it with zeros: the first terminates a last line that
// has no line feed; all of them let the line scan read sixteen bytes at a
// time. Returns the size of the input left.
size_t end_input(TpStore &store, bool with_raw) {
    Bytes &in = store.input;
    const size_t size = text_mode_end(in.data(), in.size());
    if (with_raw) store.tail.assign(in.begin() + static_cast<std::ptrdiff_t>(size), in.end());
    in.resize(size);
    in.resize(size + input_padding, '\0');
    return size;
}

// Sizes every array once for the most it can need: a line per line feed,
// one more for a last line without one (`raw_total` in all), and the text
// for `size` bytes of input. False when there are too many lines or no
// memory for the text.
bool size_arrays(TpStore &store, size_t size, size_t raw_total, bool with_raw) {
    if (raw_total >= static_cast<size_t>(INT_MAX)) return fail(error_too_large);
    store.text.reset(static_cast<char *>(std::calloc(size + 16, 1)));
    if (!store.text) return fail(error_no_memory);
    advise_large_pages(store.text.get(), size + 16);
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

// What the line scan found.
struct Scanned {
    size_t clean_count = 0;
    size_t header_count = 0;
    size_t raw_count = 0;
    size_t crlf_count = 0;        // raw lines that end in CR LF
    size_t text_bytes = 0;        // clean lines with their NULs
    char *written_end = nullptr;  // behind the bytes any line wrote into the text
};

// Builds the clean line that starts at `clean_from` (its line feed, or
// `limit`, behind it) at `write`, storing nothing at or behind `store_end`
// (the text never gets ahead of the input, so a line always fits), and sets
// `n` to its length. Returns its line feed (or `limit`).
template <bool TabIsSpace>
const char *make_clean_line(const char *clean_from, const char *limit, char *write, const char *store_end,
                            char *&written_end, size_t &n) {
    if (const char *lf = copy_plain_line<TabIsSpace>(clean_from, limit, write, store_end, written_end, n)) return lf;
    const char *const lf = find_lf(clean_from, limit);
    n = clean_line(clean_from, lf, write, TabIsSpace);
    char *const end = write + (lf - clean_from) + 1;
    if (end > written_end) written_end = end;
    return lf;
}

// Splits the `size` bytes of the input into lines: each clean line goes into
// the text, with its index (and, for a header, its place in section_index);
// with the raw view each raw line is made a C string in place. TabIsSpace:
// tabs are trimmed like spaces.
template <bool TabIsSpace>
Scanned scan_lines(TpStore &store, size_t size, bool with_raw) {
    char *const base = store.input.data();
    const char *const limit = base + size;
    char **const lines = store.lines.data();
    int *const headers = store.section_index.data();
    int *const raw_of_line = store.raw_of_line.data();
    char **const raw_lines = store.raw_lines.data();
    int *const raw_lengths = store.raw_lengths.data();
    unsigned char *const line_ends = store.line_ends.data();

    char *write = store.text.get();
    const char *const store_end = write + size + 16;
    Scanned scanned;
    scanned.written_end = write;
    size_t pos = 0;
    while (pos < size) {
        char *const line = base + pos;
        const char *clean_from = line;
        if (pos == 0 && size >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0) clean_from += 3;

        size_t n = 0;
        const char *const lf = make_clean_line<TabIsSpace>(clean_from, limit, write, store_end, scanned.written_end, n);
        if (n) {
            lines[scanned.clean_count] = write;
            if (with_raw) raw_of_line[scanned.clean_count] = static_cast<int>(scanned.raw_count);
            if (is_header(write, n)) headers[scanned.header_count++] = static_cast<int>(scanned.clean_count);
            ++scanned.clean_count;
            scanned.text_bytes += n + 1;
            write += n + 1;
        }
        if (with_raw) {
            char *raw_end = base + (lf - base);
            const bool crlf = lf < limit && raw_end > line && raw_end[-1] == kCR;
            if (crlf) {
                --raw_end;
                ++scanned.crlf_count;
            }
            if (line_ends) {
                line_ends[scanned.raw_count] = crlf ? TP_LINE_END_CRLF : lf < limit ? TP_LINE_END_LF : TP_LINE_END_NONE;
            }
            raw_lines[scanned.raw_count] = line;
            raw_lengths[scanned.raw_count] = static_cast<int>(raw_end - line);
            *raw_end = '\0';
        }
        ++scanned.raw_count;
        pos = static_cast<size_t>(lf - base) + 1;
    }
    return scanned;
}

// Splits the input into lines, the arrays sized by its line feeds. Returns
// false when the arrays cannot be had.
bool scan_input(TpStore &store, size_t size, bool with_raw, Scanned &scanned) {
    const char *const base = store.input.data();
    const size_t raw_total = count_line_feeds(base, size) + (size && base[size - 1] != kLF ? 1 : 0);
    if (!size_arrays(store, size, raw_total, with_raw)) return false;
    scanned = (store.options & TP_TAB_IS_SPACE) ? scan_lines<true>(store, size, with_raw)
                                                 : scan_lines<false>(store, size, with_raw);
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

TpFile *load_store(std::unique_ptr<TpStore> store, size_t file_size, int flag, int options) {
    if (store->input.size() > max_input) return fail(error_too_large), nullptr;
    store->options = options;
    const bool with_raw = flag == 1;
    const size_t size = end_input(*store, with_raw);
    Scanned scanned;
    if (!scan_input(*store, size, with_raw, scanned)) return nullptr;
    return finish_record(std::move(store), scanned, file_size, with_raw);
}

}  // namespace

TpFile *load_bytes(const char *data, size_t size, int flag, int options) {
    if (size > max_input) return fail(error_too_large), nullptr;
    auto store = std::make_unique<TpStore>();
    store->input.reserve(size + input_padding);
    store->input.assign(data, data + size);
    return load_store(std::move(store), size, flag, options);
}

TpFile *load_stream(FILE *stream, int flag) {
    auto store = std::make_unique<TpStore>();
    const auto status = read_to_end(store->input, nullptr, [stream](char *at, size_t room) -> long long {
        const size_t got = std::fread(at, 1, room, stream);
        if (got == 0 && std::ferror(stream)) return fail(), -1;
        return static_cast<long long>(got);
    });
    if (status != ReadStatus::ok) return nullptr;
    // Read to its end, a stream that has a length stands at it.
    const long end = std::ftell(stream);
    size_t size = store->input.size();
    if (end >= 0 && static_cast<unsigned long>(end) > size) size = static_cast<size_t>(end);
    if (size > max_input) return fail(error_too_large), nullptr;
    return load_store(std::move(store), size, flag, 0);
}

TpFile *load_path(const char *path, int options) {
    auto store = std::make_unique<TpStore>();
    if (read_file(path, store->input) != ReadStatus::ok) return nullptr;
    const size_t size = store->input.size();
    return load_store(std::move(store), size, 1, options);
}

TpFile *load_reader(TpReadSome read_some, void *context, unsigned long long size, int options) {
    auto store = std::make_unique<TpStore>();
    const auto status = read_to_end(store->input, &size, [&](char *at, size_t room) -> long long {
        const long long n = read_some(context, at, room);
        return n < 0 ? (fail(), -1) : n;
    });
    if (status != ReadStatus::ok) return nullptr;
    const size_t read = store->input.size();
    return load_store(std::move(store), read, 1, options);
}

}  // namespace tp_detail

#include "save.h"

#include "bytes.h"
#include "errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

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

// write_raw_lines for lines that all end in CR LF (kKeep false) or each in
// its own line end. The chunk grows with the file, to 1 MiB: each write to a
// file costs as much as a good part of a megabyte's copy.
template <bool kKeep>
bool write_lines(const TpRawLines &raw, Sink sink, void *context) {
    const size_t room = std::min<size_t>(size_t{1} << 20, std::max<size_t>(64 << 10, static_cast<size_t>(raw.raw_count)));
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

BytesAsLines::BytesAsLines(const char *data, size_t size, size_t piece) {
    // The writer copies a line of sixteen bytes or fewer as sixteen: a piece
    // that begins in the last sixteen bytes points into a padded copy of them.
    const size_t copied = size > 16 ? size - 16 : 0;
    if (size) std::memcpy(short_pieces_, data + copied, size - copied);
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        const char *text = at >= copied ? short_pieces_ + (at - copied) : data + at;
        // The writer only reads the lines it is given.
        lines_.push_back(const_cast<char *>(text));
        lengths_.push_back(static_cast<int>(n));
        ends_.push_back(TP_LINE_END_NONE);
    }
    raw_.raw_count = static_cast<int>(lengths_.size());
    lines_.push_back(nullptr);
    raw_.raw_lines = lines_.data();
    raw_.raw_lengths = lengths_.data();
    raw_.raw_capacity = raw_.raw_count + 1;
    raw_.line_ends = ends_.data();
}

bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context) {
    return raw.line_ends ? write_lines<true>(raw, sink, context) : write_lines<false>(raw, sink, context);
}

bool write_stream(const TpRawLines &raw, FILE *stream) {
    auto put = [](void *context, const char *data, size_t size) {
        return std::fwrite(data, 1, size, static_cast<FILE *>(context)) == size || fail();
    };
    return write_raw_lines(raw, put, stream) && (std::fflush(stream) == 0 || fail());
}

}  // namespace tp_detail

// Private to the library: writing a file's raw view and saving it. The
// writing is write.cpp's; the save is handed to the files room
// (files/atomic_save.h) by save.cpp, with write_raw_lines as the writer of
// the new content. Used by the C calls (api.cpp).
#ifndef TEXTPARSER_SAVE_H
#define TEXTPARSER_SAVE_H

#include "textparser.h"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace tp_detail {

// Receives the file's bytes in order; returns false when a write failed.
using Sink = bool (*)(void *context, const char *data, size_t size);

// Sends every raw line followed by its line end (CR LF, or with line_ends
// its own), then the tail, to `sink`, in large chunks.
// Returns false as soon as the sink fails (or memory runs out).
bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context);

// tp_write_stream of a file with a raw view: write_raw_lines to `stream`,
// then a flush. False, with the reason kept, when a write or the flush
// failed.
bool write_stream(const TpRawLines &raw, FILE *stream);

// `size` bytes at `data` as a raw view that write_raw_lines sends back as
// they are: pieces of at most `piece` bytes (from 1 to an int's worth) as
// lines without line ends, and no tail. It points into `data`, which must
// outlive it, and for the pieces that begin in its last sixteen bytes into a
// copy of them that it holds, padded for the writer's sixteen-byte copy.
// Throws std::bad_alloc when memory runs out.
class BytesAsLines {
public:
    static constexpr size_t kPiece = size_t{1} << 30;
    BytesAsLines(const char *data, size_t size, size_t piece = kPiece);
    BytesAsLines(const BytesAsLines &) = delete;
    BytesAsLines &operator=(const BytesAsLines &) = delete;
    const TpRawLines &raw() const { return raw_; }

private:
    std::vector<char *> lines_;
    std::vector<int> lengths_;
    std::vector<unsigned char> ends_;
    char short_pieces_[32] = {};
    TpRawLines raw_{};
};

// The two steps of a save (see tp_save_begin, tp_save_finish and
// tp_save_cancel), by the files room. begin_save returns a new pending
// save, or nullptr with nothing changed; finish_save and cancel_save delete
// it. A failure keeps its reason. begin_save may throw std::bad_alloc.
TpSave *begin_save(const char *path, const TpRawLines &raw, bool keep_backup);
bool finish_save(TpSave *save);
void cancel_save(TpSave *save);
// tp_check_save by the files room.
bool check_save(const char *path, bool keep_backup);

}  // namespace tp_detail

#endif

// Private to the library: the storage behind a TpFile and the file access
// that loading and saving use.
#ifndef TEXTPARSER_STORE_H
#define TEXTPARSER_STORE_H

#include "textparser.h"

#include <string>
#include <unordered_map>
#include <vector>

struct TpStore {
    // The file's bytes. Each raw line is a slice of it, made a C string by
    // overwriting its line end (or an extra byte at the very end) with NUL.
    std::vector<char> input;
    std::vector<char> text;
    std::vector<char *> lines;
    std::vector<int> section_index;
    int end_marker_offset = 0;

    TpRawLines raw_record{};
    std::vector<int> raw_of_line;
    std::vector<char *> raw_lines;
    std::vector<int> raw_lengths;
    // Lines replaced by tp_set_value, by raw index. Map nodes never move, so
    // raw_lines may point into the strings they hold.
    std::unordered_map<int, std::string> replaced;
};

namespace tp_detail {

enum class ReadStatus { ok, cannot_open, failed };

// Reads the whole regular file at `path` into `out`. A directory, a read
// error or a file of 2 GiB or more is `failed`.
ReadStatus read_file(const char *path, std::vector<char> &out);

// Receives the file's bytes in order; returns false when a write failed.
using Sink = bool (*)(void *context, const char *data, size_t size);

// Sends every raw line followed by CR LF to `sink`, in large chunks.
// Returns false as soon as the sink fails (or memory runs out).
bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context);

// Replaces the file at `path` with the raw lines in one step (see tp_save).
// Returns true on success; on failure the target is as it was.
bool replace_file(const char *path, const TpRawLines &raw);

// Largest input the record's int fields can describe.
constexpr size_t max_input = 0x7fffffc0u;

}  // namespace tp_detail

#endif

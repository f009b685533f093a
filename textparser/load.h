// Private to the library: reading a file and loading it into a record. The
// read of a path is the platform's (file_posix.cpp, file_win32.cpp); the
// load is load.cpp's. Used by the C calls (api.cpp).
#ifndef TEXTPARSER_LOAD_H
#define TEXTPARSER_LOAD_H

#include "errors.h"
#include "storage.h"
#include "textparser.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace tp_detail {

enum class ReadStatus { ok, cannot_open, failed };

// Reads until the end into `out` by `read_some(at, room)`, which reads at
// most `room` bytes to `at` and returns how many, 0 at the end, or -1 on a
// failure whose reason it kept. With `expected` (the size of a regular file)
// the buffer holds that many bytes and one more, so that the read that finds
// the end needs no larger one, with room behind it for the loader's padding;
// only a file that grows meanwhile, or a stream of unknown size, makes it
// grow. More than max_input bytes is a failure (error_too_large).
template <class ReadSome>
ReadStatus read_to_end(Bytes &out, const unsigned long long *expected, ReadSome read_some) {
    out.clear();
    if (expected) {
        if (*expected > max_input) return fail(error_too_large), ReadStatus::failed;
        const size_t size = static_cast<size_t>(*expected);
        out.reserve(size + input_padding);
        advise_large_pages(out.data(), out.capacity());
        populate(out.data(), out.capacity());
        out.resize(size + 1);
    }
    size_t size = 0;
    for (;;) {
        if (out.size() == size) out.resize(out.size() * 2 + 65536);
        const size_t room = std::min<size_t>(out.size() - size, size_t{1} << 30);
        const long long n = read_some(out.data() + size, room);
        if (n < 0) return ReadStatus::failed;
        if (n == 0) break;
        size += static_cast<size_t>(n);
        if (size > max_input) return fail(error_too_large), ReadStatus::failed;
    }
    out.resize(size);
    return ReadStatus::ok;
}

// Reads the whole file at `path` into `out`: `cannot_open` when it cannot be
// opened (without waiting for a FIFO's writer); `failed` for a folder, a file
// that is not regular (nothing read, reason 0), a read error or a file of
// more than max_input bytes. Either keeps the reason.
ReadStatus read_file(const char *path, Bytes &out);

// The loads behind tp_load_bytes_options, tp_read_stream,
// tp_open_edit_options and tp_read_edit_options: each returns a new TpFile
// that the caller releases with tp_free, or nullptr with the reason kept.
// They may throw std::bad_alloc.
TpFile *load_bytes(const char *data, size_t size, int flag, int options);
TpFile *load_stream(FILE *stream, int flag);
TpFile *load_path(const char *path, int options);
TpFile *load_reader(TpReadSome read_some, void *context, unsigned long long size, int options);

}  // namespace tp_detail

#endif

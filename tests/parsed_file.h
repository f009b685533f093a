// Helpers for tests that work on a loaded file in memory.
#ifndef HITSCALE_TESTS_PARSED_FILE_H
#define HITSCALE_TESTS_PARSED_FILE_H

#include "textparser.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace test {

struct FileDeleter {
    void operator()(TpFile *f) const { tp_free(f); }
};
// A loaded file, released with tp_free.
using File = std::unique_ptr<TpFile, FileDeleter>;
using Lines = std::vector<std::string>;

// Loads `bytes` as a file's content; flag 1 builds the raw view.
inline File load(const std::string &bytes, int flag = 1) {
    return File(tp_load_bytes(bytes.data(), bytes.size(), flag));
}

// Every raw line with all its bytes, NUL bytes included.
inline Lines raw_lines(const TpFile &f) {
    Lines out;
    for (int j = 0; j < f.raw->raw_count; ++j) out.emplace_back(f.raw->raw_lines[j], f.raw->raw_lengths[j]);
    return out;
}

// What tp_write_stream writes for `file`.
inline std::string written_bytes(TpFile *file) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    if (!stream) return "<no stream>";
    const int ok = tp_write_stream(file, stream);
    std::fclose(stream);
    std::string bytes(buffer, size);
    std::free(buffer);
    return ok == 1 ? bytes : "<not written>";
}

}  // namespace test

#endif

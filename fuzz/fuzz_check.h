// Checks for the fuzz targets: a failed check prints what failed and aborts,
// which libFuzzer reports as a crash with the input that caused it.
#ifndef HITSCALE_FUZZ_CHECK_H
#define HITSCALE_FUZZ_CHECK_H

#include "scaling.h"
#include "textparser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace fuzz {

// The scaling options of an input's flags byte: bit 0 scale the guard
// damage, bit 1 all controllers, bit 2 expressions.
inline ScaleOptions scale_options(unsigned char flags) {
    ScaleOptions options;
    options.scale_guard = flags & 1;
    options.all_controllers = (flags >> 1) & 1;
    options.expressions = (flags >> 2) & 1;
    return options;
}

// Releases the file at the end of a scope.
struct Loaded {
    explicit Loaded(TpFile *f) : file(f) {}
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    ~Loaded() { tp_free(file); }
    TpFile *file;
};

// What tp_write_stream writes for `file`; `ok` tells whether it succeeded.
inline std::string written(TpFile *file, bool &ok) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    FUZZ_CHECK(stream != nullptr);
    ok = tp_write_stream(file, stream) == 1;
    std::fclose(stream);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// The clean view's block: every clean line with its NUL, then the end marker
// with its NUL.
inline std::string clean_block(const TpFile &file) {
    const char *end = file.text;
    if (file.line_count > 0) {
        const char *last = file.lines[file.line_count - 1];
        end = last + std::strlen(last) + 1;
    }
    return std::string(file.text, static_cast<size_t>(end - file.text) + sizeof TP_END_MARKER);
}

inline std::vector<std::string> raw_lines(const TpFile &file) {
    std::vector<std::string> out;
    for (int j = 0; j < file.raw->raw_count; ++j)
        out.emplace_back(file.raw->raw_lines[j], static_cast<size_t>(file.raw->raw_lengths[j]));
    return out;
}

}  // namespace fuzz

#endif

#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace output {
namespace {

int first_error = 0;
bool reason_told = false;

// Keeps the reason of a write that just failed, unless an earlier one is
// kept. The error flag of the stream counts too: stdio may have failed a
// write of its buffer inside a call that reported success for its own bytes.
void note(bool ok) {
    if (first_error || (ok && !std::ferror(stdout))) return;
    first_error = errno ? errno : EIO;
}

}  // namespace

void print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vfprintf(stdout, format, args);
    va_end(args);
    note(n >= 0);
}

void put(std::string_view text) {
    errno = 0;
    note(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

bool flush() {
    errno = 0;
    note(std::fflush(stdout) == 0);
    if (!first_error) return true;
    if (!reason_told) {
        reason_told = true;
        std::fprintf(stderr, "hitscale: standard output: %s\n", std::strerror(first_error));
    }
    return false;
}

void cannot_write(int error) {
    if (!first_error) first_error = error;
    flush();
}

}  // namespace output

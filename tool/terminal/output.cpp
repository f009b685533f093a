#include "output.h"

#include "textparser.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace output {
namespace {

bool failed = false;
std::string first_reason;
bool reason_told = false;

void forget_errors() {
    errno = 0;
#if defined(_WIN32)
    _doserrno = 0;
#endif
}

// Why the write that just failed did: in the system's words, on Windows
// those of the error the C runtime keeps from the system.
std::string reason_now() {
#if defined(_WIN32)
    if (_doserrno) return tp_error_text(static_cast<int>(_doserrno));
#endif
    return std::strerror(errno ? errno : EIO);
}

// Keeps the reason of a write that just failed, unless an earlier one is
// kept. The error flag of the stream counts too: stdio may have failed a
// write of its buffer inside a call that reported success for its own bytes.
void note(bool ok) {
    if (failed || (ok && !std::ferror(stdout))) return;
    failed = true;
    first_reason = reason_now();
}

}  // namespace

void print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    forget_errors();
    const int n = std::vfprintf(stdout, format, args);
    va_end(args);
    note(n >= 0);
}

void put(std::string_view text) {
    forget_errors();
    note(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

bool flush() {
    forget_errors();
    note(std::fflush(stdout) == 0);
    if (!failed) return true;
    if (!reason_told) {
        reason_told = true;
        std::fprintf(stderr, "hitscale: standard output: %s\n", first_reason.c_str());
    }
    return false;
}

void cannot_write(int error) {
    if (!failed) {
        failed = true;
        first_reason = tp_error_text(error);
    }
    flush();
}

}  // namespace output

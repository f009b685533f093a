// The reason of a failure in the files room, kept per thread. The text
// parser keeps its reasons in the same place (textparser/errors.h), so that
// tp_last_error tells why a save it handed here failed.
#ifndef HITSCALE_FILE_ERROR_H
#define HITSCALE_FILE_ERROR_H

#include <cerrno>

namespace files {

// The codes kept for failures found without a system call.
#if defined(_WIN32)
constexpr int error_no_memory = 8;        // ERROR_NOT_ENOUGH_MEMORY
constexpr int error_too_large = 223;      // ERROR_FILE_TOO_LARGE
constexpr int error_is_folder = 5;        // ERROR_ACCESS_DENIED, as opening a folder gives
constexpr int error_name_too_long = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr int error_changed = 1006;       // ERROR_FILE_INVALID
#else
constexpr int error_no_memory = ENOMEM;
constexpr int error_too_large = EFBIG;
constexpr int error_is_folder = EISDIR;
constexpr int error_name_too_long = ENAMETOOLONG;
constexpr int error_changed = ESTALE;
#endif
// error_changed: a file or folder of a save is no longer the one read (the
// run tells it as "changed since it was read").

// The calling thread's reason of the last failure (0: none known).
inline thread_local int last_error = 0;

// The calling thread's system error code now: errno, or GetLastError().
int system_error();

// Keep `code` as the reason of the failure under way; they return false.
inline bool fail(int code) {
    last_error = code;
    return false;
}
// The reason is the system error of the call that just failed.
inline bool fail() { return fail(system_error()); }

// The system's text for the error `code` (UTF-8), valid until the calling
// thread's next call; "Unknown error N" when the system has none.
const char *error_text(int code);

}  // namespace files

#endif

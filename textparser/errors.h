// Private to the library: the reason of a failure, as tp_last_error gives
// it. Used by every room that can fail.
#ifndef TEXTPARSER_ERRORS_H
#define TEXTPARSER_ERRORS_H

#include <cerrno>

namespace tp_detail {

// The codes tp_last_error gives for failures that the library finds itself.
#if defined(_WIN32)
constexpr int error_no_memory = 8;      // ERROR_NOT_ENOUGH_MEMORY
constexpr int error_too_large = 223;    // ERROR_FILE_TOO_LARGE
constexpr int error_is_folder = 5;      // ERROR_ACCESS_DENIED, as opening a folder gives
constexpr int error_name_too_long = 206;  // ERROR_FILENAME_EXCED_RANGE
#else
constexpr int error_no_memory = ENOMEM;
constexpr int error_too_large = EFBIG;
constexpr int error_is_folder = EISDIR;
constexpr int error_name_too_long = ENAMETOOLONG;
#endif

// The calling thread's tp_last_error.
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

}  // namespace tp_detail

#endif

// Standard output as part of a run's result: everything the tool prints goes
// through here, and the first write that fails is kept with its reason, so
// that a report or a prompt that was lost is never taken for one shown.
#ifndef HITSCALE_OUTPUT_H
#define HITSCALE_OUTPUT_H

#include <string_view>

#if defined(__GNUC__) && !defined(_WIN32)
#define HITSCALE_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define HITSCALE_PRINTF_LIKE
#endif

namespace output {

// printf to standard output.
void print(const char *format, ...) HITSCALE_PRINTF_LIKE;

// `text`, every byte of it, to standard output.
void put(std::string_view text);

// Sends on what standard output holds back. Returns true when every write
// so far reached it; false when one did not (now or before): then, the first
// time only, "hitscale: standard output: REASON" goes to standard error,
// REASON in the system's words (on Windows those of its own error code).
bool flush();

// Takes standard output as one that cannot be written at all, for the
// reason `error` (a code as tp_error_text takes it), and says so as flush()
// does.
void cannot_write(int error);

}  // namespace output

#endif

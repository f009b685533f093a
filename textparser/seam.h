// Private to the library: the one place through which the save path's
// system calls go (create, write, flush to disk, rename or replace, remove,
// link, copy), and where a rewrite of a line gets its room.
//
// Built with HITSCALE_FAULT_SEAM (test builds only), the Nth of these calls
// in the process fails without being made, with a chosen error (the
// settings are read from the environment):
//   HITSCALE_FAIL_AT=N      the call to fail, counted from 1 (none when unset),
//                           or several: N,M,...;
//   HITSCALE_FAIL_ERRNO=E   its error: an errno value on POSIX, a Windows
//                           error code on Windows (EIO or ERROR_WRITE_FAULT
//                           when unset);
//   HITSCALE_SEAM_LOG=FILE  appends a line "N NAME" for every call.
// and, counted apart, the Nth rewrite of a line fails as if its room could
// not be had:
//   HITSCALE_FAIL_REWRITE=N the rewrite to fail, counted from 1 among the
//                           rewrites that change a line's bytes, or several:
//                           N,M,...
// Without it the calls go straight to the system and nothing of this is
// compiled in.
#ifndef TEXTPARSER_SEAM_H
#define TEXTPARSER_SEAM_H

namespace tp_detail {
namespace seam {

#if defined(HITSCALE_FAULT_SEAM)
// Counts a call of the kind `what`; true when it is to fail, its error set
// (errno, or SetLastError).
bool fails(const char *what);
// Counts a rewrite that changes a line; true when it is to fail.
bool rewrite_fails();
#else
constexpr bool fails(const char *) { return false; }
constexpr bool rewrite_fails() { return false; }
#endif

}  // namespace seam
}  // namespace tp_detail

#endif

// Private to the library: where a rewrite of a line gets its room.
//
// Built with HITSCALE_FAULT_SEAM (test builds only: cmake/faulty.cmake),
// the Nth rewrite of a line fails as if its room could not be had (the
// setting is read from the environment):
//   HITSCALE_FAIL_REWRITE=N the rewrite to fail, counted from 1 among the
//                           rewrites that change a line's bytes, or several:
//                           N,M,...
// The calls of a save have their own seam, in the files room (files/seam.h).
// Without it nothing of this is compiled in.
#ifndef TEXTPARSER_SEAM_H
#define TEXTPARSER_SEAM_H

namespace tp_detail {
namespace seam {

#if defined(HITSCALE_FAULT_SEAM)
// Counts a rewrite that changes a line; true when it is to fail.
bool rewrite_fails();
#else
constexpr bool rewrite_fails() { return false; }
#endif

}  // namespace seam
}  // namespace tp_detail

#endif

/*
 * Counts line rewrites so that chosen ones can be made to fail in fault builds.
 */
#include "seam.h"

#if defined(HITSCALE_FAULT_SEAM)

#include "file_seam.h"

#include <atomic>

namespace tp_detail {
namespace seam {

bool rewrite_fails() {
    // Atomic and process-wide: rewrites of different files on several threads draw distinct
    // numbers, the first 1.
    static std::atomic<unsigned long> rewrites{0};
    return files::seam::listed("HITSCALE_FAIL_REWRITE", ++rewrites);
}

}  // namespace seam
}  // namespace tp_detail

#endif

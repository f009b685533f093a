// Private to the library: running a few independent pieces of work at once.
#ifndef TEXTPARSER_WORKERS_H
#define TEXTPARSER_WORKERS_H

#include <cstddef>

namespace tp_detail {

// The number of pieces of work the machine can run at once; at least 1.
size_t worker_count();

// Where piece k of `pieces` pieces of `size` bytes begins, the pieces as
// equal as whole bytes allow but the last, which takes what is left; piece
// `pieces` "begins" at `size`.
constexpr size_t piece_begin(size_t size, size_t pieces, size_t k) { return k >= pieces ? size : size / pieces * k; }

// Runs task(context, 0) ... task(context, count - 1) on at most `threads`
// threads, the calling one included (fewer where the system gives no more),
// each taking the next piece not yet taken as it is done with one, and
// returns once all pieces have returned. `task` must not throw, and no two
// pieces may write the same bytes.
void run_all(size_t count, void (*task)(void *context, size_t piece), void *context, size_t threads);

// Runs beside(beside_context) on a thread of its own while here(here_context)
// runs in the calling thread, and returns true once both have returned;
// false, having run neither, when no thread is to be had. Neither may throw.
bool run_beside(void (*beside)(void *), void *beside_context, void (*here)(void *), void *here_context);

// Gives the processor to another thread for a moment, for a thread that
// waits for another.
void pause_briefly();

}  // namespace tp_detail

#endif

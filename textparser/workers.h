// Private to the library: running a few independent pieces of work at once.
#ifndef TEXTPARSER_WORKERS_H
#define TEXTPARSER_WORKERS_H

#include <cstddef>

namespace tp_detail {

// The number of pieces of work the machine can run at once; at least 1.
size_t worker_count();

// Runs task(context, 0) ... task(context, count - 1), each in a thread of its
// own where the system gives one, else in the calling thread, and returns
// once all of them have returned. `task` must not throw, and no two pieces
// may write the same bytes.
void run_all(size_t count, void (*task)(void *context, size_t piece), void *context);

}  // namespace tp_detail

#endif

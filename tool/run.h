// A run: the state file, or every state file a .def names, loaded, scaled
// and reported, then the answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "options.h"

// Runs `options` and returns the exit status: 0 when saved or when the
// answer was not yes, 1 when a file cannot be read or written.
int run(const Options &options);

#endif

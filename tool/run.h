// A run: the state file, or every state file a .def names, loaded, scaled
// and reported, then the answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "options.h"

// Runs `options` and returns the exit status: 0 when saved, when the answer
// was not yes, or after a dry run (-n: nothing is read from standard input
// and nothing written); 1 when a file cannot be read or written, or when a
// .def names no state file to scale.
int run(const Options &options);

#endif

// A run: the state file, or every state file a .def names, loaded, scaled
// and reported, then the answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "options.h"

// Runs `options` and returns the exit status: 0 when saved, when the answer
// was not yes, or after a dry run (-n: nothing is read from standard input
// and nothing written but the table); 1 when a file cannot be read or
// written (the table of -t included), when the table is a file the run
// reads, or when a .def names no state file to scale. With -t the table is
// written before the prompt, and not at all by a run that fails before it.
int run(const Options &options);

#endif

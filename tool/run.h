// A run: the state file, or every state file a .def names, loaded, scaled
// and reported, then the answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "options.h"

// Runs `options` and returns the exit status: 0 when saved, when the answer
// was not yes, or after a dry run (-n: nothing is read from standard input
// and nothing written but the table); 1 when a file cannot be read or
// written (the table of -t included), when the table is a file the run
// reads, when a .def names no state file to scale, or when standard output
// did not take all that was printed up to the table, the prompt or the save
// (output.h): then no table is written, no answer read or no file saved.
// With -t the table is written before the prompt, and not at all by a run
// that fails before it. Whether standard output took what was printed later
// is for the caller to ask.
int run(const Options &options);

#endif

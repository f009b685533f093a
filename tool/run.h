// A run: the state file, or every state file a .def names, loaded, scaled
// and reported, then the answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "options.h"

// Runs `options` and returns the exit status: 0 when saved, when the answer
// was not yes, or after a dry run (-n: nothing is read from standard input
// and nothing written); 1 when a file cannot be read or written, when a
// .def names no state file to scale, or when standard output did not take
// all that was printed up to the prompt or the save (output.h): then no
// answer is read or no file written. Whether it took what was printed later
// is for the caller to ask.
int run(const Options &options);

#endif

// A run: every target of the command line (a state file, every state file a
// character's .def names, every character a roster lists) read, scaled and
// reported in order, then one answer asked for and the files saved.
#ifndef HITSCALE_RUN_H
#define HITSCALE_RUN_H

#include "run_options.h"

// Runs `options` (options.targets, each with its factor) and returns the
// exit status: 0 when saved, when the answer was not yes, when there was
// nothing to save, or after a dry run (-n: nothing is read from standard
// input and nothing written but the table); 1 when a file cannot be read or
// written (the table of -t included; a file changed since it was read), when
// the table is a file the run reads, when a .def names no state file to
// scale (a run of one .def), when no target has one (a run of several
// targets or of a roster), when a roster has no chars folder (a run of it
// alone), or when standard output did not take all that was printed up to
// the table, the prompt or the save (output.h): then no table is written, no
// answer read or no file saved. With -t the table is written before the
// prompt, and not at all by a run that fails before it. Whether standard
// output took what was printed later is for the caller to ask.
int run(const Options &options);

#endif

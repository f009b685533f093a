// The run's own lines about files it cannot read or write, and why.
#ifndef HITSCALE_MESSAGES_H
#define HITSCALE_MESSAGES_H

#include "report.h"

#include <string>

// The line on standard error that says why: "hitscale: NAME: REASON", behind
// all that standard output shows so far.
void tell_why(const std::string &name, const std::string &reason);

// The reason the last library call failed.
std::string library_reason();

// "Can't DEED NAME" (DEED "read" or "write"), and why.
void cannot(const char *deed, const std::string &name, const std::string &reason);

// "Error: out of memory while scaling NAME", and the reason on standard error.
void print_out_of_memory(const std::string &name);

// "Error: the NOUN can't be written over NAME": NAME, which the run reads,
// is the output file of -t (NOUN "table").
void print_output_over(const char *noun, const std::string &name);

// "  NAME: scaled N, left unchanged N, passed over N, files to save N": the
// end of the report of the character whose .def is `def` (as shown), with
// its counts and files to save, in a run of several targets or a roster.
void print_character_end(const std::string &def, const Report &counts, int to_save);

// Asks "Save (y/n)? " and gives the answer: 'y' with yes_to_all, else a key
// (-1 when there is none). The answer is echoed unless the console says not.
// Returns -2, asking nothing, when standard output has not taken all that
// was written to it, the prompt included.
int ask_to_save(int yes_to_all);

#endif

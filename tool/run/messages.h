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

#endif

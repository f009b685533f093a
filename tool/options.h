// The command line, read into a plain record. Nothing here prints or reads
// a file: the caller prints what the reading says.
#ifndef HITSCALE_OPTIONS_H
#define HITSCALE_OPTIONS_H

#include "scaling.h"

#include <string>
#include <string_view>
#include <vector>

// The states first..last, both included (first <= last).
struct StateRange {
    int first = 0;
    int last = 0;
};

struct Options {
    ScaleOptions scale;      // -q -g -a -e
    int yes_to_all = 0;      // -y
    int keep_backup = 0;     // -b
    int keep_line_ends = 0;  // -l
    int dry_run = 0;         // -n
    // -r: only the states in `states` (every -r adds its list).
    bool select_states = false;
    std::vector<StateRange> states;
    // -t: the file to write the table of every value to (the last -t given);
    // empty for none.
    std::string table;
    // Any of -a -e -b -l -r -n -t was given.
    bool newer_options = false;
    std::string path;     // the state file or .def, as given
    float factor = 0.0f;  // the scale factor, read
};

// True when state `number` lies in one of `ranges`.
bool in_state_list(const std::vector<StateRange> &ranges, int number);

// Reads a state list: items separated by commas, no spaces, each an integer
// N or a range N-M with N <= M; an integer is an optional '-' and decimal
// digits (leading zeros allowed) within 32 bits. Appends the items to
// `ranges` and returns true; false for anything else (an empty list or
// item included), with `ranges` untouched.
bool read_state_list(std::string_view text, std::vector<StateRange> &ranges);

// What the command line asks for.
struct CommandLine {
    enum class Action {
        run,      // `options` is complete: run it
        finish,   // print `output` and end with `status` (usage, version, an error)
    };
    Action action = Action::finish;
    int status = 1;
    std::string output;  // for finish: the text to print on standard output
    Options options;
};

// The usage text, its first line naming `version`: printed for -h, -?,
// --help and a command line without a file and a factor.
std::string usage_text(const char *version);

// Reads the arguments argv[1] .. argv[argc - 1] (UTF-8). Options act where
// they stand, left to right: --help, -h and -? give the usage, --version
// the version line with `version`. An argument of '-' and two or more
// letters whose letters before the first 'r' or 't' (all, without one) are
// option letters (g q y a e b l n h ?) is read letter by letter; its 'r' or
// 't' takes the rest of the argument as its list or file, or the next
// argument when it is the last letter. Any other argument beginning with '-'
// is the option of its first letter, "Error: Invalid option -%c\n\n" when
// there is none of that letter. A list that read_state_list refuses, or
// none, gives "Error: Invalid state list %s\n". A -t with no file (or an
// empty one) gives "Error: no file for -t\n", one whose name does not end in
// ".csv" (any case) "Error: the table must end in .csv: %s\n". The first and second other arguments
// are the path and the factor (more are ignored); fewer than two give the
// usage; a factor that read_factor refuses gives
// "Error: Invalid scale factor %s\n". Usage and errors end with status 1,
// the version with 0.
CommandLine read_command_line(int argc, const char *const *argv, const char *version);

#endif

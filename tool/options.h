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

// A target of the run as given (a state file, a character's .def or a
// roster) and the factor of its group.
struct TargetArgument {
    std::string path;
    float factor = 0.0f;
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
    // -p: the file to write the balance page to (the last -p given); empty
    // for none.
    std::string page;
    // The command line as given ("hitscale" and the arguments, each with
    // white space or quotes in it between single quotes), and the version.
    std::string command;
    std::string version;
    // Any of -a -e -b -l -r -n -t -p was given.
    bool newer_options = false;
    std::string path;     // the first target, as given
    float factor = 0.0f;  // its scale factor, read
    // Every target in the order given, each once as often as given, with the
    // factor of its group; targets[0] is `path` and `factor`.
    std::vector<TargetArgument> targets;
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
// letters whose letters before the first 'r', 't' or 'p' (all, without one) are
// option letters (g q y a e b l n h ?) is read letter by letter; its 'r', 't'
// or 'p' takes the rest of the argument as its list or file, or the next
// argument when it is the last letter. Any other argument beginning with '-'
// is the option of its first letter, "Error: Invalid option -%c\n\n" when
// there is none of that letter. A list that read_state_list refuses, or
// none, gives "Error: Invalid state list %s\n". A -t with no file (or an
// empty one) gives "Error: no file for -t\n", one whose name does not end in
// ".csv" (any case) "Error: the table must end in .csv: %s\n"; a -p with
// none "Error: no file for -p\n", one not ending in ".html" (any case)
// "Error: the page must end in .html: %s\n".
// The other (positional) arguments, once every option is read: fewer than
// two give the usage. Two are the target, whatever its form, and the factor.
// More are read as groups, one or more targets and then the factor that
// scales them, an argument of the factor's form (is_factor_form) being a
// factor and any other a target: the last must be a factor, and is checked
// first; then the groups from left to right, where a factor with no target
// in front of it since the factor before gives
// "Error: no file for scale factor %s\n". A factor that read_factor refuses
// gives "Error: Invalid scale factor %s\n". Usage and errors end with
// status 1, --help and the version with 0.
CommandLine read_command_line(int argc, const char *const *argv, const char *version);

// The indexes in argv of the positional arguments that read_command_line
// reads as targets or factors, in order; as far as the options are read
// when one ends the command line.
std::vector<int> positional_arguments(int argc, const char *const *argv);

#endif

// The command line, read into a plain record (run_options.h). Nothing here prints or reads
// a file: the caller prints what the reading says.
#ifndef HITSCALE_OPTIONS_H
#define HITSCALE_OPTIONS_H

#include "run_options.h"

#include <string>
#include <string_view>
#include <vector>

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

// An option letter's line in the usage text: "  -LETTER HELP".
struct OptionHelp {
    char letter;
    const char *help;
};

// The lines of the options that have one, in the order of the table of
// options.
std::vector<OptionHelp> option_help();

// The usage text (usage.cpp), its first line naming `version`: printed for -h, -?,
// --help and a command line without a file and a factor.
std::string usage_text(const char *version);

// Reads the arguments argv[1] .. argv[argc - 1] (UTF-8). Options act where
// they stand, left to right: --help, -h and -? give the usage, --version
// the version line with `version`. An argument of '-' and two or more
// letters whose letters before the first 'r', 't', 'p' or 'o' (all, without
// one) are option letters (g q y a e b l n h ?) is read letter by letter; its
// 'r', 't', 'p' or 'o' takes the rest of the argument as its list or file, or the next
// argument when it is the last letter. Any other argument beginning with '-'
// is the option of its first letter, "Error: Invalid option -%c\n\n" when
// there is none of that letter. A list that read_state_list refuses, or
// none, gives "Error: Invalid state list %s\n". A -t with no file (or an
// empty one) gives "Error: no file for -t\n", one whose name does not end in
// ".csv" (any case) "Error: the table must end in .csv: %s\n"; a -p with
// none "Error: no file for -p\n", one not ending in ".html" (any case)
// "Error: the page must end in .html: %s\n"; a -o with none "Error: no file
// for -o\n", one not ending in ".def" (any case) "Error: the balance file of
// -o must end in .def: %s\n".
// An argument "--" that no -r or -t takes ends the options: every argument
// behind it is positional, whatever it begins with.
// --undo and --adopt FILE (FILE the next argument; "Error: no file for
// --adopt\n" without one) are for a balance file: with any other command
// line, "Error: --undo takes a balance file alone\n" (or --adopt).
// The other (positional) arguments, once every option is read: one that is
// not of the factor's form is a balance file's run (Options::balance; the
// caller reads the file to tell whether it is one, and prints the usage
// when not); none, or a factor alone, give the usage. Two are the target,
// whatever its form, and the factor.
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

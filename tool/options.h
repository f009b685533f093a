// The command line, read into a plain record. Nothing here prints or reads
// a file: the caller prints what the reading says.
#ifndef HITSCALE_OPTIONS_H
#define HITSCALE_OPTIONS_H

#include "scaling.h"

#include <string>

struct Options {
    ScaleOptions scale;   // -q -g -a -e
    int yes_to_all = 0;   // -y
    int keep_backup = 0;  // -b
    std::string path;     // the state file or .def, as given
    float factor = 0.0f;  // the scale factor, read
};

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

// The usage text, printed for -h, -?, --help and a command line without a
// file and a factor.
extern const char kUsage[];

// Reads the arguments argv[1] .. argv[argc - 1] (UTF-8). Options act where
// they stand: --help, -h and -? give the usage, --version the version line
// with `version`, an unknown option "Error: Invalid option -%c\n\n"; the
// first and second other arguments are the path and the factor (more are
// ignored); fewer than two give the usage; a factor that read_factor refuses
// gives "Error: Invalid scale factor %s\n". Usage and errors end with status
// 1, the version with 0.
CommandLine read_command_line(int argc, const char *const *argv, const char *version);

#endif

/*
 * Turns the arguments into a CommandLine in one pass from left to right. Flags set fields of a
 * local Options, while the first two other arguments become the path and the factor's text. Usage,
 * version and errors return early through finish() with text for the caller to print; only a
 * complete command line moves the options into a run result.
 */
#include "options.h"

#include <cstring>

const char kUsage[] =
    "HITSCALE 1.0 - Scales damages in a cns file\n"
    "Overwrites file, so make backups.\n"
    "\n"
    "Format:\n"
    "HITSCALE [options] <infile.cns|character.def> <scale_factor>\n"
    "  -q for quiet mode (doesn't show info)\n"
    "  -g to adjust guard damage too\n"
    "  -y yes to all\n"
    "  -a to adjust projectiles, TargetLifeAdd and tab-indented lines too\n"
    "  -e to adjust expressions too\n"
    "  -b to keep a backup (.bak) of each file saved\n"
    "\n";

namespace {

CommandLine finish(int status, std::string output) {
    CommandLine line;
    line.action = CommandLine::Action::finish;
    line.status = status;
    line.output = std::move(output);
    return line;
}

CommandLine usage() { return finish(1, kUsage); }

}  // namespace

CommandLine read_command_line(int argc, const char *const *argv, const char *version) {
    Options options;
    const char *factor_text = nullptr;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // The long options are compared first, since the switch below would see '-' as their
        // letter and refuse them.
        if (std::strcmp(arg, "--help") == 0) return usage();
        if (std::strcmp(arg, "--version") == 0) return finish(0, std::string("hitscale ") + version + "\n");
        // A factor cannot begin with '-': "-2" is taken as an option and refused.
        if (arg[0] == '-') {
            switch (arg[1]) {
            case 'h':
            case '?':
                return usage();
            case 'g':
                options.scale.scale_guard = 1;
                break;
            case 'q':
                options.scale.show_info = 0;
                break;
            case 'y':
                options.yes_to_all = 1;
                break;
            case 'a':
                options.scale.all_controllers = 1;
                break;
            case 'e':
                options.scale.expressions = 1;
                break;
            case 'b':
                options.keep_backup = 1;
                break;
            default:
                return finish(1, std::string("Error: Invalid option -") + arg[1] + "\n\n");
            }
            continue;
        }
        ++positional;
        if (positional == 1) {
            options.path = arg;
        } else if (positional == 2) {
            factor_text = arg;
        }
    }
    // Checked after the loop, so an invalid option is reported even when the file or factor is
    // absent too. Past this line factor_text is set.
    if (positional < 2) return usage();
    if (!read_factor(factor_text, options.factor))
        return finish(1, std::string("Error: Invalid scale factor ") + factor_text + "\n");
    CommandLine line;
    line.action = CommandLine::Action::run;
    line.status = 0;
    line.options = std::move(options);
    return line;
}

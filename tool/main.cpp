#include "console.h"
#include "options.h"
#include "output.h"
#include "run.h"

// Arguments arrive as UTF-8 on every platform. Whatever standard output did
// not take makes the status 1.
int hitscale_main(int argc, char **argv) {
    if (const int error = open_standard_output()) {
        output::cannot_write(error);
        return 1;
    }
    const CommandLine line = read_command_line(argc, argv, HITSCALE_VERSION);
    int status = line.status;
    if (line.action == CommandLine::Action::finish)
        output::put(line.output);
    else
        status = run(line.options);
    return output::flush() ? status : 1;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

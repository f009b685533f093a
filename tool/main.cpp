#include "options.h"
#include "run.h"

#include <cstdio>

// Arguments arrive as UTF-8 on every platform.
int hitscale_main(int argc, char **argv) {
    const CommandLine line = read_command_line(argc, argv, HITSCALE_VERSION);
    int status = line.status;
    if (line.action == CommandLine::Action::finish)
        std::fwrite(line.output.data(), 1, line.output.size(), stdout);
    else
        status = run(line.options);
    std::fflush(stdout);
    return status;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

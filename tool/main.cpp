#include "options.h"
#include "run.h"

#include <cstdio>

// Arguments arrive as UTF-8 on every platform.
int hitscale_main(int argc, char **argv) {
    const CommandLine line = read_command_line(argc, argv, HITSCALE_VERSION);
    int status = line.status;
    if (line.action == CommandLine::Action::finish)
        std::fwrite(line.output.data(), 1, line.output.size(), stdout);
    else if (line.options.targets.size() > 1) {
        // Until the run takes several targets, none of them is read.
        std::printf("Error: several targets in one run are not supported yet\n");
        status = 1;
    } else
        status = run(line.options);
    std::fflush(stdout);
    return status;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

#include "balance.h"
#include "balance_run.h"
#include "console.h"
#include "options.h"
#include "output.h"
#include "run.h"
#include "source.h"

#include <cstdio>
#include <new>

// Arguments arrive as UTF-8 on every platform. Whatever standard output did
// not take makes the status 1, as does a lack of memory that no step of the
// run was there to answer (nothing is saved after one).
int hitscale_main(int argc, char **argv) {
    if (const int error = open_standard_output()) {
        output::cannot_write(error);
        return 1;
    }
    int status = 1;
    try {
        const CommandLine line = read_command_line(argc, argv, HITSCALE_VERSION);
        status = line.status;
        if (line.action == CommandLine::Action::finish) {
            output::put(line.output);
        } else if (line.options.balance) {
            // One target and no factor: a balance file, else the usage.
            if (is_balance_file(line.options.path)) {
                status = run_balance(line.options);
            } else {
                output::put(usage_text(HITSCALE_VERSION));
                status = 1;
            }
        } else {
            bool balance = false;
            for (const TargetArgument &target : line.options.targets) balance = balance || is_balance_file(target.path);
            if (balance) {
                status = 1;
                output::put(line.options.targets.size() == 1 ? "Error: a balance file takes its factors from the file\n"
                                                             : "Error: a balance file runs alone\n");
            } else if (!line.options.chosen.empty()) {
                status = 1;
                output::put("Error: -o writes the factors of a balance file\n");
            } else {
                status = run(line.options);
            }
        }
    } catch (const std::bad_alloc &) {
        output::flush();
        std::fprintf(stderr, "hitscale: %s\n", no_memory_reason().c_str());
        status = 1;
    }
    return output::flush() ? status : 1;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

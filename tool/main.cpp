#include "console.h"
#include "scaling.h"
#include "textparser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kUsage[] =
    "HITSCALE 1.0 - Scales damages in a cns file\n"
    "Overwrites file, so make backups.\n"
    "\n"
    "Format:\n"
    "HITSCALE [options] <infile.cns> <scale_factor>\n"
    "  -q for quiet mode (doesn't show info)\n"
    "  -g to adjust guard damage too\n"
    "  -y yes to all\n"
    "\n";

int usage() {
    std::printf("%s", kUsage);
    return 1;
}

}  // namespace

// Arguments arrive as UTF-8 on every platform.
int hitscale_main(int argc, char **argv) {
    int show_info = 1;
    int scale_guard = 0;
    int yes_to_all = 0;
    int keep_backup = 0;
    float scale_factor = 0.0f;
    std::string path;
    const char *factor_text = nullptr;
    int positional = 0;

    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] == '-') {
            switch (arg[1]) {
            case 'h':
            case '?':
                return usage();
            case 'g':
                scale_guard = 1;
                break;
            case 'q':
                show_info = 0;
                break;
            case 'y':
                yes_to_all = 1;
                break;
            case 'b':
                keep_backup = 1;
                break;
            default:
                std::printf("Error: Invalid option -%c\n\n", arg[1]);
                return 1;
            }
            continue;
        }
        ++positional;
        if (positional == 1) {
            path = arg;
        } else if (positional == 2) {
            factor_text = arg;
            scale_factor = std::strtof(arg, nullptr);
        }
    }
    if (positional < 2) return usage();
    if (!std::isfinite(scale_factor)) {
        std::printf("Error: Invalid scale factor %s\n", factor_text);
        return 1;
    }

    TpFile *file = tp_open_edit(path.c_str());
    if (!file) {
        std::printf("Can't read %s\n", path.c_str());
        return 1;
    }
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (str_prefix_match_nocase(header + 1, "state "))
            scale_state(file, header, show_info, scale_guard, scale_factor);
    }

    std::printf("Save (y/n)? ");
    std::fflush(stdout);
    const int answer = yes_to_all ? 'y' : read_answer_key();
    if (answer < 0)
        std::printf("\n");
    else
        std::printf("%c\n", answer);

    int status = 0;
    if (answer == 'y' || answer == 'Y') {
        TpSave *save = tp_save_begin(file, path.c_str(), keep_backup);
        if (save && tp_save_finish(save)) {
            std::printf("Saved.\n\n");
        } else {
            std::printf("Error writing file\n");
            status = 1;
        }
    } else {
        std::printf("Aborted.\n\n");
    }
    tp_free(file);
    std::fflush(stdout);
    return status;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

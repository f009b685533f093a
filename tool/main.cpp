#include "console.h"
#include "scaling.h"
#include "textparser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the factor argument: apart from white space around it, a whole
// decimal number (optional sign, digits with an optional point, an optional
// exponent with digits), finite once rounded to single precision.
// Returns false for anything else, and then leaves `factor` alone.
bool read_factor(const char *text, float &factor) {
    const char *p = text;
    while (is_space(*p)) ++p;
    const char *const start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (is_digit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!is_digit(*p)) return false;
        while (is_digit(*p)) ++p;
    }
    const char *const end = p;
    while (is_space(*p)) ++p;
    if (*p) return false;
    // strtof reads exactly the number checked above, rounded once to single
    // precision; an overflow gives infinity.
    const std::string number(start, end);
    const float value = std::strtof(number.c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    factor = value;
    return true;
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
        if (std::strcmp(arg, "--help") == 0) return usage();
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("hitscale %s\n", HITSCALE_VERSION);
            return 0;
        }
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
        }
    }
    if (positional < 2) return usage();
    if (!read_factor(factor_text, scale_factor)) {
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

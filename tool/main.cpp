#include "character.h"
#include "console.h"
#include "scaling.h"
#include "textparser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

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

struct FreeFile {
    void operator()(TpFile *file) const { tp_free(file); }
};
using File = std::unique_ptr<TpFile, FreeFile>;

struct CancelSave {
    void operator()(TpSave *save) const { tp_save_cancel(save); }
};
using PendingSave = std::unique_ptr<TpSave, CancelSave>;

struct Settings {
    ScaleOptions scale;
    int yes_to_all = 0;
    int keep_backup = 0;
    float factor = 0.0f;
};

// A state file of the run, loaded and scaled.
struct Target {
    std::string shown;  // as messages name it
    std::string path;   // as it is opened and saved
    File file;
};

// Loads the state file at `path` and scales every state section of it,
// printing the changes. Returns the loaded file, or nullptr when it cannot
// be read.
File load_and_scale(const std::string &path, const Settings &settings) {
    File file(tp_open_edit_options(path.c_str(), settings.scale.all_controllers ? TP_TAB_IS_SPACE : 0));
    if (!file) return file;
    for (const char *header = tp_first_section(file.get()); header; header = tp_next_section(file.get())) {
        if (str_prefix_match_nocase(header + 1, "state "))
            scale_state_options(file.get(), header, settings.factor, settings.scale);
    }
    return file;
}

// Asks "Save (y/n)? " and gives the answer: 'y' with yes_to_all, else a key
// (-1 when there is none). The answer is echoed.
int ask(int yes_to_all) {
    std::printf("Save (y/n)? ");
    std::fflush(stdout);
    const int answer = yes_to_all ? 'y' : read_answer_key();
    if (answer < 0)
        std::printf("\n");
    else
        std::printf("%c\n", answer);
    return answer;
}

// Saves every target: all new files are written and flushed first, and only
// then is each put in place, so that a failure while writing changes none of
// them. Returns the exit status.
int save_all(std::vector<Target> &targets, int keep_backup) {
    std::vector<PendingSave> pending;
    pending.reserve(targets.size());
    for (Target &target : targets) {
        pending.emplace_back(tp_save_begin(target.file.get(), target.path.c_str(), keep_backup));
        if (!pending.back()) {
            std::printf("Error writing file\n");
            return 1;  // the pending saves are cancelled on the way out
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (tp_save_finish(pending[i].release())) continue;
        std::printf("Error writing file\n");
        if (targets.size() > 1) {
            for (size_t j = 0; j < targets.size(); ++j)
                std::printf("%s: %s\n", targets[j].shown.c_str(), j < i ? "saved" : "not saved");
        }
        return 1;
    }
    std::printf("Saved.\n\n");
    return 0;
}

int ask_and_save(std::vector<Target> &targets, const Settings &settings) {
    const int answer = ask(settings.yes_to_all);
    if (answer != 'y' && answer != 'Y') {
        std::printf("Aborted.\n\n");
        return 0;
    }
    return save_all(targets, settings.keep_backup);
}

int run_file(const std::string &path, const Settings &settings) {
    std::vector<Target> targets;
    targets.push_back(Target{path, path, load_and_scale(path, settings)});
    if (!targets.back().file) {
        std::printf("Can't read %s\n", path.c_str());
        return 1;
    }
    return ask_and_save(targets, settings);
}

// A character: every state file its definition names, one answer for all.
int run_character(const std::string &def_path, const Settings &settings) {
    std::vector<CharacterFile> named;
    if (!read_character(def_path, named)) {
        std::printf("Can't read %s\n", def_path.c_str());
        return 1;
    }
    const int show = settings.scale.show_info;
    std::vector<Target> targets;
    for (const CharacterFile &f : named) {
        if (f.where == CharacterFile::Where::outside) {
            if (show) std::printf(kCharacterOutsideFormat, f.shown.c_str());
            continue;
        }
        if (f.where == CharacterFile::Where::missing) {
            if (show) std::printf(kCharacterMissingFormat, f.shown.c_str());
            continue;
        }
        if (f.where == CharacterFile::Where::unknown) {
            if (show) std::printf(kCharacterUnknownFormat, f.shown.c_str());
            continue;
        }
        if (show) std::printf("%s:\n", f.shown.c_str());
        targets.push_back(Target{f.shown, f.path, load_and_scale(f.path, settings)});
        if (!targets.back().file) {
            std::printf("Can't read %s\n", f.shown.c_str());
            return 1;
        }
    }
    return ask_and_save(targets, settings);
}

}  // namespace

// Arguments arrive as UTF-8 on every platform.
int hitscale_main(int argc, char **argv) {
    Settings settings;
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
                settings.scale.scale_guard = 1;
                break;
            case 'q':
                settings.scale.show_info = 0;
                break;
            case 'y':
                settings.yes_to_all = 1;
                break;
            case 'a':
                settings.scale.all_controllers = 1;
                break;
            case 'e':
                settings.scale.expressions = 1;
                break;
            case 'b':
                settings.keep_backup = 1;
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
    if (!read_factor(factor_text, settings.factor)) {
        std::printf("Error: Invalid scale factor %s\n", factor_text);
        return 1;
    }
    const int status = is_character_path(path) ? run_character(path, settings) : run_file(path, settings);
    std::fflush(stdout);
    return status;
}

#ifndef _WIN32
int main(int argc, char **argv) { return hitscale_main(argc, argv); }
#endif

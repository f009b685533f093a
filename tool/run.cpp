#include "run.h"

#include "character.h"
#include "console.h"
#include "report.h"
#include "scaling.h"
#include "states.h"
#include "textparser.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FreeFile {
    void operator()(TpFile *file) const { tp_free(file); }
};
using File = std::unique_ptr<TpFile, FreeFile>;

struct CancelSave {
    void operator()(TpSave *save) const { tp_save_cancel(save); }
};
using PendingSave = std::unique_ptr<TpSave, CancelSave>;

// A state file of the run, loaded and scaled.
struct Target {
    std::string shown;  // as messages name it
    std::string path;   // as it is opened and saved
    File file;
    bool values_changed = false;  // a value's text, as the report shows it, changed
    bool of_character = false;    // named by a .def
};

// The line on standard error that says why the last library call failed:
// "hitscale: NAME: REASON".
void print_reason(const std::string &name) {
    const int code = tp_last_error();
    std::fflush(stdout);
    std::fprintf(stderr, "hitscale: %s: %s\n", name.c_str(),
                 code ? tp_error_text(code) : "the system gave no reason");
}

// "Can't read NAME", and why.
int cannot_read(const std::string &name) {
    std::printf("Can't read %s\n", name.c_str());
    print_reason(name);
    return 1;
}

// True when a [State] section of `state` is looked at: every one without
// -r, else only those of a known state in the list.
bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

// Scales the state sections of `file`, walking it from its first section.
void scale_sections(TpFile *file, const Options &options, Report &report) {
    StateOf state;
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (read_statedef_header(header, state)) continue;
        if (is_state_header(header) && picked(state, options))
            scale_section(file, header, state, options.factor, options.scale, report);
    }
}

// Loads the state file at `path` and scales every state section of it,
// reporting the changes. Returns the loaded file, or nullptr when it cannot
// be read.
File load_and_scale(const std::string &path, const Options &options, Report &report) {
    const int load = (options.scale.all_controllers ? TP_TAB_IS_SPACE : 0) |
                     (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
    File file(tp_open_edit_options(path.c_str(), load));
    if (!file) return file;
    scale_sections(file.get(), options, report);
    return file;
}

// Loads and scales `target`'s file, noting whether a value's text changed.
bool load_target(Target &target, const Options &options, Report &report) {
    const int changed_before = report.changed_count();
    target.file = load_and_scale(target.path, options, report);
    target.values_changed = report.changed_count() != changed_before;
    return target.file != nullptr;
}

// True when the answer y writes `target`: the one decision on it, which the
// save follows and the summary counts. A file whose saved bytes would be
// its bytes as read is not written; nor is a file of a character in which
// no value's text changed, whatever its line ends.
bool would_write(const Target &target) {
    if (tp_is_modified(target.file.get()) != 1) return false;
    return !target.of_character || target.values_changed;
}

// The summary's "files to save".
int files_to_save(const std::vector<Target> &targets) {
    int count = 0;
    for (const Target &target : targets)
        if (would_write(target)) ++count;
    return count;
}

// Asks "Save (y/n)? " and gives the answer: 'y' with yes_to_all, else a key
// (-1 when there is none). The answer is echoed unless the console says not.
int ask(int yes_to_all) {
    std::printf("Save (y/n)? ");
    std::fflush(stdout);
    AnswerKey answer;
    if (yes_to_all)
        answer.code = 'y';
    else
        answer = read_answer_key();
    if (answer.code >= 0 && answer.echo)
        std::printf("%c\n", answer.code);
    else
        std::printf("\n");
    return answer.code;
}

// Saves every target: all new files are written and flushed first, and only
// then is each put in place, so that a failure while writing changes none of
// them. Returns the exit status.
int save_all(std::vector<Target> &targets, int keep_backup) {
    std::vector<const Target *> writing;
    for (const Target &target : targets)
        if (would_write(target)) writing.push_back(&target);
    std::vector<PendingSave> pending;
    pending.reserve(writing.size());
    for (const Target *target : writing) {
        pending.emplace_back(tp_save_begin(target->file.get(), target->path.c_str(), keep_backup));
        if (!pending.back()) {
            std::printf("Error writing file\n");
            print_reason(target->shown);
            return 1;  // the pending saves are cancelled on the way out
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (tp_save_finish(pending[i].release())) continue;
        std::printf("Error writing file\n");
        print_reason(writing[i]->shown);
        if (writing.size() > 1) {
            for (size_t j = 0; j < writing.size(); ++j)
                std::printf("%s: %s\n", writing[j]->shown.c_str(), j < i ? "saved" : "not saved");
        }
        return 1;
    }
    std::printf("Saved.\n\n");
    return 0;
}

// The end of a run whose files are loaded and reported: the summary when
// the run prints one, then the dry run's line, or the answer and the save.
int ask_and_save(std::vector<Target> &targets, const Options &options, const Report &report, bool character) {
    if (report.shows_info() && (character || options.newer_options)) report.summary(files_to_save(targets));
    if (options.dry_run) {
        std::printf("Dry run: nothing saved.\n\n");
        return 0;
    }
    const int answer = ask(options.yes_to_all);
    if (answer != 'y' && answer != 'Y') {
        std::printf("Aborted.\n\n");
        return 0;
    }
    return save_all(targets, options.keep_backup);
}

// Before the prompt of a character's run: "Can't write NAME" for each file
// the answer would write that cannot be written (nor backed up, with -b).
// Returns true when every one can.
bool all_writable(const std::vector<Target> &targets, const Options &options) {
    bool all = true;
    for (const Target &target : targets) {
        if (!would_write(target) || tp_check_save(target.path.c_str(), options.keep_backup)) continue;
        std::printf("Can't write %s\n", target.shown.c_str());
        print_reason(target.shown);
        all = false;
    }
    return all;
}

int run_file(const Options &options) {
    Report report(options.scale.show_info);
    std::vector<Target> targets(1);
    targets[0].shown = options.path;
    targets[0].path = options.path;
    if (!load_target(targets[0], options, report)) return cannot_read(options.path);
    return ask_and_save(targets, options, report, false);
}

// A character: every state file its definition names, one answer for all.
int run_character(const Options &options) {
    std::vector<CharacterFile> named;
    if (!read_character(options.path, named)) return cannot_read(options.path);
    Report report(options.scale.show_info);
    std::vector<Target> targets;
    for (const CharacterFile &f : named) {
        if (f.where == CharacterFile::Where::outside) {
            report.file_left_alone(kCharacterOutsideFormat, f.shown);
            continue;
        }
        if (f.where == CharacterFile::Where::missing) {
            report.file_left_alone(kCharacterMissingFormat, f.shown);
            continue;
        }
        if (f.where == CharacterFile::Where::unknown) {
            report.file_left_alone(kCharacterUnknownFormat, f.shown);
            continue;
        }
        report.file_heading(f.shown);
        targets.emplace_back();
        Target &target = targets.back();
        target.shown = f.shown;
        target.path = f.path;
        target.of_character = true;
        if (!load_target(target, options, report)) return cannot_read(f.shown);
    }
    if (targets.empty()) {
        std::printf("Error: no state file to scale in %s\n", options.path.c_str());
        return 1;
    }
    if (!options.dry_run && !all_writable(targets, options)) return 1;
    return ask_and_save(targets, options, report, true);
}

}  // namespace

int run(const Options &options) {
    return is_character_path(options.path) ? run_character(options) : run_file(options);
}

#include "run.h"

#include "character.h"
#include "console.h"
#include "output.h"
#include "report.h"
#include "scaling.h"
#include "source.h"
#include "states.h"
#include "textparser.h"

#include <cstdio>
#include <memory>
#include <new>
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
    Identity identity;   // what the file was when read
    std::string reason;  // why it cannot be read
    bool values_changed = false;  // a value's text, as the report shows it, changed
    bool of_character = false;    // named by a .def
};

// The line on standard error that says why: "hitscale: NAME: REASON", behind
// all that standard output shows so far.
void tell_why(const std::string &name, const std::string &reason) {
    output::flush();
    std::fprintf(stderr, "hitscale: %s: %s\n", name.c_str(), reason.c_str());
}

// The reason the last library call failed.
std::string library_reason() {
    const int code = tp_last_error();
    return code ? tp_error_text(code) : "the system gave no reason";
}

// "Can't DEED NAME" (DEED "read" or "write"), and why. Returns 1, the status.
int cannot(const char *deed, const std::string &name, const std::string &reason) {
    output::print("Can't %s %s\n", deed, name.c_str());
    tell_why(name, reason);
    return 1;
}

// True when a [State] section of `state` is looked at: every one without
// -r, else only those of a known state in the list.
bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

// Loads `target`'s file with the run's load options; false, with the reason
// kept, when it cannot be read.
bool load_target(Target &target, const Options &options) {
    const int load = (options.scale.all_controllers ? TP_TAB_IS_SPACE : 0) |
                     (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
    target.file.reset(load_source(target.path, load, target.identity, target.reason));
    return target.file != nullptr;
}

// Scales every state section of `target`'s loaded file, reporting the
// changes, and notes whether a value's text changed. Returns false, with
// "Error: out of memory while scaling NAME" printed and the reason on
// standard error, when a rewrite failed or memory ran out.
bool scale_target(Target &target, const ScaleRun &run, const Options &options, Report &report) {
    const int changed_before = report.changed_count();
    bool scaled = true;
    try {
        TpFile *file = target.file.get();
        StateOf state;
        for (const char *header = tp_first_section(file); header && scaled; header = tp_next_section(file)) {
            if (read_statedef_header(header, state)) continue;
            if (is_state_header(header) && picked(state, options))
                scaled = scale_section(file, header, state, run, report);
        }
    } catch (const std::bad_alloc &) {
        scaled = false;
    }
    target.values_changed = report.changed_count() != changed_before;
    if (scaled) return true;
    output::print("Error: out of memory while scaling %s\n", target.shown.c_str());
    tell_why(target.shown, no_memory_reason());
    return false;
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
// Returns -2, asking nothing, when standard output has not taken all that
// was written to it, the prompt included.
int ask(int yes_to_all) {
    output::print("Save (y/n)? ");
    if (!output::flush()) return -2;
    AnswerKey answer;
    if (yes_to_all)
        answer.code = 'y';
    else
        answer = read_answer_key();
    if (answer.code >= 0 && answer.echo)
        output::print("%c\n", answer.code);
    else
        output::print("\n");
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
            output::print("Error writing file\n");
            tell_why(target->shown, library_reason());
            return 1;  // the pending saves are cancelled on the way out
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (tp_save_finish(pending[i].release())) continue;
        output::print("Error writing file\n");
        tell_why(writing[i]->shown, library_reason());
        if (writing.size() > 1) {
            for (size_t j = 0; j < writing.size(); ++j)
                output::print("%s: %s\n", writing[j]->shown.c_str(), j < i ? "saved" : "not saved");
        }
        return 1;
    }
    output::print("Saved.\n\n");
    return 0;
}

// At the save, before anything is written: "Can't write NAME" for each
// target, in run order, that is no longer the file that was read, or, named
// by the .def at `def_path` (empty for none), no longer lies in the
// character's folder. Returns true when every one is as read.
bool all_as_read(const std::vector<Target> &targets, const std::string &def_path) {
    bool all = true;
    for (const Target &target : targets) {
        const bool moved_out = target.of_character && !still_inside(def_path, target.path);
        const std::string reason = moved_out ? std::string(kChanged) : changed_since(target.path, target.identity);
        if (reason.empty()) continue;
        cannot("write", target.shown, reason);
        all = false;
    }
    return all;
}

// The end of a run whose files are loaded and reported: the summary when
// the run prints one, then the dry run's line, or the answer and the save.
int ask_and_save(std::vector<Target> &targets, const Options &options, const Report &report, bool character) {
    if (report.shows_info() && (character || options.newer_options)) report.summary(files_to_save(targets));
    if (options.dry_run) {
        output::print("Dry run: nothing saved.\n\n");
        return 0;
    }
    const int answer = ask(options.yes_to_all);
    if (answer == -2) return 1;
    if (answer != 'y' && answer != 'Y') {
        output::print("Aborted.\n\n");
        return 0;
    }
    if (!all_as_read(targets, character ? options.path : std::string())) return 1;
    // Nothing is written unless all that the run printed was shown.
    if (!output::flush()) return 1;
    return save_all(targets, options.keep_backup);
}

// Before the prompt of a character's run: "Can't write NAME" for each file
// the answer would write that cannot be written (nor backed up, with -b).
// Returns true when every one can.
bool all_writable(const std::vector<Target> &targets, const Options &options) {
    bool all = true;
    for (const Target &target : targets) {
        if (!would_write(target) || tp_check_save(target.path.c_str(), options.keep_backup)) continue;
        cannot("write", target.shown, library_reason());
        all = false;
    }
    return all;
}

// What a run does with one entry of its list, in the order of the list: a
// state file to load and scale, or a line about a file it leaves alone.
struct Entry {
    const char *left_alone = nullptr;  // a character.h format, or nullptr for targets[target]
    std::string shown;
    size_t target = 0;
};

// Loads every target, builds what the rules need from all of them, then
// reports the entries in order: each left-alone line, each target's heading
// (`headings`) and its values. A target that cannot be read ends the run
// there with "Can't read NAME", once the entries before it are reported.
// Returns -1 when every target is scaled, else the run's exit status.
int load_and_scale(std::vector<Target> &targets, const std::vector<Entry> &entries, bool headings,
                   const Options &options, Report &report) {
    size_t loaded = 0;
    while (loaded < targets.size() && load_target(targets[loaded], options)) ++loaded;
    const ScaleRun run(options.factor, options.scale);
    for (const Entry &entry : entries) {
        if (entry.left_alone) {
            report.file_left_alone(entry.left_alone, entry.shown);
            continue;
        }
        Target &target = targets[entry.target];
        if (headings) report.file_heading(target.shown);
        if (entry.target >= loaded) return cannot("read", target.shown, target.reason);
        if (!scale_target(target, run, options, report)) return 1;
    }
    return -1;
}

int run_file(const Options &options) {
    Report report(options.scale.show_info);
    std::vector<Target> targets(1);
    targets[0].shown = options.path;
    targets[0].path = options.path;
    const int status = load_and_scale(targets, {Entry{}}, false, options, report);
    if (status >= 0) return status;
    return ask_and_save(targets, options, report, false);
}

// A character: every state file its definition names, one answer for all.
int run_character(const Options &options) {
    std::vector<CharacterFile> named;
    std::string reason;
    if (!read_character(options.path, named, &reason)) return cannot("read", options.path, reason);
    std::vector<Target> targets;
    std::vector<Entry> entries;
    for (const CharacterFile &f : named) {
        const char *left_alone = f.where == CharacterFile::Where::outside   ? kCharacterOutsideFormat
                                 : f.where == CharacterFile::Where::missing ? kCharacterMissingFormat
                                 : f.where == CharacterFile::Where::unknown ? kCharacterUnknownFormat
                                                                            : nullptr;
        entries.push_back(Entry{left_alone, f.shown, targets.size()});
        if (left_alone) continue;
        targets.emplace_back();
        Target &target = targets.back();
        target.shown = f.shown;
        target.path = f.path;
        target.of_character = true;
    }
    Report report(options.scale.show_info);
    const int status = load_and_scale(targets, entries, true, options, report);
    if (status >= 0) return status;
    if (targets.empty()) {
        output::print("Error: no state file to scale in %s\n", options.path.c_str());
        return 1;
    }
    if (!options.dry_run && !all_writable(targets, options)) return 1;
    return ask_and_save(targets, options, report, true);
}

}  // namespace

int run(const Options &options) {
    return is_character_path(options.path) ? run_character(options) : run_file(options);
}

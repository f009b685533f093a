#include "run.h"

#include "character.h"
#include "console.h"
#include "output.h"
#include "report.h"
#include "runners.h"
#include "scaling.h"
#include "source.h"
#include "states.h"
#include "table.h"
#include "textparser.h"
#include "zss_file.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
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
    std::string shown;      // as messages name it
    std::string path;       // as it is opened and saved
    std::string character;  // the .def it belongs to, as the table shows it; empty for none
    File file;
    Identity identity;   // what the file was when read
    std::string reason;  // why it cannot be read
    bool values_changed = false;  // a value's text, as the report shows it, changed
    bool of_character = false;    // named by a .def
    bool is_table = false;        // the file of -t: not to be read
    bool holds_states = true;     // exists to hold states: a run that tells of files without any tells of it
    bool has_states = false;      // once scaled: a section of states was found
    // A .zss file: its bytes as read and what they read as. Once scaled,
    // `file` holds its new bytes when they differ from those read.
    bool zss = false;
    std::string bytes;
    zss::Model model;
    bool bytes_changed = false;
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

// "Error: the table can't be written over NAME": NAME, which the run reads,
// is the file of -t.
int table_over(const std::string &name) {
    output::print("Error: the table can't be written over %s\n", name.c_str());
    return 1;
}

// True when `path`, which the run reads, is the file of -t.
bool is_table(const std::string &path, const Options &options) {
    return !options.table.empty() && same_file(options.table, path);
}

// A report for `options`: with -t it keeps its rows in `table`.
Report report_for(const Options &options, std::optional<Table> &table) {
    Report report(options.scale.show_info);
    if (!options.table.empty()) report.keep_rows(&table.emplace());
    return report;
}

// Writes the table of -t, when there is one, once standard output has taken
// all that was printed; false when it has not, or with "Can't write NAME"
// printed and the reason on standard error when the table cannot be written.
bool put_table(const Report &report, const Options &options) {
    const Table *table = report.table();
    if (!table) return true;
    if (!output::flush()) return false;
    if (write_table(*table, options.table)) return true;
    cannot("write", options.table, library_reason());
    return false;
}

// "Error: out of memory while scaling NAME", and the reason on standard
// error. Returns the exit status, 1.
int out_of_memory(const std::string &name) {
    output::print("Error: out of memory while scaling %s\n", name.c_str());
    tell_why(name, no_memory_reason());
    return 1;
}

// True when a [State] section of `state` is looked at: every one without
// -r, else only those of a known state in the list.
bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

// The bytes of a file loaded with TP_KEEP_LINE_ENDS, as they were read.
std::string bytes_of(const TpFile &file) {
    static const char *const kEnds[] = {"", "\n", "\r\n"};
    const TpRawLines &raw = *file.raw;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(file.file_size));
    for (int j = 0; j < raw.raw_count; ++j) {
        bytes.append(raw.raw_lines[j], static_cast<size_t>(raw.raw_lengths[j]));
        bytes += kEnds[raw.line_ends[j]];
    }
    bytes.append(raw.tail, static_cast<size_t>(raw.tail_length));
    return bytes;
}

// Reads `target`'s .zss file into its bytes and model; false when it cannot
// be read. A file the engine refuses is read: its model tells why.
bool load_zss(Target &target) {
    const File file(load_source(target.path, TP_KEEP_LINE_ENDS, target.identity, target.reason));
    if (!file) return false;
    try {
        target.bytes = bytes_of(*file);
        target.model = zss::read(target.bytes);
    } catch (const std::bad_alloc &) {
        target.reason = no_memory_reason();
        return false;
    }
    return true;
}

// Loads `target`'s file with the run's load options; false, with the reason
// kept, when it cannot be read.
bool load_target(Target &target, const Options &options) {
    if (target.zss) return load_zss(target);
    const int load = (options.scale.all_controllers ? TP_TAB_IS_SPACE : 0) |
                     (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
    target.file.reset(load_source(target.path, load, target.identity, target.reason));
    return target.file != nullptr;
}

// Calls visit(header, state) on each [State] section of `file` in order,
// with the state it belongs to, while visit returns true. Returns false
// when visit returned false.
template <typename Visit>
bool walk_states(TpFile *file, Visit visit) {
    StateOf state;
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (read_statedef_header(header, state)) continue;
        if (is_state_header(header) && !visit(header, state)) return false;
    }
    return true;
}

// Adds the steps of every controller in `target`'s loaded file to `steps`;
// a .zss file the engine refuses has none. May throw std::bad_alloc.
void read_steps(const Target &target, StateSteps &steps) {
    if (target.zss) {
        std::vector<ZssEdit> unused;
        for (const zss::Controller &c : target.model.controllers) {
            ZssController controller(target.bytes, c, unused);
            const std::string type(c.type);
            steps.add({place_of(target.model.sections[c.section]).state, type.c_str(),
                       [&](const char *key) { return controller.find(key); }});
        }
        return;
    }
    TpFile *file = target.file.get();
    walk_states(file, [&](const char *, StateOf state) {
        const char *type = tp_find_value(file, "type");
        if (!type) return true;
        CnsController controller(file);
        steps.add({state, type, [&](const char *key) { return controller.find(key); }});
        return true;
    });
}

// True when a header of `file` begins with "[State " or "[Statedef".
bool has_state_sections(TpFile *file) {
    StateOf state;
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file))
        if (read_statedef_header(header, state) || is_state_header(header)) return true;
    return false;
}

// Scales every controller of `target`'s well-formed .zss model, and loads
// its new bytes when they differ from those read. False when a rewrite
// failed or memory ran out.
bool scale_zss_target(Target &target, const ScaleRun &run, const Options &options, Report &report) {
    std::string scaled;
    const auto in_run = [&options](const StateOf &state) { return picked(state, options); };
    if (!scale_zss(target.bytes, target.model, run, in_run, report, scaled)) return false;
    target.bytes_changed = scaled != target.bytes;
    if (!target.bytes_changed) return true;
    // Loaded with its line ends kept, the new bytes are written back as they are.
    target.file.reset(tp_load_bytes_options(scaled.data(), scaled.size(), 1, TP_KEEP_LINE_ENDS));
    return target.file != nullptr;
}

// Scales every state section of `target`'s loaded file, reporting the
// changes, and notes whether a value's text changed and whether it has a
// section of states. Returns false, with "Error: out of memory while
// scaling NAME" printed and the reason on standard error, when a rewrite
// failed or memory ran out.
bool scale_target(Target &target, const ScaleRun &run, const Options &options, Report &report) {
    const int changed_before = report.changed_count();
    bool scaled = true;
    try {
        report.rows_from(target.character, target.shown);
        if (target.zss) {
            target.has_states = !target.model.sections.empty();
            scaled = scale_zss_target(target, run, options, report);
        } else {
            TpFile *file = target.file.get();
            target.has_states = has_state_sections(file);
            scaled = walk_states(file, [&](const char *header, StateOf state) {
                return !picked(state, options) || scale_section(file, header, state, run, report);
            });
        }
    } catch (const std::bad_alloc &) {
        scaled = false;
    }
    target.values_changed = report.changed_count() != changed_before;
    if (scaled) return true;
    out_of_memory(target.shown);
    return false;
}

// True when the answer y writes `target`: the one decision on it, which the
// save follows and the summary counts. A file whose saved bytes would be
// its bytes as read is not written; nor is a file of a character in which
// no value's text changed, whatever its line ends.
bool would_write(const Target &target) {
    if (target.zss ? !target.bytes_changed : tp_is_modified(target.file.get()) != 1) return false;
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
// the run prints one, the table of -t, then the dry run's line, or the
// answer and the save.
int ask_and_save(std::vector<Target> &targets, const Options &options, const Report &report, bool character) {
    if (report.shows_info() && (character || options.newer_options)) report.summary(files_to_save(targets));
    if (!put_table(report, options)) return 1;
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
// (`headings`, a character's run) and its values, and in a run of the kinds
// that print a summary "NAME: no states in this file" behind a target that
// holds states and has none. A target that cannot be read ends the run
// there with "Can't read NAME", once the entries before it are reported; so
// do the file of -t, which is not read, with table_over, and a .zss file
// the engine refuses, given directly, while one of a character is left
// alone with a line that says why.
// Returns -1 when every target is scaled, else the run's exit status.
int load_and_scale(std::vector<Target> &targets, const std::vector<Entry> &entries, bool headings,
                   const Options &options, Report &report) {
    size_t loaded = 0;
    for (; loaded < targets.size(); ++loaded) {
        Target &target = targets[loaded];
        target.is_table = is_table(target.path, options);
        if (target.is_table || !load_target(target, options)) break;
    }
    // Who runs a state matters to the rules of -a and to the table's runner
    // column only.
    std::unique_ptr<StateGraph> graph;
    if (options.scale.all_controllers || !options.table.empty()) {
        try {
            StateSteps steps;
            for (size_t i = 0; i < loaded; ++i) read_steps(targets[i], steps);
            graph = std::make_unique<StateGraph>(steps);
        } catch (const std::bad_alloc &) {
            return out_of_memory(options.path);
        }
    }
    const ScaleRun run(options.factor, options.scale, graph.get());
    const bool tells_empty = headings || options.newer_options;
    for (const Entry &entry : entries) {
        if (entry.left_alone) {
            report.file_left_alone(entry.left_alone, entry.shown);
            continue;
        }
        Target &target = targets[entry.target];
        if (headings) report.file_heading(target.shown);
        if (entry.target >= loaded)
            return target.is_table ? table_over(target.shown) : cannot("read", target.shown, target.reason);
        if (!target.model.well_formed()) {
            const std::string fault = "not a well-formed .zss file (line " + std::to_string(target.model.fault.line) +
                                      ": " + target.model.fault.what + ")";
            if (!target.of_character) return cannot("read", target.shown, fault);
            report.file_note(target.shown, fault + ", left alone");
            continue;
        }
        if (!scale_target(target, run, options, report)) return 1;
        if (tells_empty && target.holds_states && !target.has_states)
            report.file_note(target.shown, "no states in this file");
    }
    return -1;
}

int run_file(const Options &options) {
    std::optional<Table> table;
    Report report = report_for(options, table);
    std::vector<Target> targets(1);
    targets[0].shown = options.path;
    targets[0].path = options.path;
    targets[0].zss = is_zss_path(options.path);
    const int status = load_and_scale(targets, {Entry{}}, false, options, report);
    if (status >= 0) return status;
    return ask_and_save(targets, options, report, false);
}

// A character: every state file its definition names, one answer for all.
int run_character(const Options &options) {
    if (is_table(options.path, options)) return table_over(options.path);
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
        target.character = options.path;
        target.of_character = true;
        target.holds_states = f.holds_states;
        target.zss = is_zss_path(f.path);
    }
    std::optional<Table> table;
    Report report = report_for(options, table);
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

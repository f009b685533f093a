#include "run.h"

#include "atomic_save.h"
#include "character.h"
#include "console.h"
#include "digest.h"
#include "file_seam.h"
#include "output.h"
#include "report.h"
#include "roster.h"
#include "runners.h"
#include "save_journal.h"
#include "scaling.h"
#include "source.h"
#include "states.h"
#include "table.h"
#include "textparser.h"
#include "workers.h"
#include "zss_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using File = LoadedFile;

struct CancelSave {
    void operator()(files::Save *save) const { files::cancel_save(save); }
};
using PendingSave = std::unique_ptr<files::Save, CancelSave>;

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

// "Can't DEED NAME" (DEED "read" or "write"), and why.
void cannot(const char *deed, const std::string &name, const std::string &reason) {
    output::print("Can't %s %s\n", deed, name.c_str());
    tell_why(name, reason);
}

// "Error: out of memory while scaling NAME", and the reason on standard error.
void print_out_of_memory(const std::string &name) {
    output::print("Error: out of memory while scaling %s\n", name.c_str());
    tell_why(name, no_memory_reason());
}

// "Error: the table can't be written over NAME": NAME, which the run reads,
// is the file of -t.
void print_table_over(const std::string &name) {
    output::print("Error: the table can't be written over %s\n", name.c_str());
}

// True when a [State] section of `state` is looked at: every one without
// -r, else only those of a known state in the list.
bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

// Asks "Save (y/n)? " and gives the answer: 'y' with yes_to_all, else a key
// (-1 when there is none). The answer is echoed unless the console says not.
// Returns -2, asking nothing, when standard output has not taken all that
// was written to it, the prompt included.
int ask(int yes_to_all) { return save_journal::ask("Save (y/n)? ", yes_to_all); }

constexpr char kNamedBeforeFormat[] = "%s: named before, left alone\n";
constexpr char kNoStateFileFormat[] = "%s: no state file to scale, left alone\n";
constexpr char kNoCharsFolderFormat[] = "%s: no chars folder beside it, left alone\n";

// A state file of the run.
struct Target {
    std::string shown;      // as messages name it
    std::string path;       // as it is opened and saved
    std::string character;  // the .def it belongs to, as the table shows it; empty for none
    size_t group = 0;       // in Run::groups_
    float factor = 0.0f;
    bool of_character = false;  // named by a .def
    bool heading = false;       // its path line stands in front of its lines
    bool is_table = false;      // the file of -t: not to be read
    bool holds_states = true;   // exists to hold states: a run that tells of files without any tells of it
    bool zss = false;           // a .zss file

    // Its record while it is read and scaled, and in a run that keeps
    // records until the answer: `file`, and for a .zss file its bytes as
    // read and what they read as; once scaled, `file` holds a .zss file's
    // new bytes when they differ from those read.
    File file;
    std::string bytes;
    zss::Model model;
    bool loaded = false;  // the record is read and not scaled yet

    // What reading and scaling it gave.
    enum class Read { skipped, scaled, unreadable, out_of_memory, table_over };
    Read read = Read::skipped;
    std::string reason;   // for unreadable: why
    std::string lines;    // its report lines, until printed
    Report counts{0};     // what its lines counted
    std::optional<Table> rows;  // with -t: its rows, until printed
    bool values_changed = false;  // a value's text, as the report shows it, changed
    bool bytes_changed = false;   // a .zss file: its new bytes differ from those read
    bool has_states = false;      // a section of states was found
    bool writes = false;          // would_write
    Identity identity;  // what the file was when it was read
};

// The bytes of a file loaded with TP_KEEP_LINE_ENDS, as they were read.
std::string bytes_of(const TpFile &file) { return raw_bytes(file); }

// Reads `target`'s file into its record with the run's load options (a
// .zss file into its bytes and model) as every file of a run is read
// (source.h), and sets its identity; false, with the reason kept, when it
// cannot be read. A .zss file the engine refuses is read: its model tells why.
bool load_target(Target &target, const Options &options) {
    if (!target.zss) {
        const int load = (options.scale.all_controllers ? TP_TAB_IS_SPACE : 0) |
                         (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
        target.file.reset(load_source(target.path, load, target.identity, target.reason));
        return target.file != nullptr;
    }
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

// True when `a` and `b` tell the same file with the same bytes.
bool same_file_read(const Identity &a, const Identity &b) {
    return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified &&
           a.digest == b.digest;
}

// Lets go of `target`'s record.
void release(Target &target) {
    target.file.reset();
    std::string().swap(target.bytes);
    target.model = zss::Model();
    target.loaded = false;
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

// Scales every state section of `target`'s loaded record by its factor, who
// runs each state told by `graph` (nullptr: unknown), reporting to
// `report`, and notes whether a value's text changed and whether it has a
// section of states; a .zss file's new bytes are loaded into `file` when
// they differ from those read. Returns false when a rewrite failed or
// memory ran out.
bool scale_target(Target &target, const StateGraph *graph, const Options &options, Report &report) {
    const int changed_before = report.changed_count();
    bool scaled = false;
    try {
        const ScaleRun run(target.factor, options.scale, graph);
        report.rows_from(target.character, target.shown);
        if (target.zss) {
            target.has_states = !target.model.sections.empty();
            std::string bytes;
            const auto in_run = [&options](const StateOf &state) { return picked(state, options); };
            scaled = scale_zss(target.bytes, target.model, run, in_run, report, bytes);
            target.bytes_changed = scaled && bytes != target.bytes;
            // Loaded with its line ends kept, the new bytes are written back as they are.
            if (target.bytes_changed) {
                target.file.reset(tp_load_bytes_options(bytes.data(), bytes.size(), 1, TP_KEEP_LINE_ENDS));
                scaled = target.file != nullptr;
            }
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
    return scaled;
}

// True when the answer y writes `target`, scaled: the one decision on it,
// which the save follows and the summary counts. A file whose saved bytes
// would be its bytes as read is not written; nor is a file of a character
// in which no value's text changed, whatever its line ends.
bool would_write(const Target &target) {
    if (target.zss ? !target.bytes_changed : tp_is_modified(target.file.get()) != 1) return false;
    return !target.of_character || target.values_changed;
}

// The state files whose steps make one graph of who runs each state: a
// character's (those it scales and those scaled before in the run), or a
// state file given directly.
struct Group {
    std::vector<std::string> paths;  // every state file of it, in order, as opened
    std::vector<size_t> targets;     // the targets it scales
    std::unique_ptr<StateGraph> graph;
    bool out_of_memory = false;  // its graph could not be made
};

// One thing the run prints, in the order printed.
struct Step {
    enum class Kind { text, target, unreadable, table_over };
    Kind kind;
    std::string text;   // text: the line(s); unreadable, table_over: the name
    size_t target = 0;  // target: its index
    std::string reason = std::string();  // unreadable: why
};

class Run {
public:
    explicit Run(const Options &options)
        : options_(options), several_(options.targets.size() > 1), headed_(several_) {
        if (!options.table.empty()) table_.emplace();
    }

    int go() {
        for (const TargetArgument &argument : options_.targets)
            if (!gather(argument)) return status_;
        if (const int cut_off = finish_cut_off(); cut_off >= 0) return cut_off;
        scan();
        if (stopped_ || unreadable_ > 0) return 1;
        if (targets_.empty()) {
            if (headed_) {
                output::print("Error: nothing to scale\n");
            } else {
                output::print("Error: no state file to scale in %s\n", options_.path.c_str());
            }
            return 1;
        }
        if (!options_.dry_run && (character_ || headed_) && !all_writable()) return 1;
        int to_save = 0;
        for (const Target &target : targets_) to_save += target.writes ? 1 : 0;
        const bool summary = character_ || headed_ || options_.newer_options;
        if (summary && options_.scale.show_info) total_.summary(to_save);
        tell_stale_copies();
        if (!put_table()) return 1;
        if (options_.dry_run) {
            output::print("Dry run: nothing saved.\n\n");
            return 0;
        }
        if (summary && to_save == 0) {
            output::print("Nothing to save.\n\n");
            return 0;
        }
        const int answer = ask(options_.yes_to_all);
        if (answer == -2) return 1;
        if (answer != 'y' && answer != 'Y') {
            output::print("Aborted.\n\n");
            return 0;
        }
        return save();
    }

private:
    // ---- Gathering: what the targets name, before any state file is read.

    // True when `path`, which the run reads, is the file of -t.
    bool is_table(const std::string &path) const {
        return !options_.table.empty() && same_file(options_.table, path);
    }

    // Adds what `argument` names to the plan. False when the run ends here
    // (a run of one target that cannot go on), with status_ set.
    bool gather(const TargetArgument &argument) {
        const std::string &path = argument.path;
        if (!is_character_path(path)) {
            add_group({path});
            add_state_file(path, path, std::string(), argument.factor, false);
            return true;
        }
        if (is_table(path)) return table_over(path);
        std::vector<RosterEntry> entries;
        std::string why;
        switch (read_roster(path, entries, why)) {
        case RosterRead::unreadable:
            return unreadable(path, why);
        case RosterRead::no_chars_folder:
            if (!several_) {
                output::print("Error: no chars folder beside %s\n", path.c_str());
                status_ = 1;
                return false;
            }
            add_text(kNoCharsFolderFormat, path);
            return true;
        case RosterRead::roster:
            headed_ = true;
            for (const RosterEntry &entry : entries) {
                if (entry.where != CharacterFile::Where::inside) {
                    add_text(entry.where == CharacterFile::Where::outside   ? kRosterOutsideFormat
                             : entry.where == CharacterFile::Where::missing ? kRosterMissingFormat
                                                                            : kRosterUnknownFormat,
                             entry.shown);
                } else if (!add_character(entry.shown, entry.identity, argument.factor)) {
                    return false;
                }
            }
            return true;
        case RosterRead::not_roster:
            break;
        }
        character_ = !headed_;
        std::string identity;
        if (!file_identity(path, identity)) identity = "path:" + path;
        return add_character(path, identity, argument.factor);
    }

    // A .def that cannot be read: the end of a run of one target, else a
    // line in its place.
    bool unreadable(const std::string &name, const std::string &reason) {
        if (!headed_) {
            cannot("read", name, reason);
            status_ = 1;
            return false;
        }
        steps_.push_back(Step{Step::Kind::unreadable, name, 0, reason});
        return true;
    }

    // A .def that is the file of -t: the end of the run, at once or in its place.
    bool table_over(const std::string &name) {
        if (!headed_) {
            print_table_over(name);
            status_ = 1;
            return false;
        }
        steps_.push_back(Step{Step::Kind::table_over, name});
        return true;
    }

    void add_text(const char *format, const std::string &name) {
        std::string line(name.size() + 128, '\0');
        line.resize(static_cast<size_t>(std::snprintf(&line[0], line.size(), format, name.c_str())));
        steps_.push_back(Step{Step::Kind::text, std::move(line)});
    }

    void add_group(std::vector<std::string> paths) {
        groups_.emplace_back();
        groups_.back().paths = std::move(paths);
    }

    // The character whose .def is `def` (shown and read so), every state
    // file it names, once in the run.
    bool add_character(const std::string &def, const std::string &identity, float factor) {
        if (!characters_seen_.insert(identity).second) {
            add_text(kNamedBeforeFormat, def);
            return true;
        }
        if (is_table(def)) return table_over(def);
        std::vector<CharacterFile> files;
        std::string why;
        if (!read_character(def, files, &why)) return unreadable(def, why);
        if (headed_ && options_.scale.show_info) steps_.push_back(Step{Step::Kind::text, def + ":\n"});
        add_group({});
        bool any = false;
        for (const CharacterFile &f : files) {
            switch (f.where) {
            case CharacterFile::Where::inside:
                any = true;
                groups_.back().paths.push_back(f.path);
                add_state_file(f.shown, f.path, def, factor, true, f.holds_states);
                break;
            case CharacterFile::Where::outside:
                add_text(kCharacterOutsideFormat, f.shown);
                break;
            case CharacterFile::Where::missing:
                add_text(kCharacterMissingFormat, f.shown);
                break;
            case CharacterFile::Where::unknown:
                add_text(kCharacterUnknownFormat, f.shown);
                break;
            }
        }
        if (!any && headed_) add_text(kNoStateFileFormat, def);
        return true;
    }

    // A state file of the last group, unless one named before.
    void add_state_file(const std::string &shown, const std::string &path, const std::string &character,
                        float factor, bool of_character, bool holds_states = true) {
        std::string identity;
        if (!file_identity(path, identity)) identity = "path:" + path;
        if (!files_seen_.insert(identity).second) {
            add_text(kNamedBeforeFormat, shown);
            return;
        }
        Target target;
        target.shown = shown;
        target.path = path;
        target.character = character;
        target.group = groups_.size() - 1;
        target.factor = factor;
        target.of_character = of_character;
        target.heading = of_character || headed_;
        target.is_table = is_table(path);
        target.holds_states = holds_states;
        target.zss = is_zss_path(path);
        groups_.back().targets.push_back(targets_.size());
        steps_.push_back(Step{Step::Kind::target, std::string(), targets_.size()});
        targets_.push_back(std::move(target));
    }

    // ---- The first pass: every state file read, scaled and reported, in
    // the order of the plan, several at once.

    // A run of one target keeps the records of the files it will write
    // until the answer; a larger run keeps, of each, what tells that the
    // file is still the one read, and reads it again at the save.
    bool keeps_records() const { return !headed_; }

    // Who runs a state matters to the rules of -a and to the table only.
    bool needs_graph() const { return options_.scale.all_controllers || table_; }

    void scan() {
        if (needs_graph()) {
            // A group of one file makes its graph as that file is scaled.
            auto task = [this](size_t i) {
                if (groups_[i].paths.size() > 1) make_graph(groups_[i]);
            };
            workers::run_all(groups_.size(), keeps_records() ? 1 : workers::thread_count(), task);
        }
        done_.assign(targets_.size(), 0);
        auto task = [this](size_t i) {
            Target &target = targets_[i];
            try {
                if (!stopped_) read_and_scale(target);
            } catch (...) {
                // Memory ran out building a reason or a line: no exception leaves a worker.
                release(target);
                target.read = Target::Read::out_of_memory;
            }
            workers::Locked locked(lock_);
            done_[i] = 1;
            try {
                print_ready();
            } catch (...) {
                stopped_ = true;
            }
        };
        // A run of one target reads and scales its files in order, one after another.
        workers::run_all(targets_.size(), keeps_records() ? 1 : workers::thread_count(), task);
        workers::Locked locked(lock_);
        print_ready();
    }

    // The graph of `group`'s files, read in order up to the first that is
    // the table or cannot be read. A run that keeps its records keeps each
    // file loaded for its target.
    void make_graph(Group &group) {
        try {
            StateSteps steps;
            size_t next_target = 0;
            for (const std::string &path : group.paths) {
                Target other;
                Target *target = &other;
                if (next_target < group.targets.size() && targets_[group.targets[next_target]].path == path)
                    target = &targets_[group.targets[next_target++]];
                if (target->is_table) break;
                if (target == &other) {
                    other.path = path;
                    other.zss = is_zss_path(path);
                }
                if (!load_target(*target, options_)) break;
                read_steps(*target, steps);
                target->loaded = target != &other && keeps_records();
                if (!target->loaded) release(*target);
            }
            group.graph = std::make_unique<StateGraph>(steps);
        } catch (const std::bad_alloc &) {
            group.out_of_memory = true;
        }
    }

    // Reads, scales and reports `target` into its lines; in a run that keeps
    // no records, then lets go of its record (its identity stays).
    void read_and_scale(Target &target) {
        if (target.is_table) {
            target.read = Target::Read::table_over;
            return;
        }
        Group &group = groups_[target.group];
        if (group.out_of_memory) {
            target.read = Target::Read::out_of_memory;
            return;
        }
        if (!target.loaded && !load_target(target, options_)) {
            target.read = Target::Read::unreadable;
            release(target);
            return;
        }
        target.loaded = false;
        Report report(options_.scale.show_info, &target.lines);
        if (target.zss && !target.model.well_formed()) {
            const std::string fault = "not a well-formed .zss file (line " + std::to_string(target.model.fault.line) +
                                      ": " + target.model.fault.what + ")";
            release(target);
            if (!target.of_character) {
                target.read = Target::Read::unreadable;
                target.reason = fault;
                return;
            }
            report.file_note(target.shown, fault + ", left alone");
            target.read = Target::Read::scaled;
            return;
        }
        bool scaled = false;
        try {
            if (table_) report.keep_rows(&target.rows.emplace());
            // A group of one file makes its graph from it.
            if (needs_graph() && !group.graph) {
                StateSteps steps;
                read_steps(target, steps);
                group.graph = std::make_unique<StateGraph>(steps);
            }
            scaled = scale_target(target, group.graph.get(), options_, report);
        } catch (...) {
        }
        target.counts.add_counts(report);
        if (!scaled) {
            target.read = Target::Read::out_of_memory;
            release(target);
            return;
        }
        target.read = Target::Read::scaled;
        if (tells_empty() && target.holds_states && !target.has_states)
            report.file_note(target.shown, "no states in this file");
        target.writes = would_write(target);
        if (!target.writes || options_.dry_run || !keeps_records()) release(target);
    }

    // The runs that print a summary tell of a file that holds states and has none.
    bool tells_empty() const { return character_ || headed_ || options_.newer_options; }

    // Prints the steps whose targets are done, in order, as far as the
    // first that is not; with lock_ held.
    void print_ready() {
        for (; next_step_ < steps_.size(); ++next_step_) {
            const Step &step = steps_[next_step_];
            bool goes_on = true;
            switch (step.kind) {
            case Step::Kind::text:
                output::put(step.text);
                break;
            case Step::Kind::unreadable:
                cannot("read", step.text, step.reason);
                ++unreadable_;
                break;
            case Step::Kind::table_over:
                print_table_over(step.text);
                goes_on = false;
                break;
            case Step::Kind::target:
                if (!done_[step.target]) return;
                goes_on = print_target(targets_[step.target]);
                break;
            }
            if (!goes_on) {
                stopped_ = true;
                next_step_ = steps_.size();
                return;
            }
        }
    }

    // Prints what `target` gave; false when the run ends with it.
    bool print_target(Target &target) {
        if (target.heading && options_.scale.show_info) output::print("%s:\n", target.shown.c_str());
        output::put(target.lines);
        std::string().swap(target.lines);
        total_.add_counts(target.counts);
        if (target.rows) {
            try {
                table_->append(*target.rows);
            } catch (const std::bad_alloc &) {
                target.read = Target::Read::out_of_memory;
            }
            target.rows.reset();
        }
        switch (target.read) {
        case Target::Read::scaled:
            return true;
        case Target::Read::unreadable:
            cannot("read", target.shown, target.reason);
            ++unreadable_;
            return headed_;
        case Target::Read::table_over:
            print_table_over(target.shown);
            return false;
        case Target::Read::out_of_memory:
            print_out_of_memory(target.shown);
            return false;
        case Target::Read::skipped:
            break;
        }
        return false;
    }

    // ---- The table, the check before the prompt, and the save.

    // Writes the table of -t, when there is one, once standard output has
    // taken all that was printed; false when it has not, or with "Can't
    // write NAME" printed and the reason on standard error when the table
    // cannot be written.
    bool put_table() const {
        if (!table_) return true;
        if (!output::flush()) return false;
        if (write_table(*table_, options_.table)) return true;
        cannot("write", options_.table, library_reason());
        return false;
    }

    // "Can't write NAME" for each file the answer would write that cannot
    // be written (nor backed up, with -b). True when every one can.
    bool all_writable() const {
        bool all = true;
        for (const Target &target : targets_) {
            if (!target.writes || tp_check_save(target.path.c_str(), options_.keep_backup)) continue;
            cannot("write", target.shown, library_reason());
            all = false;
        }
        return all;
    }

    // At the save, before anything is written: "Can't write NAME" for each
    // file to write, in run order, that is no longer the file that was read,
    // or, named by a .def, no longer lies in the character's folder (looked
    // at several at once). Returns true when every one is as read.
    bool all_as_read(const std::vector<Target *> &writing) {
        std::vector<std::string> reasons(writing.size());
        auto task = [&](size_t i) {
            const Target &target = *writing[i];
            try {
                const bool moved_out = target.of_character && !still_inside(target.character, target.path);
                reasons[i] = moved_out ? std::string(kChanged) : changed_since(target.path, target.identity);
            } catch (const std::bad_alloc &) {
                reasons[i] = no_memory_reason();
            }
        };
        workers::run_all(writing.size(), keeps_records() ? 1 : workers::thread_count(), task);
        bool all = true;
        for (size_t i = 0; i < writing.size(); ++i) {
            if (reasons[i].empty()) continue;
            cannot("write", writing[i]->shown, reasons[i]);
            all = false;
        }
        return all;
    }

    // What the save of one file found.
    struct Saving {
        Target *target = nullptr;
        PendingSave pending;
        uint64_t new_size = 0, new_digest = 0;  // of its new bytes
        std::string changed;  // not the file checked as read: why
        std::string reason;   // the new file could not be made: why
        bool out_of_memory = false;
    };

    // Makes the new file of `saving`'s target and flushes it: the record
    // kept, or the file read again, still the file checked, scaled again.
    void begin_save(Saving &saving) {
        Target &target = *saving.target;
        if (!target.file) {
            const Identity read = target.identity;
            if (!load_target(target, options_)) {
                saving.changed = target.reason;
                release(target);
                return;
            }
            if (!same_file_read(read, target.identity)) {
                saving.changed = kChanged;
                release(target);
                return;
            }
            // The same bytes scaled by the same rules: the same new bytes.
            Report quiet(0);
            if (!scale_target(target, groups_[target.group].graph.get(), options_, quiet)) {
                saving.out_of_memory = true;
                release(target);
                return;
            }
            if (!would_write(target)) {
                saving.changed = kChanged;
                release(target);
                return;
            }
        }
        const std::string bytes = raw_bytes(*target.file);
        release(target);
        Digest digest;
        digest.add(bytes.data(), bytes.size());
        saving.new_size = bytes.size();
        saving.new_digest = digest.value();
        files::seam::step("copies");
        saving.pending.reset(
            files::begin_save_bytes(bytes.data(), bytes.size(), target.path.c_str(), options_.keep_backup));
        if (!saving.pending) saving.reason = library_reason();
    }

    // Saves every file to write, once each is checked to be the file read
    // and standard output has taken all that was printed: all new files are
    // written and flushed first, several at once in a larger run, then the
    // journal of a save of several files is written, and only then is each
    // put in place, in order, so that a failure before that changes none of
    // them. The signals that end a run wait until the result is printed and
    // flushed. Returns the exit status.
    int save() {
        std::vector<Target *> writing;
        for (Target &target : targets_)
            if (target.writes) writing.push_back(&target);
        if (!all_as_read(writing)) return 1;
        // Nothing is written unless all that the run printed was shown.
        if (!output::flush()) return 1;
        const workers::HeldSignals held;
        const int status = save_held(writing);
        output::flush();
        return status;
    }

    int save_held(const std::vector<Target *> &writing) {
        if (!save_journal::remove_copies(stale_)) return 1;
        std::vector<Saving> savings(writing.size());
        for (size_t i = 0; i < writing.size(); ++i) savings[i].target = writing[i];
        auto task = [this, &savings](size_t i) {
            try {
                begin_save(savings[i]);
            } catch (...) {
                savings[i].pending.reset();
                savings[i].out_of_memory = true;
            }
        };
        // A run of one target makes its saves in order, one after another.
        workers::run_all(savings.size(), keeps_records() ? 1 : workers::thread_count(), task);
        bool changed = false;
        for (const Saving &saving : savings) {
            if (saving.changed.empty()) continue;
            cannot("write", saving.target->shown, saving.changed);
            changed = true;
        }
        if (changed) return 1;
        for (const Saving &saving : savings) {
            if (saving.out_of_memory) {
                print_out_of_memory(saving.target->shown);
                return 1;
            }
            if (!saving.pending) {
                output::print("Error writing file\n");
                tell_why(saving.target->shown, saving.reason);
                return 1;  // the pending saves are cancelled on the way out
            }
        }
        save_journal::RunJournal journal;
        {
            std::vector<save_journal::Placing> placings;
            for (const Saving &saving : savings)
                placings.push_back({saving.pending.get(), saving.target->identity, saving.new_size, saving.new_digest});
            std::string why;
            if (!journal.begin(options_, placings, why)) {
                output::print("Error writing file\n");
                tell_why(savings[0].target->shown, why);
                return 1;
            }
        }
        for (size_t i = 0; i < savings.size(); ++i) {
            // Another program's edit since the file was read stops the save here.
            std::string reason = same_stamp(savings[i].target->path, savings[i].target->identity);
            if (reason.empty()) {
                files::seam::step("renames");
                const files::SaveNames names = files::names_of(savings[i].pending.get());
                if (files::finish_save(savings[i].pending.release())) continue;
                reason = library_reason();
                // A copy kept for the journal goes when nothing is in place yet.
                if (i == 0 || !journal.kept()) {
                    files::remove_entry(names.copy);
                    if (!names.backup_temp.empty()) files::remove_entry(names.backup_temp);
                }
            }
            return not_all_saved(savings, i, reason, journal);
        }
        files::seam::step("saved");
        output::print("Saved.\n\n");
        output::flush();
        // Every file is saved; a journal that stays only makes the next run
        // find them all in place.
        std::string why;
        if (!journal.end(why)) tell_why("the save journal", "can't be removed: " + why);
        return 0;
    }

    // The save stopped at savings[failed] for `reason`. Before the first
    // file is in place, every copy and the journal are removed; after it,
    // the journal and the copies not placed stay for the next run to finish.
    int not_all_saved(std::vector<Saving> &savings, size_t failed, const std::string &reason,
                      save_journal::RunJournal &journal) {
        const bool leave = failed > 0 && journal.kept();
        if (leave) {
            for (size_t j = failed; j < savings.size(); ++j)
                if (savings[j].pending) files::abandon_save(savings[j].pending.release());
            journal.leave();
            cannot("write", savings[failed].target->shown, reason);
        } else {
            for (size_t j = failed; j < savings.size(); ++j) savings[j].pending.reset();
            std::string unused;
            journal.end(unused);
            output::print("Error writing file\n");
            tell_why(savings[failed].target->shown, reason);
        }
        if (savings.size() > 1) {
            for (size_t j = 0; j < savings.size(); ++j)
                output::print("%s: %s\n", savings[j].target->shown.c_str(), j < failed ? "saved" : "not saved");
        }
        return 1;
    }

    // ---- Cut-off saves and stale copies (save_journal.h).

    int finish_cut_off() const {
        std::vector<std::string> reads;
        for (const Target &target : targets_) reads.push_back(target.path);
        return save_journal::finish_cut_off(reads, options_);
    }

    void tell_stale_copies() {
        std::vector<std::string> written;
        for (const Target &target : targets_)
            if (target.writes) written.push_back(target.path);
        stale_ = save_journal::stale_copies(written);
        if (!stale_.empty()) output::print("Stale temporary copies: %zu\n", stale_.size());
    }

    const Options &options_;
    const bool several_;  // more than one target
    bool headed_;         // several targets or a roster: headings, every problem listed
    bool character_ = false;  // a run of one character's .def
    int status_ = 0;
    std::vector<Target> targets_;
    std::vector<Group> groups_;
    std::vector<Step> steps_;
    std::set<std::string> files_seen_;
    std::set<std::string> characters_seen_;
    std::vector<std::string> stale_;  // the stale temporary copies in the folders written to

    workers::Lock lock_;
    std::vector<char> done_;  // with lock_: the targets read and scaled
    size_t next_step_ = 0;    // with lock_: the first step not printed
    std::atomic<bool> stopped_{false};
    int unreadable_ = 0;          // with lock_
    Report total_{0};             // with lock_: the counts of everything printed
    std::optional<Table> table_;  // with -t, and lock_: the rows of everything printed
};

}  // namespace

int run(const Options &options) { return Run(options).go(); }

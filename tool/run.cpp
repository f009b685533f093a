#include "run.h"

#include "character.h"
#include "console.h"
#include "report.h"
#include "roster.h"
#include "scaling.h"
#include "stamp.h"
#include "states.h"
#include "textparser.h"
#include "workers.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
constexpr int kOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
#else
constexpr int kOutOfMemory = ENOMEM;
#endif

struct FreeFile {
    void operator()(TpFile *file) const { tp_free(file); }
};
using File = std::unique_ptr<TpFile, FreeFile>;

struct CancelSave {
    void operator()(TpSave *save) const { tp_save_cancel(save); }
};
using PendingSave = std::unique_ptr<TpSave, CancelSave>;

// The line on standard error that says why: "hitscale: NAME: REASON".
void print_reason_text(const std::string &name, const char *reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "hitscale: %s: %s\n", name.c_str(), reason);
}

// print_reason_text with the system's words for `code`.
void print_reason_code(const std::string &name, int code) {
    print_reason_text(name, code ? tp_error_text(code) : "the system gave no reason");
}

// "Can't read NAME", and why (`code`).
void print_cannot_read(const std::string &name, int code) {
    std::printf("Can't read %s\n", name.c_str());
    print_reason_code(name, code);
}

// True when a [State] section of `state` is looked at: every one without
// -r, else only those of a known state in the list.
bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

// The run's load options.
int load_options(const Options &options) {
    return (options.scale.all_controllers ? TP_TAB_IS_SPACE : 0) | (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
}

// Scales every state section of `file` by `factor`, reporting to `report`.
// Returns false when a rewrite failed or memory ran out.
bool scale_file(TpFile *file, float factor, const Options &options, Report &report) {
    try {
        const ScaleRun run(factor, options.scale);
        StateOf state;
        for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
            if (read_statedef_header(header, state)) continue;
            if (is_state_header(header) && picked(state, options) && !scale_section(file, header, state, run, report))
                return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// True when the answer y writes a file scaled so: the one decision on it,
// which the save follows and the summary counts. A file whose saved bytes
// would be its bytes as read is not written; nor is a file of a character
// in which no value's text changed, whatever its line ends.
bool would_write(const TpFile *file, bool of_character, bool values_changed) {
    if (tp_is_modified(file) != 1) return false;
    return !of_character || values_changed;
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

constexpr char kNamedBeforeFormat[] = "%s: named before, left alone\n";
constexpr char kNoStateFileFormat[] = "%s: no state file to scale, left alone\n";
constexpr char kNoCharsFolderFormat[] = "%s: no chars folder beside it, left alone\n";
constexpr char kChangedReason[] = "changed since it was read";

// A state file of the run.
struct Target {
    std::string shown;  // as messages name it
    std::string path;   // as it is opened and saved
    float factor = 0.0f;
    bool of_character = false;  // named by a .def
    bool heading = false;       // its path line stands in front of its lines

    // What reading and scaling it gave.
    enum class Read { skipped, scaled, unreadable, out_of_memory };
    Read read = Read::skipped;
    int error = 0;       // for unreadable and out_of_memory: the system's code
    std::string lines;   // its report lines, until printed
    Report counts{0};    // what its lines counted
    bool writes = false;  // would_write
    File kept;            // in a run that keeps its records: the scaled record, when it writes
    FileStamp stamp;      // in a run that does not: the file as it was read, when it writes
};

// One thing the run prints, in the order printed.
struct Step {
    enum class Kind { text, target, unreadable };
    Kind kind;
    std::string text;   // text: the line(s); unreadable: the name
    size_t target = 0;  // target: its index
    int error = 0;      // unreadable: the system's code
};

class Run {
public:
    explicit Run(const Options &options)
        : options_(options), several_(options.targets.size() > 1), headed_(several_) {}

    int go() {
        for (const TargetArgument &argument : options_.targets)
            if (!gather(argument)) return status_;
        scan();
        if (stopped_ || unreadable_ > 0) return 1;
        if (targets_.empty()) {
            if (headed_) {
                std::printf("Error: nothing to scale\n");
            } else {
                std::printf("Error: no state file to scale in %s\n", options_.path.c_str());
            }
            return 1;
        }
        if (!options_.dry_run && (character_ || headed_) && !all_writable()) return 1;
        int to_save = 0;
        for (const Target &target : targets_) to_save += target.writes ? 1 : 0;
        const bool summary = character_ || headed_ || options_.newer_options;
        if (summary && options_.scale.show_info) total_.summary(to_save);
        if (options_.dry_run) {
            std::printf("Dry run: nothing saved.\n\n");
            return 0;
        }
        if (summary && to_save == 0) {
            std::printf("Nothing to save.\n\n");
            return 0;
        }
        const int answer = ask(options_.yes_to_all);
        if (answer != 'y' && answer != 'Y') {
            std::printf("Aborted.\n\n");
            return 0;
        }
        return save();
    }

private:
    // ---- Gathering: what the targets name, before any state file is read.

    // Adds what `argument` names to the plan. False when the run ends here
    // (a run of one target that cannot go on), with status_ set.
    bool gather(const TargetArgument &argument) {
        const std::string &path = argument.path;
        if (!is_character_path(path)) {
            add_state_file(path, path, argument.factor, false);
            return true;
        }
        std::vector<RosterEntry> entries;
        switch (read_roster(path, entries)) {
        case RosterRead::unreadable:
            return unreadable(path, tp_last_error());
        case RosterRead::no_chars_folder:
            if (!several_) {
                std::printf("Error: no chars folder beside %s\n", path.c_str());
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
    bool unreadable(const std::string &name, int code) {
        if (!headed_) {
            print_cannot_read(name, code);
            status_ = 1;
            return false;
        }
        steps_.push_back(Step{Step::Kind::unreadable, name, 0, code});
        return true;
    }

    void add_text(const char *format, const std::string &name) {
        std::string line(name.size() + 128, '\0');
        line.resize(static_cast<size_t>(std::snprintf(&line[0], line.size(), format, name.c_str())));
        steps_.push_back(Step{Step::Kind::text, std::move(line)});
    }

    // The character whose .def is `def` (shown and read so), every state
    // file it names, once in the run.
    bool add_character(const std::string &def, const std::string &identity, float factor) {
        if (!characters_seen_.insert(identity).second) {
            add_text(kNamedBeforeFormat, def);
            return true;
        }
        std::vector<CharacterFile> files;
        if (!read_character(def, files)) return unreadable(def, tp_last_error());
        if (headed_ && options_.scale.show_info) steps_.push_back(Step{Step::Kind::text, def + ":\n"});
        bool any = false;
        for (const CharacterFile &f : files) {
            switch (f.where) {
            case CharacterFile::Where::inside:
                any = true;
                add_state_file(f.shown, f.path, factor, true);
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

    void add_state_file(const std::string &shown, const std::string &path, float factor, bool of_character) {
        std::string identity;
        if (!file_identity(path, identity)) identity = "path:" + path;
        if (!files_seen_.insert(identity).second) {
            add_text(kNamedBeforeFormat, shown);
            return;
        }
        Target target;
        target.shown = shown;
        target.path = path;
        target.factor = factor;
        target.of_character = of_character;
        target.heading = of_character || headed_;
        steps_.push_back(Step{Step::Kind::target, std::string(), targets_.size()});
        targets_.push_back(std::move(target));
    }

    // ---- The first pass: every state file read, scaled and reported, in
    // the order of the plan, several at once.

    // A run of one target keeps the records of the files it will write
    // until the answer; a larger run keeps, of each, what tells that the
    // file is still the one read, and reads it again at the save.
    bool keeps_records() const { return !headed_; }

    void scan() {
        done_.assign(targets_.size(), 0);
        auto task = [this](size_t i) {
            Target &target = targets_[i];
            if (!stopped_) read_and_scale(target);
            workers::Locked locked(lock_);
            done_[i] = 1;
            print_ready();
        };
        workers::run_all(targets_.size(), workers::thread_count(), task);
        workers::Locked locked(lock_);
        print_ready();
    }

    void read_and_scale(Target &target) {
        File file(tp_open_edit_options(target.path.c_str(), load_options(options_)));
        if (!file) {
            target.read = Target::Read::unreadable;
            target.error = tp_last_error();
            return;
        }
        Report report(options_.scale.show_info, &target.lines);
        bool scaled = false;
        try {
            scaled = scale_file(file.get(), target.factor, options_, report);
        } catch (...) {
        }
        target.counts.add_counts(report);
        if (!scaled) {
            target.read = Target::Read::out_of_memory;
            target.error = kOutOfMemory;
            return;
        }
        target.read = Target::Read::scaled;
        target.writes = would_write(file.get(), target.of_character, report.changed_count() > 0);
        if (!target.writes || options_.dry_run) return;
        if (keeps_records()) {
            target.kept = std::move(file);
            return;
        }
        file.reset();
        // A file that cannot be stamped now is found changed at the save.
        if (read_stamp(target.path, target.stamp) != 0) target.stamp = FileStamp{};
    }

    // Prints the steps whose targets are done, in order, as far as the
    // first that is not; with lock_ held.
    void print_ready() {
        for (; next_step_ < steps_.size(); ++next_step_) {
            const Step &step = steps_[next_step_];
            if (step.kind == Step::Kind::text) {
                std::fwrite(step.text.data(), 1, step.text.size(), stdout);
                continue;
            }
            if (step.kind == Step::Kind::unreadable) {
                print_cannot_read(step.text, step.error);
                ++unreadable_;
                continue;
            }
            if (!done_[step.target]) return;
            if (!print_target(targets_[step.target])) {
                stopped_ = true;
                next_step_ = steps_.size();
                return;
            }
        }
    }

    // Prints what `target` gave; false when the run ends with it.
    bool print_target(Target &target) {
        if (target.heading && options_.scale.show_info) std::printf("%s:\n", target.shown.c_str());
        std::fwrite(target.lines.data(), 1, target.lines.size(), stdout);
        std::string().swap(target.lines);
        total_.add_counts(target.counts);
        switch (target.read) {
        case Target::Read::scaled:
            return true;
        case Target::Read::unreadable:
            print_cannot_read(target.shown, target.error);
            ++unreadable_;
            return headed_;
        case Target::Read::out_of_memory:
            std::printf("Error: out of memory while scaling %s\n", target.shown.c_str());
            print_reason_code(target.shown, target.error);
            return false;
        case Target::Read::skipped:
            break;
        }
        return false;
    }

    // ---- The check before the prompt, and the save.

    // "Can't write NAME" for each file the answer would write that cannot
    // be written (nor backed up, with -b). True when every one can.
    bool all_writable() const {
        bool all = true;
        for (const Target &target : targets_) {
            if (!target.writes || tp_check_save(target.path.c_str(), options_.keep_backup)) continue;
            std::printf("Can't write %s\n", target.shown.c_str());
            print_reason_code(target.shown, tp_last_error());
            all = false;
        }
        return all;
    }

    // What the save of one file found.
    struct Saving {
        Target *target = nullptr;
        PendingSave pending;
        bool changed = false;  // not the file read: Can't write, with `error` or kChangedReason
        int error = 0;         // the system's code, or 0
        bool out_of_memory = false;
    };

    // Makes the new file of `saving`'s target and flushes it.
    void begin_save(Saving &saving) {
        Target &target = *saving.target;
        File file = std::move(target.kept);
        if (!file) {
            file.reset(tp_open_edit_options(target.path.c_str(), load_options(options_)));
            FileStamp now;
            if (!file) {
                saving.changed = true;
                saving.error = tp_last_error();
                return;
            }
            if (read_stamp(target.path, now) != 0 || now != target.stamp ||
                now.size != static_cast<uint64_t>(file->file_size)) {
                saving.changed = true;
                return;
            }
            // The same bytes scaled by the same rules: the same new bytes.
            Report quiet(0);
            if (!scale_file(file.get(), target.factor, options_, quiet)) {
                saving.out_of_memory = true;
                return;
            }
            if (!would_write(file.get(), target.of_character, quiet.changed_count() > 0)) {
                saving.changed = true;
                return;
            }
        }
        saving.pending.reset(tp_save_begin(file.get(), target.path.c_str(), options_.keep_backup));
        if (!saving.pending) saving.error = tp_last_error();
    }

    // Saves every file to write: all new files are written and flushed
    // first, several at once in a larger run, and only then is each put in place, in order,
    // so that a failure before that changes none of them. Returns the exit
    // status.
    int save() {
        const workers::HeldSignals held;
        std::vector<Saving> savings;
        for (Target &target : targets_)
            if (target.writes) {
                savings.emplace_back();
                savings.back().target = &target;
            }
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
            if (!saving.changed) continue;
            std::printf("Can't write %s\n", saving.target->shown.c_str());
            if (saving.error)
                print_reason_code(saving.target->shown, saving.error);
            else
                print_reason_text(saving.target->shown, kChangedReason);
            changed = true;
        }
        if (changed) return 1;
        for (const Saving &saving : savings) {
            if (saving.out_of_memory) {
                std::printf("Error: out of memory while scaling %s\n", saving.target->shown.c_str());
                print_reason_code(saving.target->shown, kOutOfMemory);
                return 1;
            }
            if (!saving.pending) {
                std::printf("Error writing file\n");
                print_reason_code(saving.target->shown, saving.error);
                return 1;  // the pending saves are cancelled on the way out
            }
        }
        for (size_t i = 0; i < savings.size(); ++i) {
            if (tp_save_finish(savings[i].pending.release())) continue;
            const int code = tp_last_error();
            std::printf("Error writing file\n");
            print_reason_code(savings[i].target->shown, code);
            if (savings.size() > 1) {
                for (size_t j = 0; j < savings.size(); ++j)
                    std::printf("%s: %s\n", savings[j].target->shown.c_str(), j < i ? "saved" : "not saved");
            }
            return 1;
        }
        std::printf("Saved.\n\n");
        return 0;
    }

    const Options &options_;
    const bool several_;  // more than one target
    bool headed_;         // several targets or a roster: headings, every problem listed
    bool character_ = false;  // a run of one character's .def
    int status_ = 0;
    std::vector<Target> targets_;
    std::vector<Step> steps_;
    std::set<std::string> files_seen_;
    std::set<std::string> characters_seen_;

    workers::Lock lock_;
    std::vector<char> done_;  // with lock_: the targets read and scaled
    size_t next_step_ = 0;    // with lock_: the first step not printed
    std::atomic<bool> stopped_{false};
    int unreadable_ = 0;  // with lock_
    Report total_{0};     // with lock_: the counts of everything printed
};

}  // namespace

int run(const Options &options) {
    try {
        return Run(options).go();
    } catch (const std::bad_alloc &) {
        std::printf("Error: out of memory\n");
        print_reason_code("hitscale", kOutOfMemory);
        return 1;
    }
}

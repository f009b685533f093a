#include "run.h"

#include "console.h"
#include "constants.h"
#include "messages.h"
#include "numbers.h"
#include "output.h"
#include "page.h"
#include "save_files.h"
#include "table.h"
#include "target.h"
#include "workers.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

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

// A file the run writes before the prompt, whole (-t), and its records.
struct Output {
    std::string path;
    std::unique_ptr<FileSink> sink;
};

class Run {
public:
    explicit Run(const Options &options) : options_(options) {
        if (!options.table.empty()) outputs_.push_back(Output{options.table, std::make_unique<Table>()});
        if (!options.page.empty()) {
            auto page = std::make_unique<Page>();
            page_ = page.get();
            outputs_.push_back(Output{options.page, std::move(page)});
        }
    }

    // plan -> read, scale, report -> check -> outputs -> prompt -> save.
    int go() {
        std::vector<std::string> output_paths;
        for (const Output &o : outputs_) output_paths.push_back(o.path);
        plan_ = make_plan(options_.targets, output_paths, options_.scale.show_info != 0);
        if (plan_.ended) return end(plan_.end);
        for (PlannedFile &file : plan_.files) targets_.emplace_back(std::move(file));
        graphs_.resize(plan_.groups.size());
        no_graph_.assign(plan_.groups.size(), 0);
        facts_.resize(plan_.groups.size());
        counts_.resize(plan_.groups.size());
        if (page_) plan_page();
        scan();
        if (stopped_ || unreadable_ > 0) return 1;
        if (targets_.empty()) {
            if (plan_.headed)
                output::print("Error: nothing to scale\n");
            else
                output::print("Error: no state file to scale in %s\n", options_.path.c_str());
            return 1;
        }
        if (!options_.dry_run && (plan_.character || plan_.headed) && !all_writable(targets_, options_)) return 1;
        int to_save = 0;
        for (const Target &target : targets_) to_save += target.writes ? 1 : 0;
        if (tells_summary() && options_.scale.show_info) total_.summary(to_save);
        if (page_) page_->describe(page_run());
        if (!put_outputs()) return 1;
        if (options_.dry_run) {
            output::print("Dry run: nothing saved.\n\n");
            return 0;
        }
        if (tells_summary() && to_save == 0) {
            output::print("Nothing to save.\n\n");
            return 0;
        }
        const int answer = ask(options_.yes_to_all);
        if (answer == -2) return 1;
        if (answer != 'y' && answer != 'Y') {
            output::print("Aborted.\n\n");
            return 0;
        }
        return save_targets(targets_, graphs_, options_, keeps_records());
    }

private:
    // The end of a run of one target before anything is read; status 1.
    int end(const PlanStep &step) {
        switch (step.kind) {
        case PlanStep::Kind::unreadable:
            cannot("read", step.text, step.reason);
            break;
        case PlanStep::Kind::output_over:
            print_output_over(outputs_[step.file].sink->noun(), step.text);
            break;
        case PlanStep::Kind::text:
            output::print("Error: no chars folder beside %s\n", step.text.c_str());
            break;
        case PlanStep::Kind::file:
        case PlanStep::Kind::character_end:
            break;
        }
        return 1;
    }

    // The runs that print a summary, and tell of a file that holds states and has none.
    bool tells_summary() const { return plan_.character || plan_.headed || options_.newer_options; }

    // A run of one target keeps the records of the files it will write
    // until the answer, and reads and scales its files in order, one after
    // another; a larger run keeps, of each, what tells that the file is
    // still the one read, and reads it again at the save.
    bool keeps_records() const { return !plan_.headed; }
    size_t threads() const { return keeps_records() ? 1 : workers::thread_count(); }

    // Who runs a state matters to the rules of -a and to the output files only.
    bool needs_graph() const { return options_.scale.all_controllers || !outputs_.empty(); }
    // So do a character's constants and the class of each of its states.
    bool reads_constants() const { return !outputs_.empty(); }

    // The page's rows and entries, in run order, as the plan has them.
    void plan_page() {
        for (const PlannedGroup &group : plan_.groups) {
            if (group.def.empty()) {
                for (const size_t f : group.files) page_->state_file(targets_[f].planned.shown);
                continue;
            }
            page_->character(group.def);
            if (group.shares_files) page_->shares(group.def, group.shares);
        }
        for (const PlanStep &step : plan_.steps)
            if (step.kind == PlanStep::Kind::text && step.left_alone)
                page_->left_alone(step.text.substr(0, step.text.size() - 1));
    }

    // What the page tells of the run: the targets of each factor in turn.
    PageRun page_run() const {
        PageRun run;
        run.command = options_.command;
        run.version = options_.version;
        run.date = page_date();
        run.all_controllers = options_.scale.all_controllers != 0;
        run.expressions = options_.scale.expressions != 0;
        run.scale_guard = options_.scale.scale_guard != 0;
        for (size_t i = 0; i < options_.targets.size(); ++i) {
            const TargetArgument &t = options_.targets[i];
            if (i > 0 && options_.targets[i - 1].factor == t.factor) {
                run.groups.back().first += ", " + t.path;
                continue;
            }
            run.groups.emplace_back(t.path, number_text(t.factor));
        }
        return run;
    }

    // Reads the constants in `target`'s loaded file when it is the one its
    // character's .def names under cns.
    void read_constants_of(Target &target, size_t g) {
        if (!reads_constants() || target.planned.path != plan_.groups[g].cns_path) return;
        if (TpFile *text = target.file->text()) read_data(text, facts_[g].constants);
    }

    // Every file read, scaled and reported in the order of the plan, several at once.
    void scan() {
        if (needs_graph()) {
            // A group of one file makes its graph as that file is scaled.
            auto task = [this](size_t i) {
                if (reads_constants() && !plan_.groups[i].def.empty()) {
                    try {
                        read_name(plan_.groups[i].def, facts_[i].constants);
                    } catch (const std::bad_alloc &) {
                        no_graph_[i] = 1;
                    }
                }
                if (plan_.groups[i].paths.size() > 1) make_graph(i);
            };
            workers::run_all(plan_.groups.size(), threads(), task);
        }
        done_.assign(targets_.size(), 0);
        auto task = [this](size_t i) {
            if (!stopped_) read_and_scale(targets_[i]);
            workers::Locked locked(lock_);
            done_[i] = 1;
            print_ready();
        };
        workers::run_all(targets_.size(), threads(), task);
        workers::Locked locked(lock_);
        print_ready();
        if (page_ && !stopped_ && !fill_page()) stopped_ = true;
    }

    // The page, once every file is read: each character's constants and each
    // file's part, in run order. False, with the message printed, when memory
    // runs out.
    bool fill_page() {
        for (size_t g = 0; g < plan_.groups.size(); ++g)
            if (!plan_.groups[g].def.empty()) page_->constants(plan_.groups[g].def, facts_[g].constants);
        for (Target &target : targets_) {
            try {
                for (size_t i = 0; i < target.parts.size(); ++i)
                    if (outputs_[i].sink.get() == page_) page_->append(*target.parts[i]);
            } catch (const std::bad_alloc &) {
                print_out_of_memory(target.planned.shown);
                return false;
            }
            target.parts.clear();
        }
        return true;
    }

    // The graph of group `g`'s files, read in order up to the first that is
    // an output file or cannot be read. A run that keeps its records keeps
    // each file loaded for its target.
    void make_graph(size_t g) {
        const PlannedGroup &group = plan_.groups[g];
        try {
            StateSteps steps;
            size_t next = 0;
            for (const std::string &path : group.paths) {
                std::unique_ptr<Target> other;
                Target *target = nullptr;
                if (next < group.files.size() && targets_[group.files[next]].planned.path == path) {
                    target = &targets_[group.files[next++]];
                } else {
                    PlannedFile file;
                    file.path = path;
                    other = std::make_unique<Target>(std::move(file));
                    target = other.get();
                }
                if (target->planned.output >= 0 || !load_target(*target, options_)) break;
                read_steps(*target, steps, facts_[g].classes);
                read_constants_of(*target, g);
                target->pending = !other && keeps_records();
                if (!target->pending) release(*target);
            }
            graphs_[g] = std::make_unique<StateGraph>(steps);
        } catch (const std::bad_alloc &) {
            no_graph_[g] = 1;
        }
    }

    // Reads, scales and reports `target` into its lines; in a run that keeps
    // no records, then lets go of its file (its identity stays).
    void read_and_scale(Target &target) {
        if (target.planned.output >= 0) {
            target.read = Target::Read::output_over;
            return;
        }
        const size_t g = target.planned.group;
        if (no_graph_[g]) {
            target.read = Target::Read::out_of_memory;
            return;
        }
        if (!target.pending && !load_target(target, options_)) {
            target.read = Target::Read::unreadable;
            release(target);
            return;
        }
        target.pending = false;
        Report report(options_.scale.show_info, &target.lines);
        const std::string fault = target.file->fault();
        if (!fault.empty()) {
            release(target);
            if (!target.planned.of_character) {
                target.read = Target::Read::unreadable;
                target.reason = fault;
                return;
            }
            report.file_note(target.planned.shown, fault + ", left alone");
            target.read = Target::Read::scaled;
            return;
        }
        bool scaled = false;
        try {
            for (const Output &o : outputs_) {
                target.parts.push_back(o.sink->part());
                report.add_sink(target.parts.back().get());
            }
            // A group of one file makes its graph from it, and reads the constants in it.
            if (plan_.groups[g].paths.size() == 1) read_constants_of(target, g);
            target.classes = &facts_[g].classes;
            target.attack = facts_[g].constants.attack;
            if (needs_graph() && !graphs_[g]) {
                StateSteps steps;
                read_steps(target, steps, facts_[g].classes);
                graphs_[g] = std::make_unique<StateGraph>(steps);
            }
            scaled = scale_target(target, graphs_[g].get(), options_, report);
        } catch (...) {
        }
        target.counts.add_counts(report);
        if (!scaled) {
            target.read = Target::Read::out_of_memory;
            release(target);
            return;
        }
        target.read = Target::Read::scaled;
        if (tells_summary() && target.planned.holds_states && !target.has_states)
            report.file_note(target.planned.shown, "no states in this file");
        target.writes = would_write(target);
        if (!target.writes || options_.dry_run || !keeps_records()) release(target);
    }

    // Prints the steps whose files are done, in order, as far as the first
    // that is not; with lock_ held.
    void print_ready() {
        for (; next_step_ < plan_.steps.size(); ++next_step_) {
            const PlanStep &step = plan_.steps[next_step_];
            bool goes_on = true;
            switch (step.kind) {
            case PlanStep::Kind::text:
                output::put(step.text);
                break;
            case PlanStep::Kind::unreadable:
                cannot("read", step.text, step.reason);
                ++unreadable_;
                break;
            case PlanStep::Kind::output_over:
                print_output_over(outputs_[step.file].sink->noun(), step.text);
                goes_on = false;
                break;
            case PlanStep::Kind::file:
                if (!done_[step.file]) return;
                goes_on = print_target(targets_[step.file]);
                break;
            case PlanStep::Kind::character_end:
                print_character_end(step.file);
                break;
            }
            if (!goes_on) {
                stopped_ = true;
                next_step_ = plan_.steps.size();
                return;
            }
        }
    }

    // Prints what `target` gave; false when the run ends with it.
    bool print_target(Target &target) {
        const std::string &shown = target.planned.shown;
        if (target.planned.heading && options_.scale.show_info) output::print("%s:\n", shown.c_str());
        output::put(target.lines);
        std::string().swap(target.lines);
        total_.add_counts(target.counts);
        counts_[target.planned.group].counts.add_counts(target.counts);
        counts_[target.planned.group].to_save += target.writes ? 1 : 0;
        try {
            // The page joins its parts once every file is read, outside the lock.
            for (size_t i = 0; i < target.parts.size(); ++i)
                if (outputs_[i].sink.get() != page_) outputs_[i].sink->append(*target.parts[i]);
        } catch (const std::bad_alloc &) {
            target.read = Target::Read::out_of_memory;
        }
        if (!page_) target.parts.clear();
        switch (target.read) {
        case Target::Read::scaled:
            return true;
        case Target::Read::unreadable:
            cannot("read", shown, target.reason);
            ++unreadable_;
            return plan_.headed;
        case Target::Read::output_over:
            print_output_over(outputs_[static_cast<size_t>(target.planned.output)].sink->noun(), shown);
            return false;
        case Target::Read::out_of_memory:
            print_out_of_memory(shown);
            return false;
        case Target::Read::skipped:
            break;
        }
        return false;
    }

    // "  NAME: scaled N, left unchanged N, passed over N, files to save N":
    // the end of the report of group `g`'s character in a run of several
    // targets or a roster.
    void print_character_end(size_t g) const {
        if (!options_.scale.show_info) return;
        const Report &c = counts_[g].counts;
        output::print("  %s: scaled %d, left unchanged %d, passed over %d, files to save %d\n",
                      plan_.groups[g].def.c_str(), c.scaled_count(), c.left_unchanged_count(), c.passed_over_count(),
                      counts_[g].to_save);
    }

    // Writes each output file, once standard output has taken all that was
    // printed; false when it has not, or with "Can't write NAME" printed and
    // the reason on standard error when one cannot be written.
    bool put_outputs() const {
        if (outputs_.empty()) return true;
        if (!output::flush()) return false;
        for (const Output &o : outputs_) {
            if (write_output(*o.sink, o.path)) continue;
            cannot("write", o.path, library_reason());
            return false;
        }
        return true;
    }

    const Options &options_;
    std::vector<Output> outputs_;
    Plan plan_;
    std::vector<Target> targets_;
    std::vector<std::unique_ptr<StateGraph>> graphs_;  // by group
    std::vector<char> no_graph_;                       // by group: its graph could not be made
    // By group, with the output files: its character's constants and the
    // class of each state.
    struct Facts {
        CharacterConstants constants;
        StateClasses classes;
    };
    std::vector<Facts> facts_;
    // By group, with lock_: what its files counted, as printed so far.
    struct Counts {
        Report counts{0};
        int to_save = 0;
    };
    std::vector<Counts> counts_;
    Page *page_ = nullptr;  // with -p: the page, one of outputs_

    workers::Lock lock_;
    std::vector<char> done_;  // with lock_: the targets read and scaled
    size_t next_step_ = 0;    // with lock_: the first step not printed
    std::atomic<bool> stopped_{false};
    int unreadable_ = 0;  // with lock_
    Report total_{0};     // with lock_: the counts of everything printed
};

}  // namespace

int run(const Options &options) { return Run(options).go(); }

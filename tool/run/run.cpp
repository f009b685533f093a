#include "run.h"

#include "console.h"
#include "messages.h"
#include "output.h"
#include "save_files.h"
#include "save_journal.h"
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
int ask(int yes_to_all) { return save_journal::ask("Save (y/n)? ", yes_to_all); }

// A file the run writes before the prompt, whole (-t), and its records.
struct Output {
    std::string path;
    std::unique_ptr<FileSink> sink;
};

class Run {
public:
    explicit Run(const Options &options) : options_(options) {
        if (!options.table.empty()) outputs_.push_back(Output{options.table, std::make_unique<Table>()});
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
        if (const int cut_off = finish_cut_off(); cut_off >= 0) return cut_off;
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
        tell_stale_copies();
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
        return save_targets(targets_, graphs_, options_, keeps_records(), stale_);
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

    // Every file read, scaled and reported in the order of the plan, several at once.
    void scan() {
        if (needs_graph()) {
            // A group of one file makes its graph as that file is scaled.
            auto task = [this](size_t i) {
                if (plan_.groups[i].paths.size() > 1) make_graph(i);
            };
            workers::run_all(plan_.groups.size(), threads(), task);
        }
        done_.assign(targets_.size(), 0);
        auto task = [this](size_t i) {
            try {
                if (!stopped_) read_and_scale(targets_[i]);
            } catch (...) {
                // Memory ran out building a reason or a line: no exception leaves a worker.
                release(targets_[i]);
                targets_[i].read = Target::Read::out_of_memory;
            }
            workers::Locked locked(lock_);
            done_[i] = 1;
            try {
                print_ready();
            } catch (...) {
                stopped_ = true;
            }
        };
        workers::run_all(targets_.size(), threads(), task);
        workers::Locked locked(lock_);
        print_ready();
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
                read_steps(*target, steps);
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
            // A group of one file makes its graph from it.
            if (needs_graph() && !graphs_[g]) {
                StateSteps steps;
                read_steps(target, steps);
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
        try {
            for (size_t i = 0; i < target.parts.size(); ++i) outputs_[i].sink->append(*target.parts[i]);
        } catch (const std::bad_alloc &) {
            target.read = Target::Read::out_of_memory;
        }
        target.parts.clear();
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

    // A save cut off that names a file of the plan, dealt with first; -1
    // when there is none (save_journal.h).
    int finish_cut_off() const {
        std::vector<std::string> reads;
        for (const Target &target : targets_) reads.push_back(target.planned.path);
        return save_journal::finish_cut_off(reads, options_);
    }

    // "Stale temporary copies: N" before the prompt, for the save to remove.
    void tell_stale_copies() {
        std::vector<std::string> written;
        for (const Target &target : targets_)
            if (target.writes) written.push_back(target.planned.path);
        stale_ = save_journal::stale_copies(written);
        if (!stale_.empty()) output::print("Stale temporary copies: %zu\n", stale_.size());
    }

    const Options &options_;
    std::vector<std::string> stale_;  // the stale temporary copies in the folders written to
    std::vector<Output> outputs_;
    Plan plan_;
    std::vector<Target> targets_;
    std::vector<std::unique_ptr<StateGraph>> graphs_;  // by group
    std::vector<char> no_graph_;                       // by group: its graph could not be made

    workers::Lock lock_;
    std::vector<char> done_;  // with lock_: the targets read and scaled
    size_t next_step_ = 0;    // with lock_: the first step not printed
    std::atomic<bool> stopped_{false};
    int unreadable_ = 0;  // with lock_
    Report total_{0};     // with lock_: the counts of everything printed
};

}  // namespace

int run(const Options &options) { return Run(options).go(); }

#include "run.h"

#include "balance_run.h"
#include "messages.h"
#include "output.h"
#include "outputs.h"
#include "reading.h"
#include "save_files.h"
#include "save_journal.h"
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

class Run {
public:
    explicit Run(const Options &options) : options_(options), outputs_(options) {}

    // plan -> read, scale, report -> check -> outputs -> prompt -> save.
    int go() {
        plan_ = make_plan(options_.targets, outputs_.paths(), options_.scale.show_info != 0);
        if (plan_.ended) return end(plan_.end);
        for (PlannedFile &file : plan_.files) targets_.emplace_back(std::move(file));
        if (const int cut_off = finish_cut_off(); cut_off >= 0) return cut_off;
        reading_ = std::make_unique<Reading>(options_, plan_, targets_, outputs_, keeps_records(), tells_summary());
        counts_.resize(plan_.groups.size());
        outputs_.plan(plan_, targets_);
        scan();
        if (stopped_ || unreadable_ > 0) return 1;
        if (targets_.empty()) {
            if (plan_.headed)
                output::print("Error: nothing to scale\n");
            else
                output::print("Error: no state file to scale in %s\n", options_.path.c_str());
            return 1;
        }
        leave_balanced_alone(targets_);
        if (!options_.dry_run && (plan_.character || plan_.headed) && !all_writable(targets_, options_)) return 1;
        int to_save = 0;
        for (const Target &target : targets_) to_save += target.writes ? 1 : 0;
        if (tells_summary() && options_.scale.show_info) total_.summary(to_save);
        outputs_.describe(options_);
        tell_stale_copies();
        if (!outputs_.write()) return 1;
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
        return save_targets(targets_, reading_->graphs(), options_, keeps_records(), stale_);
    }

private:
    // The end of a run of one target before anything is read; status 1.
    int end(const PlanStep &step) {
        switch (step.kind) {
        case PlanStep::Kind::unreadable:
            cannot("read", step.text, step.reason);
            break;
        case PlanStep::Kind::output_over:
            print_output_over(outputs_.noun(step.file), step.text);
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

    // Every file read, scaled and reported in the order of the plan, several at once.
    void scan() {
        if (reading_->needs_graph()) {
            auto prepare = [this](size_t g) { reading_->prepare_group(g); };
            workers::run_all(plan_.groups.size(), threads(), prepare);
        }
        done_.assign(targets_.size(), 0);
        auto task = [this](size_t i) {
            try {
                if (!stopped_) reading_->read_and_scale(targets_[i]);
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
        if (!stopped_ && !outputs_.finish(plan_, targets_, reading_->facts())) stopped_ = true;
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
                print_output_over(outputs_.noun(step.file), step.text);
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
            outputs_.join(target);
        } catch (const std::bad_alloc &) {
            target.read = Target::Read::out_of_memory;
        }
        switch (target.read) {
        case Target::Read::scaled:
            return true;
        case Target::Read::unreadable:
            cannot("read", shown, target.reason);
            ++unreadable_;
            return plan_.headed;
        case Target::Read::output_over:
            print_output_over(outputs_.noun(static_cast<size_t>(target.planned.output)), shown);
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
        ::print_character_end(plan_.groups[g].def, counts_[g].counts, counts_[g].to_save);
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
    Outputs outputs_;
    Plan plan_;
    std::vector<Target> targets_;
    std::unique_ptr<Reading> reading_;
    // By group, with lock_: what its files counted, as printed so far.
    struct Counts {
        Report counts{0};
        int to_save = 0;
    };
    std::vector<Counts> counts_;

    workers::Lock lock_;
    std::vector<char> done_;  // with lock_: the targets read and scaled
    size_t next_step_ = 0;    // with lock_: the first step not printed
    std::atomic<bool> stopped_{false};
    int unreadable_ = 0;  // with lock_
    Report total_{0};     // with lock_: the counts of everything printed
};

}  // namespace

int run(const Options &options) { return Run(options).go(); }

/*
 * Collects a run's results into a table sink, a page sink or both, and writes them out at the end.
 * Each target holds one part per sink: the table takes its part in join, file by file, while the
 * page gets its rows from plan and its constants and parts from finish. Without a page, plan,
 * finish and describe return at once.
 */
#include "outputs.h"

#include "messages.h"
#include "numbers.h"
#include "output.h"
#include "save_files.h"
#include "table.h"

#include <new>

Outputs::Outputs(const Options &options) {
    if (!options.table.empty()) outputs_.push_back(Output{options.table, std::make_unique<Table>()});
    if (!options.page.empty()) {
        auto page = std::make_unique<Page>();
        // Moving the unique_ptr into outputs_ leaves the page itself where it is, so this bare
        // pointer stays valid as long as outputs_ holds it.
        page_ = page.get();
        outputs_.push_back(Output{options.page, std::move(page)});
    }
}

std::vector<std::string> Outputs::paths() const {
    std::vector<std::string> paths;
    for (const Output &o : outputs_) paths.push_back(o.path);
    return paths;
}

void Outputs::start_parts(Target &target, Report &report) const {
    for (const Output &o : outputs_) {
        // Parts are added in the order of outputs_, so parts[i] belongs to outputs_[i]; join and
        // finish pair them by that index. The report gets a bare pointer, and the target keeps the
        // part alive.
        target.parts.push_back(o.sink->part());
        report.add_sink(target.parts.back().get());
    }
}

void Outputs::join(Target &target) {
    // The page joins its parts once every file is read, outside the run's lock.
    for (size_t i = 0; i < target.parts.size(); ++i)
        if (outputs_[i].sink.get() != page_) outputs_[i].sink->append(*target.parts[i]);
    // With a page, the parts stay until finish, the table's already joined one included.
    if (!page_) target.parts.clear();
}

void Outputs::plan(const Plan &plan, const std::vector<Target> &targets) {
    if (!page_) return;
    for (const PlannedGroup &group : plan.groups) {
        if (group.def.empty()) {
            for (const size_t f : group.files) page_->state_file(targets[f].planned.shown);
            continue;
        }
        page_->character(group.def);
        if (group.shares_files) page_->shares(group.def, group.shares);
    }
    for (const PlanStep &step : plan.steps)
        if (step.kind == PlanStep::Kind::text && step.left_alone)
            page_->left_alone(step.text.substr(0, step.text.size() - 1));
}

bool Outputs::finish(const Plan &plan, std::vector<Target> &targets, const std::vector<GroupFacts> &facts) {
    if (!page_) return true;
    // facts runs parallel to plan.groups; a group without a .def has no character to give
    // constants to.
    for (size_t g = 0; g < plan.groups.size(); ++g)
        if (!plan.groups[g].def.empty()) page_->constants(plan.groups[g].def, facts[g].constants);
    for (Target &target : targets) {
        try {
            for (size_t i = 0; i < target.parts.size(); ++i)
                if (outputs_[i].sink.get() == page_) page_->append(*target.parts[i]);
        } catch (const std::bad_alloc &) {
            print_out_of_memory(target.planned.shown);
            return false;
        }
        // Freed target by target, so the parts already joined don't pile up beside the growing
        // page.
        target.parts.clear();
    }
    return true;
}

void Outputs::describe(const Options &options) {
    if (!page_) return;
    // The targets of each factor in turn.
    std::vector<std::pair<std::string, std::string>> groups;
    for (size_t i = 0; i < options.targets.size(); ++i) {
        const TargetArgument &t = options.targets[i];
        // Merges neighbours alone: a and b at factor 2, c at 3 and d at 2 give three groups, "a,
        // b", "c" and "d".
        if (i > 0 && options.targets[i - 1].factor == t.factor) {
            groups.back().first += ", " + t.path;
            continue;
        }
        groups.emplace_back(t.path, number_text(t.factor));
    }
    describe(options, std::move(groups));
}

void Outputs::describe(const Options &options, std::vector<std::pair<std::string, std::string>> groups) {
    if (!page_) return;
    PageRun run;
    run.command = options.command;
    run.version = options.version;
    run.date = page_date();
    run.all_controllers = options.scale.all_controllers != 0;
    run.expressions = options.scale.expressions != 0;
    run.scale_guard = options.scale.scale_guard != 0;
    run.groups = std::move(groups);
    page_->describe(std::move(run));
}

bool Outputs::write() const {
    if (outputs_.empty()) return true;
    if (!output::flush()) return false;
    for (const Output &o : outputs_) {
        // The first failure ends the loop: outputs before it stay written, those after it are not
        // tried.
        if (write_output(*o.sink, o.path)) continue;
        cannot("write", o.path, library_reason());
        return false;
    }
    return true;
}

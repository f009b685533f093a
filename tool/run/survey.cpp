/*
 * Puts a plan's files through the run's own reading with the report and table turned off, then
 * hands back the page's counted rows. Groups are prepared on the workers first; files are read and
 * scaled only once run_all has returned from that.
 */
#include "survey.h"

#include "messages.h"
#include "outputs.h"
#include "reading.h"
#include "target.h"
#include "workers.h"


std::optional<std::vector<Page::Part>> survey(const Options &options, const Plan &plan) {
    Options quiet = options;
    quiet.scale.show_info = 0;
    quiet.table.clear();
    quiet.page = "survey";  // a page that is never written
    Outputs outputs(quiet);
    std::vector<Target> targets;
    targets.reserve(plan.files.size());
    for (const PlannedFile &file : plan.files) targets.emplace_back(file);
    Reading reading(quiet, plan, targets, outputs, false, false);
    outputs.plan(plan, targets);
    const size_t threads = workers::thread_count();
    auto prepare = [&](size_t g) { reading.prepare_group(g); };
    workers::run_all(plan.groups.size(), threads, prepare);
    auto read = [&](size_t i) {
        try {
            reading.read_and_scale(targets[i]);
        } catch (...) {
            // Memory ran out building a reason or a line: no exception leaves a worker.
            release(targets[i]);
            targets[i].read = Target::Read::out_of_memory;
        }
    };
    workers::run_all(targets.size(), threads, read);
    // Looked at once all workers have joined, in target order, so the file named is the first in
    // the plan that ran out, whichever thread failed first.
    for (const Target &target : targets)
        if (target.read == Target::Read::out_of_memory) {
            print_out_of_memory(target.planned.shown);
            return std::nullopt;
        }
    if (!outputs.finish(plan, targets, reading.facts())) return std::nullopt;
    return outputs.page()->parts();
}

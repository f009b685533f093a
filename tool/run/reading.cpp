/*
 * Loads and scales the files of a plan in two stages. prepare_group reads a character's name and,
 * for a group of several files, builds its state graph; read_and_scale then takes one target at a
 * time and uses what its group holds in graphs_, no_graph_ and facts_. Those vectors get their
 * full size in the constructor, so threads at work on different groups touch different elements.
 */
#include "reading.h"

#include "constants.h"

#include <new>

Reading::Reading(const Options &options, const Plan &plan, std::vector<Target> &targets, Outputs &outputs,
                 bool keeps_records, bool tells_empty)
    : options_(options), plan_(plan), targets_(targets), outputs_(outputs), keeps_records_(keeps_records),
      tells_empty_(tells_empty), graphs_(plan.groups.size()), no_graph_(plan.groups.size(), 0),
      facts_(plan.groups.size()) {}

void Reading::prepare_group(size_t g) {
    if (!needs_graph()) return;
    if (outputs_.reads_constants() && !plan_.groups[g].def.empty()) {
        try {
            read_name(plan_.groups[g].def, facts_[g].constants);
        } catch (const std::bad_alloc &) {
            // Not reported here: read_and_scale sees the mark and ends each target of this group
            // as out of memory.
            no_graph_[g] = 1;
        }
    }
    // A group of one file makes its graph as that file is scaled.
    if (plan_.groups[g].paths.size() > 1) make_graph(g);
}

void Reading::read_constants_of(Target &target, size_t g) {
    if (!outputs_.reads_constants() || target.planned.path != plan_.groups[g].cns_path) return;
    if (TpFile *text = target.file->text()) read_data(text, facts_[g].constants);
}

void Reading::make_graph(size_t g) {
    const PlannedGroup &group = plan_.groups[g];
    try {
        StateSteps steps;
        // Walks group.files in step with group.paths. With paths A, B, C and targets for A and C,
        // B is loaded into a temporary Target, read for its states and dropped.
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
            // Stopping early still makes a graph from the steps read so far. The target that
            // stopped it is not marked pending, so read_and_scale meets the same trouble again and
            // records it.
            if (target->planned.output >= 0 || !load_target(*target, options_)) break;
            read_steps(*target->file, steps, facts_[g].classes);
            read_constants_of(*target, g);
            // A pending target stays loaded, which spares read_and_scale a second load; a
            // temporary one is not kept.
            target->pending = !other && keeps_records_;
            if (!target->pending) release(*target);
        }
        graphs_[g] = std::make_unique<StateGraph>(steps);
    } catch (const std::bad_alloc &) {
        no_graph_[g] = 1;
    }
}

void Reading::read_and_scale(Target &target) {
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
    // Copied before release lets go of the file it comes from.
    const std::string fault = target.file->fault();
    if (!fault.empty()) {
        release(target);
        // A faulty file of a character gets a note and counts as scaled, so the run goes on;
        // outside a character it is unreadable, with the fault as the reason.
        if (!target.planned.of_character) {
            target.read = Target::Read::unreadable;
            target.reason = fault;
            return;
        }
        report.file_note(target.planned.shown, fault + ", left alone");
        target.read = Target::Read::scaled;
        return;
    }
    // Stays false when anything below throws; the swallowed exception is then told as out of
    // memory.
    bool scaled = false;
    try {
        outputs_.start_parts(target, report);
        // A group of one file makes its graph from it, and reads the constants in it.
        if (plan_.groups[g].paths.size() == 1) read_constants_of(target, g);
        // facts_ is not resized after construction, so this pointer holds as long as the Reading
        // does.
        target.classes = &facts_[g].classes;
        // Must follow the reading of the constants, done just above for a group of one file and in
        // make_graph for a larger one.
        target.attack = facts_[g].constants.attack;
        // Without needs_graph the graph stays null, and scale_target is handed nullptr.
        if (needs_graph() && !graphs_[g]) {
            StateSteps steps;
            read_steps(*target.file, steps, facts_[g].classes);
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
    if (tells_empty_ && target.planned.holds_states && !target.has_states)
        report.file_note(target.planned.shown, "no states in this file");
    // Settled while the file is still loaded, as the release below depends on it.
    target.writes = would_write(target);
    if (!target.writes || options_.dry_run || !keeps_records_) release(target);
}

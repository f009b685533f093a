/*
 * Carries one state file through loading, scaling, the decision to write it and its release. The
 * Target keeps what each step leaves for the next: scale_target needs the file load_target filled,
 * and would_write reads the values_changed that scale_target set.
 */
#include "target.h"

#include "journal.h"
#include "scaling.h"

#include <new>
#include <string>

// Both ends of a range count: 200 to 210 holds 210 but not 211. An empty list holds no state.
bool in_state_list(const std::vector<StateRange> &ranges, int number) {
    for (const StateRange &r : ranges)
        if (number >= r.first && number <= r.last) return true;
    return false;
}

bool picked(StateOf state, const Options &options) {
    return !options.select_states || (state.known && in_state_list(options.states, state.number));
}

bool load_target(Target &target, const Options &options) {
    LoadOptions load;
    load.tab_is_space = options.scale.all_controllers != 0;
    load.keep_line_ends = options.keep_line_ends != 0;
    if (!target.file->load(target.planned.path, load, target.identity, target.reason)) return false;
    // A later load keeps the folder already recorded; one that could not be told is tried again.
    if (target.folder.real_path.empty()) files::folder_as_read(target.planned.path.c_str(), target.folder);
    return true;
}

void read_steps(StateFile &file, StateSteps &steps, StateClasses &classes) {
    file.each_controller([&](Controller &controller, const char *type, const Place &place) {
        // The type's text lasts until the next look-up.
        const std::string type_text = type;
        const StateController read{place.state, type_text.c_str(),
                                   [&](const char *key) { return controller.find(key); }};
        steps.add(read);
        classes.add(read.state, read.type, read.value);
        return true;
    });
}

bool scale_target(Target &target, const StateGraph *graph, const Options &options, Report &report,
                  const ClassFactors *class_factors) {
    // The report may already count other files, so a change shows as a difference: 5 before and 7
    // after.
    const int changed_before = report.changed_count();
    bool scaled = false;
    try {
        ScaleRun run(target.planned.factor, options.scale, graph);
        run.classes = target.classes;
        report.rows_from(target.planned.character, target.planned.shown, target.attack);
        run.class_factors = class_factors;
        target.has_states = target.file->has_states();
        scaled = scale_file(*target.file, run, [&options](const StateOf &state) { return picked(state, options); },
                            report);
    } catch (const std::bad_alloc &) {
        scaled = false;
    }
    // Set after a failure too, so values changed before it still count.
    target.values_changed = report.changed_count() != changed_before;
    return scaled;
}

bool would_write(const Target &target) {
    return target.file->modified() && (!target.planned.of_character || target.values_changed);
}

bool same_file_read(const Identity &a, const Identity &b) {
    return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified &&
           a.digest == b.digest;
}

void release(Target &target) {
    // The StateFile object stays, so the pointer remains valid; reason, lines and counts are kept
    // too.
    target.file->release();
    target.pending = false;
}

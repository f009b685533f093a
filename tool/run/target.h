// A state file of the run while it is read, scaled and saved: its plan, its
// loaded file (whatever the format, state_file.h) and what reading and
// scaling it gave.
#ifndef HITSCALE_TARGET_H
#define HITSCALE_TARGET_H

#include "atomic_save.h"
#include "plan.h"
#include "report.h"
#include "run_options.h"
#include "runners.h"
#include "scaling.h"
#include "sink.h"
#include "source.h"
#include "state_file.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Target {
    explicit Target(PlannedFile planned_) : planned(std::move(planned_)), file(state_file_for(planned.path)) {}

    PlannedFile planned;
    // Its file while it is read and scaled, and in a run that keeps records
    // until the answer; once scaled, record() is what a save writes.
    std::unique_ptr<StateFile> file;
    bool pending = false;  // loaded (for the graph) and not scaled yet

    // What reading and scaling it gave.
    enum class Read { skipped, scaled, unreadable, out_of_memory, output_over };
    Read read = Read::skipped;
    std::string reason;  // for unreadable: why
    std::string lines;   // its report lines, until printed
    Report counts{0};    // what its lines counted
    std::vector<std::unique_ptr<FileSink>> parts;  // its part of each output file, until printed
    // What its records tell besides the values (the output files'): the
    // class of each state of its character and the character's attack.
    const StateClasses *classes = nullptr;
    std::optional<int> attack;
    bool values_changed = false;  // a value's text, as the report shows it, changed
    bool has_states = false;      // a section of states was found
    bool writes = false;          // would_write
    Identity identity;  // what the file was when it was read
    // The folder it lies in when it was first read, by real path and
    // identity (empty when it could not be told): a folder swapped for a
    // link meanwhile is no longer it, and the save is made in it only.
    files::FolderAsRead folder;
};

// True when a controller of `state` is looked at: every one without -r,
// else only those of a known state in the list.
bool picked(StateOf state, const Options &options);

// Reads `target`'s file with the run's load options, as every file of a run
// is read (source.h), and sets its identity; false, with the reason kept,
// when it cannot be read.
bool load_target(Target &target, const Options &options);

// Adds the steps of every controller in the loaded `file` to `steps`, and
// the class each names for its states to `classes`. May throw
// std::bad_alloc.
void read_steps(StateFile &file, StateSteps &steps, StateClasses &classes);

// Scales every picked controller of `target`'s loaded file by its factor,
// who runs each state told by `graph` (nullptr: unknown), reporting to
// `report`, and notes whether a value's text changed and whether it has a
// section of states. With `class_factors`, each controller takes the factor of
// its class (scaling.h ClassFactors) in place of the target's. Returns false
// when a rewrite failed or memory ran out.
bool scale_target(Target &target, const StateGraph *graph, const Options &options, Report &report,
                  const ClassFactors *class_factors = nullptr);

// True when the answer y writes `target`, scaled: the one decision on it,
// which the save follows and the summary counts. A file whose saved bytes
// would be its bytes as read is not written; nor is a file of a character
// in which no value's text changed, whatever its line ends.
bool would_write(const Target &target);

// True when `a` and `b` tell the same file with the same bytes.
bool same_file_read(const Identity &a, const Identity &b);

// Lets go of `target`'s loaded file.
void release(Target &target);

#endif

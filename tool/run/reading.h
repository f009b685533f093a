// The reading and scaling of a run's files: each character's graph of who
// runs a state (and, for the outputs, its constants and state classes)
// made from its files, then each file read, scaled and reported into its
// own lines, on any thread.
#ifndef HITSCALE_READING_H
#define HITSCALE_READING_H

#include "outputs.h"
#include "plan.h"
#include "run_options.h"
#include "runners.h"
#include "target.h"

#include <memory>
#include <vector>

class Reading {
public:
    // `plan`, `targets` and `outputs` must outlive it. `keeps_records`: a
    // run of one target, which keeps each file it will write loaded until
    // the answer; `tells_empty`: the runs that tell of a file that holds
    // states and has none.
    Reading(const Options &options, const Plan &plan, std::vector<Target> &targets, Outputs &outputs,
            bool keeps_records, bool tells_empty);

    // Who runs a state matters to the rules of -a and to the output files only.
    bool needs_graph() const { return options_.scale.all_controllers || !outputs_.empty(); }

    // Makes what group `g` needs before its files are scaled: its
    // character's name for the outputs and, for a group of several files,
    // its graph, from its files read in order up to the first that is an
    // output file or cannot be read. Call for each group before any of its
    // files is read; groups may be read at once on several threads.
    void prepare_group(size_t g);

    // Reads, scales and reports `target` into its lines; in a run that keeps
    // no records, then lets go of its file (its identity stays). Throws
    // nothing but std::bad_alloc.
    void read_and_scale(Target &target);

    // The graph of each group (nullptr: none), for the save.
    const std::vector<std::unique_ptr<StateGraph>> &graphs() const { return graphs_; }
    const std::vector<GroupFacts> &facts() const { return facts_; }

private:
    // Reads the constants in `target`'s loaded file when it is the one its
    // character's .def names under cns.
    void read_constants_of(Target &target, size_t g);
    void make_graph(size_t g);

    const Options &options_;
    const Plan &plan_;
    std::vector<Target> &targets_;
    Outputs &outputs_;
    const bool keeps_records_;
    const bool tells_empty_;
    std::vector<std::unique_ptr<StateGraph>> graphs_;  // by group
    std::vector<char> no_graph_;                       // by group: its graph could not be made
    std::vector<GroupFacts> facts_;                    // by group, with the outputs
};

#endif

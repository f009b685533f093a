// What a run is asked to do: the command line's options and targets, as
// the command line reads them (options.h).
#ifndef HITSCALE_RUN_OPTIONS_H
#define HITSCALE_RUN_OPTIONS_H

#include "plan.h"
#include "scale_options.h"

#include <string>
#include <vector>

// The states first..last, both included (first <= last).
struct StateRange {
    int first = 0;
    int last = 0;
};

struct Options {
    ScaleOptions scale;      // -q -g -a -e
    int yes_to_all = 0;      // -y
    int keep_backup = 0;     // -b
    int keep_line_ends = 0;  // -l
    int dry_run = 0;         // -n
    // -r: only the states in `states` (every -r adds its list).
    bool select_states = false;
    std::vector<StateRange> states;
    // -t: the file to write the table of every value to (the last -t given);
    // empty for none.
    std::string table;
    // -p: the file to write the balance page to (the last -p given); empty
    // for none.
    std::string page;
    // The command line as given ("hitscale" and the arguments, each with
    // white space or quotes in it between single quotes), and the version.
    std::string command;
    std::string version;
    // Any of -a -e -b -l -r -n -t -p was given.
    bool newer_options = false;
    // The option letters given, each once, in the order first given.
    std::string letters;
    // -o: the balance file to write the chosen factors to, as plain numbers
    // (the last -o given); empty for none. For a balance file's run only.
    std::string chosen;
    // A run of a balance file (balance_run.h): the one target, no factor.
    bool balance = false;
    bool undo = false;   // --undo
    std::string adopt;   // --adopt FILE: FILE; empty for none
    std::string path;     // the first target, as given
    float factor = 0.0f;  // its scale factor, read
    // Every target in the order given, each once as often as given, with the
    // factor of its group; targets[0] is `path` and `factor`.
    std::vector<TargetArgument> targets;
};

// True when state `number` lies in one of `ranges`.
bool in_state_list(const std::vector<StateRange> &ranges, int number);

#endif

// The plan of a run: every target of the command line (a state file, a
// character's .def, a game's roster) turned into the state files to read,
// each once, with its factor, the groups whose files make one graph of who
// runs a state, and the lines to print in between, in the order printed.
// Nothing here reads a state file or prints.
#ifndef HITSCALE_PLAN_H
#define HITSCALE_PLAN_H

#include <cstddef>
#include <string>
#include <vector>

// A target of the run as given (a state file, a character's .def or a
// roster) and the factor of its group.
struct TargetArgument {
    std::string path;
    float factor = 0.0f;
};

// A state file of the run.
struct PlannedFile {
    std::string shown;      // as messages name it
    std::string path;       // as it is opened and saved
    std::string character;  // the .def it belongs to, as the table shows it; empty for none
    size_t group = 0;       // in Plan::groups
    float factor = 0.0f;
    bool of_character = false;  // named by a .def
    bool heading = false;       // its path line stands in front of its lines
    int output = -1;            // the output file (-t) it is, by index; -1: none, read it
    bool holds_states = true;   // exists to hold states: a run that tells of files without any tells of it
};

// The state files whose steps make one graph of who runs each state: a
// character's (those it scales and those scaled before in the run), or a
// state file given directly.
struct PlannedGroup {
    std::vector<std::string> paths;  // every state file of it, in order, as opened
    std::vector<size_t> files;       // the files it scales, in Plan::files
    std::string def;       // a character's .def as shown; empty for a state file given directly
    std::string cns_path;  // the path of the file its .def names under cns, when in its folder
    std::string shares;    // when every file it names was named before: the .def of the first
                           // that named them ("" for a state file given directly)
    bool shares_files = false;
};

// One thing the run prints, in the order printed.
struct PlanStep {
    enum class Kind {
        text,         // `text`: the line(s)
        file,         // what reading and scaling files[file] gives
        unreadable,   // "Can't read `text`", `reason` why
        output_over,  // `text` is output file `file` ("Error: the NOUN can't be written over NAME")
        character_end,  // the end of the report of the character of groups[file]
    };
    Kind kind;
    std::string text;
    size_t file = 0;
    std::string reason = std::string();
    bool left_alone = false;  // text: the line of an entry left alone
};

struct Plan {
    std::vector<PlannedFile> files;
    std::vector<PlannedGroup> groups;
    std::vector<PlanStep> steps;
    bool headed = false;     // several targets or a roster: headings, every problem listed
    bool character = false;  // a run of one character's .def
    // When the plan ends the run before anything is read (a run of one
    // target): what to print. `end.kind` is unreadable or output_over, or
    // text for "Error: no chars folder beside NAME" (its text the name).
    bool ended = false;
    PlanStep end{PlanStep::Kind::text, std::string()};
};

// Plans `targets` in order; `outputs` are the files the run writes (the
// table of -t), which it must not read; `show_info` whether the run shows
// a heading per character. Returns the plan; ended when a run of one
// target cannot go on. Throws std::bad_alloc when memory runs out.
Plan make_plan(const std::vector<TargetArgument> &targets, const std::vector<std::string> &outputs, bool show_info);

#endif

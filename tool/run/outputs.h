// The files a run writes whole before the prompt (the table of -t, the
// page of -p): their sinks, each state file's part of them, and their
// writing. A new format is a sink (report/) and its line here.
#ifndef HITSCALE_OUTPUTS_H
#define HITSCALE_OUTPUTS_H

#include "constants.h"
#include "page.h"
#include "plan.h"
#include "report.h"
#include "run_options.h"
#include "runners.h"
#include "sink.h"
#include "target.h"

#include <memory>
#include <string>
#include <vector>

// What the outputs need of a character (a group of the plan) besides its
// values: its constants and the class of each of its states.
struct GroupFacts {
    CharacterConstants constants;
    StateClasses classes;
};

class Outputs {
public:
    // The outputs `options` asks for.
    explicit Outputs(const Options &options);

    bool empty() const { return outputs_.empty(); }
    // Their paths, in the order the run tells them.
    std::vector<std::string> paths() const;
    // What output `i` is, in "Error: the NOUN can't be written over NAME".
    const char *noun(size_t i) const { return outputs_[i].sink->noun(); }
    // True when the characters' constants and state classes are read.
    bool reads_constants() const { return !outputs_.empty(); }

    // Gives `target` its part of each output, each a sink of `report`.
    // Throws std::bad_alloc when memory runs out.
    void start_parts(Target &target, Report &report) const;

    // Joins `target`'s parts behind those of the files before it, as it is
    // printed in run order; the page's wait for finish(). Throws
    // std::bad_alloc when memory runs out.
    void join(Target &target);

    // Before any file is read: the page's rows and entries as the plan has them.
    void plan(const Plan &plan, const std::vector<Target> &targets);

    // Once every file is read and printed: the page's constants and parts.
    // False, with the message printed, when memory runs out.
    bool finish(const Plan &plan, std::vector<Target> &targets, const std::vector<GroupFacts> &facts);

    // What the page tells of the run as given.
    void describe(const Options &options);
    // The same with `groups` (targets, and their factors as the page shows
    // them) in place of the options' groups of targets (a balance run's
    // characters and their factors).
    void describe(const Options &options, std::vector<std::pair<std::string, std::string>> groups);

    // Writes each output, once standard output has taken all that was
    // printed; false when it has not, or with "Can't write NAME" printed and
    // the reason on standard error when one cannot be written.
    bool write() const;

private:
    struct Output {
        std::string path;
        std::unique_ptr<FileSink> sink;
    };
    std::vector<Output> outputs_;
    Page *page_ = nullptr;  // with -p: the page, one of outputs_
};

#endif

// The run's part of the save journal (files/journal.h): what a save of
// several files records before it puts the first in place, the finishing of
// a save that was cut off, and the temporary copies no journal names.
#ifndef HITSCALE_SAVE_JOURNAL_H
#define HITSCALE_SAVE_JOURNAL_H

#include "atomic_save.h"
#include "journal.h"
#include "run_options.h"
#include "source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace save_journal {

// Prints `prompt` and gives the answer: 'y' with yes_to_all, else a key
// (-1 when there is none), echoed unless the console says not. Returns -2,
// asking nothing, when standard output has not taken all that was written
// to it, the prompt included.
int ask(const char *prompt, int yes_to_all);

// What `options` asks the run to do, as a journal records it: every target
// with its factor and every option that changes what is written.
std::string command_of(const Options &options);

// A file of the save, made and flushed under its temporary name.
struct Placing {
    files::Save *save = nullptr;  // its pending save, not owned
    Identity read;                // the file when it was read
    uint64_t new_size = 0, new_digest = 0;
};

// The journal of one run's save, held locked from begin() to end().
class RunJournal {
public:
    // Writes the journal of `placings` (each copy kept past the run's end
    // first) when there are several and a journal folder: then true with
    // kept() true. True with nothing written for one file or no folder.
    // False, with `reason`, when it could not be written (nothing left).
    bool begin(const Options &options, const std::vector<Placing> &placings, std::string &reason);
    bool kept() const { return held_.held(); }
    // Removes the journal (once every file is in place); false with
    // `reason` when it could not be.
    bool end(std::string &reason);
    // Lets go of the lock and leaves the journal on disk for the next run.
    void leave() { held_ = files::HeldJournal(); }

private:
    files::HeldJournal held_;
};

// At the start of a run whose state files are `reads` (as opened): deals
// with a save cut off that names any of them (see doc/robustness.md).
// Returns -1 when there is none, else the run's exit status: it ends there.
int finish_cut_off(const std::vector<std::string> &reads, const Options &options);

// This tool's temporary copies that no journal names, in the folders of
// `written` (the files the run would write, as opened).
std::vector<std::string> stale_copies(const std::vector<std::string> &written);

// Removes `copies`; false, with "Can't remove NAME" and its reason
// printed, when one could not be removed.
bool remove_copies(const std::vector<std::string> &copies);

}  // namespace save_journal

#endif

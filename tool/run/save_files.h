// The end of a run that writes: the check before the prompt that every file
// to write can be written, and the save after the answer: every file checked
// to be the one read, its new bytes made and flushed, and only then each put
// in place. Also the writing of an output file (-t) before the prompt.
#ifndef HITSCALE_SAVE_FILES_H
#define HITSCALE_SAVE_FILES_H

#include "run_options.h"
#include "runners.h"
#include "sink.h"
#include "target.h"

#include <memory>
#include <string>
#include <vector>

// Writes the bytes of `sink` to `path` (UTF-8 on Windows) whole, by
// files::save_bytes: to a new file beside it, flushed to disk and renamed
// into place. Returns 1 when written; 0 when not, with nothing left behind
// and files::last_error (as tp_last_error) telling why.
int write_output(const FileSink &sink, const std::string &path);

// "Can't write NAME" for each of `targets` that the answer would write and
// that cannot be written (nor backed up, with -b). True when every one can.
bool all_writable(const std::vector<Target> &targets, const Options &options);

// Saves every one of `targets` that is to be written, each scaled again,
// when its record was let go of, with the graph of its group in `graphs`;
// `one_by_one` (a run of one target) makes its saves in order on one
// thread; the copies `stale` (save_journal::stale_copies) are removed
// first. A save of several files keeps a journal (save_journal.h) from its
// first rename to "Saved."; each file is checked again just before its
// rename. The signals that end a run wait until the result is printed and
// flushed. Returns the exit status: 0 when saved, else 1 (a file no longer
// the one read, a new file that cannot be made, a file that cannot be put
// in place; nothing is written then, but the files put in place before it,
// which are told, and whose journal and copies stay for the next run).
int save_targets(std::vector<Target> &targets, const std::vector<std::unique_ptr<StateGraph>> &graphs,
                 const Options &options, bool one_by_one, const std::vector<std::string> &stale);

#endif

// --undo of a balance file: every original it kept given back.
#ifndef HITSCALE_BALANCE_UNDO_H
#define HITSCALE_BALANCE_UNDO_H

#include "balance.h"
#include "ledger.h"
#include "run_options.h"

namespace balance_run {

// Gives back, as `given` asks (-n, -y), the original of each file of
// `ledger` (the ledger of `balance`, as read) that holds what the balance
// wrote or was to write ("NAME: original back"); a file missing is dropped
// from the ledger, one edited since is left alone and kept in it. The
// originals folder is removed when no entry is left, else the ledger is
// written with the entries left. Prints "Nothing to save." when there is
// nothing to do, "Aborted." on an answer other than y, "Saved." after the
// save. Returns 1 for a file edited, an original that is not the one the
// ledger records, or a file that can't be read or written (the message
// printed); else 0.
int undo_balance(const Options &given, const Balance &balance, const Ledger &ledger);

}  // namespace balance_run

#endif

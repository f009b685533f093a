// The run of a balance file (plan/balance.h): every file of its roster's
// characters scaled from its original by the factor of each value's class
// and character, the originals and the ledger kept (ledger.h), so that the
// result depends on the file and never on how often it ran; --undo gives
// every original back, --adopt FILE takes an edited file as its original.
// Also the check of an ordinary run against the ledgers of a game.
#ifndef HITSCALE_BALANCE_RUN_H
#define HITSCALE_BALANCE_RUN_H

#include "run_options.h"
#include "target.h"

#include <string>
#include <vector>

// Runs the balance file options.path (options.balance) with -n -y -q -b -t
// -p as given, --undo or --adopt. A cut-off save whose journal names a file
// of the balance is dealt with first (save_journal.h). Prints the report
// (original -> new; each character's line of the summary), then
// "Nothing to save." when every file holds what the balance makes of it
// and the ledger is as it would write it, else asks and saves: the
// originals kept first, then the ledger with what each file is to become,
// then the files, then the ledger as saved. Returns 0 when saved or there
// was nothing to save; 1 for an error of the balance file or the ledger, a
// letter the balance decides (-g -a -e -l -r), a file edited since the
// balance was applied (with -n too), a file shared by characters whose
// factors differ, or a file that cannot be read or written.
int run_balance(const Options &options);

// For an ordinary run: each of `targets` that would be written and that a
// ledger of a balance file of its game records is left alone (its writes
// cleared), with "NAME: balanced by BALANCE, left alone (change its factors
// there)". Ledgers are those of the balance files (.def files whose first
// section is [Balance]) in the game's folder and its data/, the game being
// the nearest folder up from the file that holds a chars folder.
void leave_balanced_alone(std::vector<Target> &targets);

#endif

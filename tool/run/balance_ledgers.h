// The ledgers of a game's other balance files: a file one of them records
// is that balance's to scale, and every other run leaves it alone
// (leave_balanced_alone in balance_run.h, and a balance run's own files).
#ifndef HITSCALE_BALANCE_LEDGERS_H
#define HITSCALE_BALANCE_LEDGERS_H

#include "ledger.h"

#include <string>
#include <vector>

namespace balance_run {

// The ledger of one balance file of a game.
struct OtherLedger {
    std::string balance;  // its name below the game's folder
    Ledger ledger;
};

// The ledgers of the balance files (.def files whose first section is
// [Balance]) in `game` (a folder ending in '/', or empty for the current
// one), then in its data/, each folder's in name order, but for `own` (a balance file's name
// below the game's folder, or empty). A balance file that keeps its
// originals in `own_originals` too (as the file of -o does) shares the
// ledger: it is no other balance. A balance file that can't be read, or
// whose ledger can't be read or doesn't exist, gives none.
std::vector<OtherLedger> ledgers_of_game(const std::string &game, const std::string &own,
                                         const std::string &own_originals = std::string());

}  // namespace balance_run

#endif

// The ledgers of a game's other balance files, and the files they keep
// from every other run.
#include "balance_ledgers.h"

#include "balance.h"
#include "balance_factors.h"
#include "balance_run.h"
#include "output.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace balance_run {

// Finds which files of a game belong to a balance, and keeps other runs from writing them. The
// first function scans the game's folder and its data/ for balance files and loads their ledgers,
// passing over what it can't read. The second walks up from a target to its game, asks the first
// for that game's ledgers and clears the target's writes when one of them records it.
std::vector<OtherLedger> ledgers_of_game(const std::string &game, const std::string &own,
                                         const std::string &own_originals) {
    std::vector<OtherLedger> found;
    for (const char *sub : {"", "data/"}) {
        std::error_code e;
        const fs::path folder = fs::u8path(game.empty() && !*sub ? std::string(".") : game + sub);
        if (!fs::is_directory(folder, e)) continue;
        std::vector<std::string> names;
        for (fs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
            const std::string name = it->path().filename().u8string();
            if (name.size() > 4 && is_balance_file(game + sub + name)) names.push_back(name);
        }
        // Directory order is unspecified; sorting fixes which balance is found first, and so which
        // one a message names.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            const std::string shown = sub + name;
            if (shown == own) continue;
            Balance balance;
            std::string error, why;
            if (!read_balance(game + shown, balance_rules(), balance, error, why)) continue;
            // Compares the folders themselves, so two spellings of one path match. A failed
            // comparison gives false, and the balance then counts as another one.
            if (!own_originals.empty() && fs::equivalent(fs::u8path(balance.originals), fs::u8path(own_originals), e))
                continue;
            OtherLedger other{shown, Ledger()};
            bool exists = false;
            // Cuts the game's prefix and one closing character: "g/" and "g/chars/" give "chars".
            const std::string chars_name = balance.chars.substr(balance.game.size(), balance.chars.size() - balance.game.size() - 1);
            if (read_ledger(balance.game, chars_name, balance.originals, other.ledger, exists, error) && exists)
                found.push_back(std::move(other));
        }
    }
    return found;
}

}  // namespace balance_run

using balance_run::ledgers_of_game;
using balance_run::OtherLedger;

void leave_balanced_alone(std::vector<Target> &targets) {
    // Keeps the ledgers by game, an empty result included, so that many targets of one game cost
    // one scan.
    std::map<std::string, std::vector<OtherLedger>> by_game;
    for (Target &target : targets) {
        if (!target.writes) continue;
        std::error_code e;
        fs::path at = fs::absolute(fs::u8path(target.planned.path), e).lexically_normal();
        if (e) continue;
        const fs::path file = at;
        // Ends at the root, which is its own parent.
        for (at = at.parent_path(); !at.empty() && at != at.parent_path(); at = at.parent_path()) {
            const fs::path chars = at / "chars";
            if (!fs::is_directory(chars, e)) continue;
            const std::string game = at.u8string() + "/";
            auto found = by_game.find(game);
            if (found == by_game.end()) found = by_game.emplace(game, ledgers_of_game(game, std::string())).first;
            // Relative to the game with forward slashes, the form looked up in the ledger:
            // /g/chars/a/a.cns under /g gives chars/a/a.cns.
            const std::string rel = file.lexically_relative(at).generic_u8string();
            for (const OtherLedger &other : found->second) {
                if (!other.ledger.find(rel)) continue;
                output::print("%s: balanced by %s, left alone (change its factors there)\n",
                              target.planned.shown.c_str(), other.balance.c_str());
                target.writes = false;
                break;
            }
            // The nearest folder holding chars settles the game, whether or not a ledger matched;
            // folders above it aren't asked.
            break;
        }
    }
}

// --undo: the originals of a balance's ledger given back.
#include "balance_undo.h"

#include "file_seam.h"
#include "messages.h"
#include "output.h"
#include "save_journal.h"
#include "workers.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace balance_run {

namespace {

bool exists_folder(const std::string &folder) {
    std::error_code e;
    return fs::exists(fs::u8path(folder), e);
}

}  // namespace

// Works in two passes. The first only reads, and sorts each entry into `restore`, `kept` or
// neither, which drops it; a file that can't be read ends the run before anything is changed. The
// second pass writes.
int undo_balance(const Options &given, const Balance &balance, const Ledger &ledger) {
    int status = 0;
    std::vector<size_t> restore;
    Ledger kept;
    for (size_t i = 0; i < ledger.entries.size(); ++i) {
        const LedgerEntry &entry = ledger.entries[i];
        const std::string path = balance.game + entry.path;
        std::string bytes, reason;
        std::error_code e;
        // Looks at the name itself without following a link, so a link whose target is gone does
        // not count as missing; it goes on to the read, which fails.
        if (!fs::exists(fs::symlink_status(fs::u8path(path), e))) {
            output::print("%s: missing, dropped from the ledger\n", path.c_str());
            continue;
        }
        if (!read_whole(path, bytes, reason)) {
            cannot("read", path, reason);
            return 1;
        }
        const Sized now = sized_of(bytes);
        // Already the original: nothing to write, and the entry is dropped by being in neither
        // list.
        if (now == entry.original) continue;
        if (!entry.holds_known(now)) {
            output::print("%s: changed since the balance was applied, left alone\n", path.c_str());
            kept.entries.push_back(entry);
            status = 1;
            continue;
        }
        output::print("%s: original back\n", path.c_str());
        restore.push_back(i);
    }
    if (given.dry_run) {
        output::print("Dry run: nothing saved.\n\n");
        return status;
    }
    // When files were only missing or already original, `kept` is shorter than the ledger, so the
    // run goes on to clean up the ledger.
    if (restore.empty() && kept.entries.size() == ledger.entries.size() && !exists_folder(balance.originals)) {
        output::print("Nothing to save.\n\n");
        return status;
    }
    // Nobody is asked when only the ledger and the kept copies change.
    if (!restore.empty()) {
        const int answer = save_journal::ask("Save (y/n)? ", given.yes_to_all);
        if (answer == -2) return 1;
        if (answer != 'y' && answer != 'Y') {
            output::print("Aborted.\n\n");
            return status;
        }
    }
    // Lives until the function returns, so it spans the restored files and the ledger's change
    // together.
    const workers::HeldSignals held;
    for (size_t i : restore) {
        const LedgerEntry &entry = ledger.entries[i];
        std::string bytes, reason;
        const std::string original = balance.originals + "/" + entry.path;
        // An empty reason means the read went well but the digest or size differs. Files restored
        // before a failure stay restored and the ledger is untouched, so the next run finds them
        // equal to their originals and passes over them.
        if (!read_whole(original, bytes, reason) || sized_of(bytes) != entry.original) {
            cannot("read", original, reason.empty() ? "not the original the ledger records" : reason);
            return 1;
        }
        if (tp_save_bytes(bytes.data(), bytes.size(), (balance.game + entry.path).c_str()) != 1) {
            cannot("write", balance.game + entry.path, library_reason());
            return 1;
        }
    }
    std::string reason;
    if (!kept.entries.empty()) {
        // The ledger is written before the copies are dropped. A stop in between leaves copies
        // nobody names, not entries whose originals are gone.
        if (!write_ledger(balance.originals, kept, reason)) {
            cannot("write", ledger_path(balance.originals), reason);
            return 1;
        }
        for (const LedgerEntry &entry : ledger.entries)
            if (!kept.find(entry.path)) drop_original(balance.originals, entry.path);
    } else {
        std::error_code e;
        // With no entry left the whole folder goes, the ledger with it. A folder that is already
        // missing is no error.
        fs::remove_all(fs::u8path(balance.originals), e);
        if (e) {
            cannot("write", balance.originals, e.message());
            return 1;
        }
    }
    files::seam::step("saved");
    output::print("Saved.\n\n");
    return status;
}

}  // namespace balance_run

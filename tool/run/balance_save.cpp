// The end of a balance run: the report, the ledger as the run leaves it,
// and the save in its order (originals, ledger, files, ledger).
#include "balance_state.h"

#include "balance_factors.h"
#include "file_seam.h"
#include "messages.h"
#include "output.h"
#include "save_journal.h"
#include "workers.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace balance_run {

// Ends a balance run: prints the report, settles ledger entries whose files the run no longer
// reaches, and saves. The plan's steps are printed and counted first; unreached then fills drops_
// and restores_, which the count of files to save and ledger_after depend on. ledger_after gives
// two ledgers, one for before the files are written and one for after. save puts the first on disk
// before it touches a game file and the second once all are in place, so a run stopped between
// them leaves entries that cut_off recognises next time.
int BalanceRun::report_and_save() {
    bool failed = false;
    if (cut_off()) output::print("A save of this balance was cut off; saving finishes it.\n");
    Report total(0);
    int to_save = 0;
    // By group: its character's counts and files to save.
    std::vector<Report> counts(plan_.groups.size(), Report(0));
    std::vector<int> saves(plan_.groups.size(), 0);
    for (const PlanStep &step : plan_.steps) {
        switch (step.kind) {
        case PlanStep::Kind::text:
            output::put(step.text);
            break;
        case PlanStep::Kind::character_end:
            // For this kind of step, step.file is the number of a group, not of a file.
            if (given_.scale.show_info) print_character_end(plan_.groups[step.file].def, counts[step.file], saves[step.file]);
            break;
        case PlanStep::Kind::unreadable:
            cannot("read", step.text, step.reason);
            failed = true;
            break;
        case PlanStep::Kind::output_over:
            print_output_over(outputs_.noun(step.file), step.text);
            return 1;
        case PlanStep::Kind::file: {
            Target &target = targets_[step.file];
            Balanced &b = files_[step.file];
            if (target.planned.heading && given_.scale.show_info) output::print("%s:\n", target.planned.shown.c_str());
            output::put(target.lines);
            total.add_counts(target.counts);
            counts[target.planned.group].add_counts(target.counts);
            outputs_.join(target);
            switch (b.state) {
            case Balanced::State::edited:
                output::print("%s: changed since the balance was applied, left alone\n", target.planned.shown.c_str());
                edited_ = true;
                break;
            case Balanced::State::unreadable:
                cannot("read", target.planned.shown, target.reason);
                failed = true;
                break;
            case Balanced::State::shared:
            case Balanced::State::failed:
                // A state without a note is passed over silently and doesn't make the run fail.
                if (!b.note.empty()) output::print("%s: %s\n", target.planned.shown.c_str(), b.note.c_str());
                failed = failed || !b.note.empty();
                break;
            case Balanced::State::other_balance:
                output::print("%s: %s\n", target.planned.shown.c_str(), b.note.c_str());
                break;
            default:
                // A file both written and adopted counts once. An adopted file counts even if its
                // bytes stay, because its kept original has to be replaced.
                to_save += b.writes || b.adopted ? 1 : 0;
                saves[target.planned.group] += b.writes || b.adopted ? 1 : 0;
            }
            break;
        }
        }
    }
    for (const std::string &name : balance_.not_in_roster) output::print("%s: not in the roster, left alone\n", name.c_str());
    if (!given_.adopt.empty() && !adopted_any()) {
        // Tells apart the two reasons why nothing was adopted: the file belongs to the balance but
        // is unchanged, or it isn't one of its files.
        bool of_balance = false;
        for (const Target &target : targets_) of_balance = of_balance || is_adopt(target.planned.path);
        output::print("%s: %s, nothing to adopt\n", given_.adopt.c_str(),
                      of_balance ? "not changed since the balance was applied" : "not a file of the balance");
        failed = true;
    }
    unreached();
    // Files given back their originals are writes too; without them a run that only restores would
    // take the branch that updates the ledger alone.
    to_save += static_cast<int>(restores_.size());
    if (given_.scale.show_info) total.summary(to_save);
    if (!outputs_.finish(plan_, targets_, facts_)) return 1;
    outputs_.describe(options_, page_groups());
    if (!outputs_.write() || !write_chosen()) return 1;
    // Taken after unreached, which may still set edited_.
    const int status = failed || edited_ ? 1 : 0;
    // This tool's temporary copies left in the folders to write (a save
    // killed before its rename), told now and removed at the save.
    std::vector<std::string> written;
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].writes) written.push_back(targets_[i].planned.path);
    stale_ = save_journal::stale_copies(written);
    if (!stale_.empty()) output::print("Stale temporary copies: %zu\n", stale_.size());
    if (given_.dry_run) {
        output::print("Dry run: nothing saved.\n\n");
        return status;
    }
    date_ = ledger_date();
    const Ledger settled = ledger_after(true);
    // Compared as text with the ledger read at the start. ledger_after leaves the date of an
    // unwritten, unadopted entry alone, so a repeated run compares equal.
    const bool ledger_changes = ledger_text(settled) != saved_ledger_;
    if (to_save == 0 && !ledger_changes) {
        output::print("Nothing to save.\n\n");
        return status;
    }
    if (to_save == 0) {
        // A save cut off after its files, or factors that change no
        // byte: the ledger brought up to date.
        std::string reason;
        if (!write_ledger(balance_.originals, settled, reason)) {
            cannot("write", ledger_path(balance_.originals), reason);
            return 1;
        }
        // Originals go after the new ledger is written; the other way round, a failure between the
        // two would leave entries whose originals are gone.
        for (const LedgerEntry &entry : ledger_.entries)
            if (!settled.find(entry.path)) drop_original(balance_.originals, entry.path);
        output::print(cut_off() ? "The cut-off save is finished.\n\n" : "The ledger is brought up to date.\n\n");
        return status;
    }
    const int answer = save_journal::ask("Save (y/n)? ", given_.yes_to_all);
    if (answer == -2) return 1;
    if (answer != 'y' && answer != 'Y') {
        output::print("Aborted.\n\n");
        // Declining isn't an error in itself, but a failure or an edited file reported above still
        // makes the result 1.
        return status;
    }
    return save() ? status : 1;
}

bool BalanceRun::save() {
    std::vector<size_t> writing, adopted;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].state != Balanced::State::original && files_[i].state != Balanced::State::balanced) continue;
        if (files_[i].writes) writing.push_back(i);
        if (files_[i].adopted) adopted.push_back(i);
    }
    bool all = true;
    // Checks the whole list before anything is written, and reports each refusal rather than
    // stopping at the first. The bytes to save were made from what was read earlier, so a file
    // changed since then, or a changed original it was scaled from, stops the save.
    for (size_t i : writing) {
        const Balanced &b = files_[i];
        std::string why = changed_since(targets_[i].planned.path, b.now);
        if (why.empty() && b.from_originals)
            why = changed_since(balance_.originals + "/" + b.rel, b.original_identity);
        if (why.empty() && !tp_check_save(targets_[i].planned.path.c_str(), given_.keep_backup)) why = library_reason();
        if (why.empty()) continue;
        cannot("write", targets_[i].planned.shown, why);
        all = false;
    }
    if (!all || !output::flush()) return false;
    // Lives until the function returns, and so spans all the writes below.
    const workers::HeldSignals held;
    if (!save_journal::remove_copies(stale_)) return false;
    std::string reason;
    std::vector<std::string> linked;
    for (size_t i : writing) {
        const Balanced &b = files_[i];
        // Just the files entering the ledger for the first time need their original kept now. For
        // one already recorded, the file may hold scaled values, and keeping it would overwrite
        // the true original.
        if (b.state != Balanced::State::original || ledger_.find(b.rel)) continue;
        if (!keep_original(balance_.game, balance_.originals, b.rel, reason)) {
            cannot("write", balance_.originals + "/" + b.rel, reason);
            return false;
        }
        linked.push_back(b.rel);
    }
    // Comes before the ledger is written, since that ledger will count on these originals.
    flush_folders(balance_.originals, linked);
    for (size_t i : adopted) {
        const Balanced &b = files_[i];
        const std::string kept = balance_.originals + "/" + b.rel;
        // The edited file becomes the original that later runs scale from, replacing the one kept
        // before.
        if (tp_save_bytes(b.original_bytes.data(), b.original_bytes.size(), kept.c_str()) != 1) {
            cannot("write", kept, library_reason());
            return false;
        }
    }
    // From here the ledger on disk names both what a file holds and what it is to become. Writing
    // the files first would make a stopped save look like edits by hand.
    if (!write_ledger(balance_.originals, ledger_after(false), reason)) {
        cannot("write", ledger_path(balance_.originals), reason);
        return false;
    }
    // Each file in one step, several at once: the ledger accepts each
    // file before and after, whatever the order.
    std::vector<std::string> why(writing.size());
    // Each task stores its failure in its own slot of why, so the workers need no lock.
    auto task = [&](size_t n) {
        if (!put(targets_[writing[n]].planned.path, files_[writing[n]].new_bytes)) why[n] = library_reason();
    };
    workers::run_all(writing.size(), workers::thread_count(), task);
    bool placed = true;
    for (size_t n = 0; n < writing.size() && placed; ++n) placed = why[n].empty();
    // Returns without the final ledger, so the entries keep their coming contents and the next run
    // can finish the save.
    if (!placed) {
        output::print("Error writing file\n");
        for (size_t n = 0; n < writing.size(); ++n)
            if (!why[n].empty()) tell_why(targets_[writing[n]].planned.shown, why[n]);
        for (size_t n = 0; n < writing.size(); ++n)
            output::print("%s: %s\n", targets_[writing[n]].planned.shown.c_str(), why[n].empty() ? "saved" : "not saved");
        return false;
    }
    for (const auto &[path, restore] : restores_) {
        (void)restore;
        std::string bytes;
        const LedgerEntry *entry = ledger_.find(path);
        // The entry exists, because the paths in restores_ were taken from ledger_ by unreached.
        // The kept original must still match its record before it replaces the game's file.
        if (!read_whole(balance_.originals + "/" + path, bytes, reason) || sized_of(bytes) != entry->original ||
            !put(balance_.game + path, bytes)) {
            cannot("write", balance_.game + path, reason.empty() ? library_reason() : reason);
            return false;
        }
    }
    const Ledger settled = ledger_after(true);
    if (!write_ledger(balance_.originals, settled, reason)) {
        cannot("write", ledger_path(balance_.originals), reason);
        return false;
    }
    for (const LedgerEntry &entry : ledger_.entries)
        if (!settled.find(entry.path)) drop_original(balance_.originals, entry.path);
    files::seam::step("saved");
    output::print("Saved.\n\n");
    return true;
}

// Writes the bytes directly when no backup is wanted. The route with a backup starts from a loaded
// file, so the bytes are loaded first, with their line ends kept so that the file matches what the
// ledger records.
bool BalanceRun::put(const std::string &path, const std::string &bytes) const {
    if (!given_.keep_backup) return tp_save_bytes(bytes.data(), bytes.size(), path.c_str()) == 1;
    const LoadedFile file(tp_load_bytes_options(bytes.data(), bytes.size(), 1, TP_KEEP_LINE_ENDS));
    if (!file) return false;
    return tp_save_finish(tp_save_begin(file.get(), path.c_str(), 1)) == 1;
}

// Builds the ledger from the one read and the state of each file. For a new file going from A to
// B, the ledger before the writes has original A, written A, becoming B; the one after has
// original A, written B and nothing coming.
Ledger BalanceRun::ledger_after(bool saved) const {
    Ledger after;
    std::map<std::string, const Balanced *> reached;
    for (const Balanced &b : files_)
        if (!b.rel.empty()) reached[b.rel] = &b;
    for (const LedgerEntry &entry : ledger_.entries) {
        auto r = reached.find(entry.path);
        if (r == reached.end()) {
            // A dropped entry is left out of both ledgers, but one being restored leaves only
            // after the save. Until then it stays, with its original as the coming contents.
            if (drops_.count(entry.path) || (saved && restores_.count(entry.path))) continue;
            after.entries.push_back(entry);
            if (restores_.count(entry.path)) {
                after.entries.back().becoming_set = true;
                after.entries.back().becoming = entry.original;
            }
            continue;
        }
        const Balanced &b = *r->second;
        // Files that were edited, unreadable, shared or failed keep their entry untouched, so a
        // later run can still judge them by it.
        if (b.state != Balanced::State::original && b.state != Balanced::State::balanced) {
            after.entries.push_back(entry);
            continue;
        }
        LedgerEntry e = entry;
        if (b.adopted) e.original = sized_of(b.original_bytes);
        // Back to its original: no longer the balance's once saved; until
        // then the original is what the file is to become.
        if (b.new_sized == e.original && (saved || !b.writes)) continue;
        // A file that needs no write already holds its result, as after a save stopped between the
        // files and the last ledger, so the coming contents are cleared even before saving.
        if (saved || !b.writes) {
            e.written = b.new_sized;
            e.becoming_set = false;
        } else {
            // An adopted file still holds the edited contents at this point; recording them keeps
            // it from being taken for an unknown edit if the save stops.
            if (b.adopted) e.written = b.now_sized;
            e.becoming_set = true;
            e.becoming = b.new_sized;
        }
        if (b.writes || e.factors != b.factors || entry.becoming_set || b.adopted) {
            e.factors = b.factors;
            // Factors that change no byte are recorded without moving the date.
            if (b.writes || b.adopted) e.date = date_;
        }
        after.entries.push_back(e);
    }
    for (const Balanced &b : files_) {
        // A file that scaling leaves as it is gets no entry, and so no kept original.
        if (b.state != Balanced::State::original || ledger_.find(b.rel) || !b.writes) continue;
        LedgerEntry e;
        e.path = b.rel;
        e.original = b.now_sized;
        e.written = saved ? b.new_sized : b.now_sized;
        e.becoming_set = !saved;
        e.becoming = b.new_sized;
        e.factors = b.factors;
        e.date = date_;
        after.entries.push_back(e);
    }
    return after;
}

// Decides what becomes of recorded files that the roster no longer leads to. It changes no file
// itself: the verdicts in drops_ and restores_ are carried out by ledger_after and save, so a dry
// run can report them too.
void BalanceRun::unreached() {
    std::map<std::string, bool> reached;
    for (const Balanced &b : files_)
        if (!b.rel.empty()) reached[b.rel] = true;
    for (const LedgerEntry &entry : ledger_.entries) {
        if (reached.count(entry.path)) continue;
        const std::string path = balance_.game + entry.path;
        std::string bytes, reason;
        std::error_code e;
        // Looks at the link itself, so a link whose target is gone doesn't count as missing.
        if (!fs::exists(fs::symlink_status(fs::u8path(path), e))) {
            output::print("%s: missing, dropped from the ledger\n", path.c_str());
            drops_[entry.path] = true;
            continue;
        }
        // The entry stays as it is when the file can't be read, since its contents can't be
        // judged.
        if (!read_whole(path, bytes, reason)) continue;
        const Sized now = sized_of(bytes);
        // Already its original: there is nothing to write, and dropping the entry is enough.
        if (now == entry.original) {
            drops_[entry.path] = true;
        } else if (entry.holds_known(now)) {
            output::print("%s: no longer in the balance, its original back\n", path.c_str());
            restores_[entry.path] = true;
        } else {
            // Contents the ledger doesn't know may be someone's edit, so the file and its entry
            // both stay and the run returns 1.
            output::print("%s: changed since the balance was applied, left alone\n", path.c_str());
            edited_ = true;
        }
    }
}

bool BalanceRun::adopted_any() const {
    for (const Balanced &b : files_)
        if (b.adopted) return true;
    return false;
}

std::vector<std::pair<std::string, std::string>> BalanceRun::page_groups() const {
    std::vector<std::pair<std::string, std::string>> groups;
    // Groups without a def are left out. The factors are rounded for display here, unlike the
    // exact text of the ledger.
    for (size_t g = 0; g < plan_.groups.size(); ++g)
        if (!plan_.groups[g].def.empty()) groups.emplace_back(plan_.groups[g].def, factors_text(group_factors_[g], false));
    return groups;
}

// Looks at the ledger as read, not as planned: a coming content there means an earlier save ended
// before its last ledger.
bool BalanceRun::cut_off() const {
    for (const LedgerEntry &entry : ledger_.entries)
        if (entry.becoming_set) return true;
    return false;
}

}  // namespace balance_run

// What a balance run (balance_run.h) holds while it applies a balance
// file: what it makes of each file of its roster, and the run, whose steps
// lie by job in balance_run.cpp (the pipeline), balance_scale.cpp (each
// file read, its original found, scaled), balance_adopt.cpp (--adopt),
// balance_choice.cpp (the `auto` factors, -o) and balance_save.cpp (the
// report, the ledger as the run leaves it, the save).
#ifndef HITSCALE_BALANCE_STATE_H
#define HITSCALE_BALANCE_STATE_H

#include "balance.h"
#include "balance_ledgers.h"
#include "ledger.h"
#include "outputs.h"
#include "page.h"
#include "plan.h"
#include "run_options.h"
#include "runners.h"
#include "scaling.h"
#include "source.h"
#include "target.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace balance_run {

// What a balance run makes of one file of its roster.
struct Balanced {
    enum class State { fresh, original, balanced, edited, other_balance, shared, unreadable, failed };
    State state = State::fresh;
    std::string rel;            // below the game's folder
    Identity now;               // the file as read now
    Sized now_sized;
    bool from_originals = false;  // its original is the one kept
    Identity original_identity;   // of the original kept, as read
    std::string original_bytes;   // when from_originals or adopted
    bool adopting = false;
    bool adopted = false;         // original_bytes is its new original
    std::string new_bytes;        // when writes
    Sized new_sized;
    bool writes = false;
    std::string factors;
    std::string note;             // for other_balance, shared, failed: the line's text
};

// The bytes of a loaded file's record into `bytes`. False when they can't
// be taken (out of memory).
bool record_bytes(StateFile &file, std::string &bytes);

class BalanceRun {
public:
    // A run of the balance file options.path as `options` ask; `options`
    // outlives the run.
    explicit BalanceRun(const Options &options);

    // Runs it, and returns its status, as run_balance (balance_run.h) tells.
    int go();

private:
    // --- balance_run.cpp: the pipeline.

    // The balance applied: its roster planned, every group read and scaled
    // from its originals (the `auto` factors chosen between), the report and
    // the save. Returns go's status.
    int apply();

    // Runs `step` for each group, several at once; a group whose step runs
    // out of memory has its files failed.
    template <typename Step>
    void in_groups(Step step);

    // The roster entry of group `g`'s character; SIZE_MAX when none.
    size_t entry_of_group(size_t g) const;

    // --- balance_scale.cpp: each file read, its original found, scaled.

    // Marks `shared` each file that a later character names too, when the
    // two characters' factors differ, with its note.
    void mark_shared();

    // True when `path` is the file of --adopt.
    bool is_adopt(const std::string &path) const;

    // Reads file `i` and finds its original: the file itself, or the one
    // kept. Sets its state (and note): original, balanced (its original
    // loaded, or its edited self when it is to be adopted), edited,
    // other_balance, unreadable or failed; a shared file is left as it is.
    // Throws std::bad_alloc when the original can't be loaded.
    void prepare(size_t i);

    // Every file of group `g`'s character: read, its original found, the
    // character's state graph and classes built (and its constants, when the
    // page or `auto` reads them); then scaled by the character's factors,
    // or, when choosing, surveyed for them.
    void group(size_t g);

    // Scales every file of group `g` by the group's factors.
    void scale_group(size_t g);

    // Scales file `i` (original or balanced) from its original by
    // `factors`: its report lines and counts, its new bytes when they
    // differ from the file's, `writes` when so; adopts it first with
    // --adopt. A file that can't be adopted or scaled is failed. Releases
    // the file.
    void scale(size_t i, const StateGraph &graph, const ClassFactors &factors);

    // --- balance_adopt.cpp: --adopt FILE.

    // Puts back, in the edited file of `i`, each value whose text is what
    // the balance wrote there (by the ledger's factors) to its original
    // text, a line for each in its report; the result is its new original,
    // loaded in place of the file. False when the ledger's factors can't be
    // read or the file can't be rewritten.
    bool adopt(size_t i, const StateGraph &graph, const ClassFactors &now);

    // --- balance_choice.cpp: the factors `auto` leaves to the run, and -o.

    // Counts the hits of group `g`'s originals in its survey page, as the
    // page counts them; each file read again as it was. Throws
    // std::bad_alloc when a file can't be scaled or read again.
    void survey(size_t g);

    // The factors `auto` leaves to the run, chosen from every character's
    // survey, set in the groups' factors; the lines that tell them printed
    // (not with -q) before the report.
    void choose_factors();

    // -o FILE: the balance with every factor as a number, `auto` ones as
    // chosen, written by the safe save before the prompt (with -n too), never
    // over a file the run reads. True without -o; false, with the message
    // printed, when it can't be written.
    bool write_chosen() const;

    // --- balance_save.cpp: the report, the ledger as the run leaves it, the save.

    // Prints the report and the summary, writes -t, -p and -o, then saves
    // as asked (-n, -y). Returns go's status.
    int report_and_save();

    // The save: every file checked as read, the originals kept, the ledger
    // with what each file is to become, the files, the ledger as saved.
    // False, with the message printed, when anything fails.
    bool save();

    // Puts `bytes` in place of the file at `path` in one step (a backup
    // first with -b). False when it can't.
    bool put(const std::string &path, const std::string &bytes) const;

    // The ledger as this run would leave it: `saved` once the files are
    // saved, else with what each file to write is to become.
    Ledger ledger_after(bool saved) const;

    // The entries of the ledger that no file of the run reaches (the
    // character left the roster, or no longer names the file): each dropped
    // (missing, or its original), its original to come back, or, edited,
    // left alone; a line told for each but an original.
    void unreached();

    // True when a file was adopted.
    bool adopted_any() const;

    // What the page tells of the run's groups: each character's factors.
    std::vector<std::pair<std::string, std::string>> page_groups() const;

    // True when the ledger tells of a save under way: a run cut off.
    bool cut_off() const;

    const Options &given_;
    Options options_;  // with -a -e -l, and -g as the balance says
    Balance balance_;
    std::string chars_name_;
    Ledger ledger_;
    std::string saved_ledger_;  // its text as read
    std::vector<OtherLedger> others_;
    Outputs outputs_;               // -t, -p
    std::vector<GroupFacts> facts_;  // by group: the constants and classes of states
    std::vector<std::string> stale_;  // the stale temporary copies in the folders written to
    Plan plan_;
    std::vector<Target> targets_;
    std::vector<Balanced> files_;  // by target
    std::vector<ClassFactors> group_factors_;
    std::vector<std::unique_ptr<StateGraph>> graphs_;  // by group
    bool choosing_ = false;            // a factor is `auto`: chosen once every group is read
    std::vector<Page> survey_;         // by group, when choosing: its originals' hits
    std::map<std::string, bool> restores_;  // ledger entries not reached whose originals come back
    std::map<std::string, bool> drops_;     // ledger entries not reached, dropped
    bool edited_ = false;
    std::string date_;
};

}  // namespace balance_run

#endif

// The pipeline of a balance run: the balance file and its ledger read,
// then --undo, or the roster planned, its files read and scaled from their
// originals group by group (the `auto` factors chosen once all are read),
// the report and the save. The steps are in the files balance_state.h names.
#include "balance_run.h"

#include "balance_factors.h"
#include "balance_state.h"
#include "balance_undo.h"
#include "messages.h"
#include "output.h"
#include "save_journal.h"
#include "workers.h"

#include <new>

namespace balance_run {

BalanceRun::BalanceRun(const Options &options) : given_(options), options_(options), outputs_(options) {
    options_.scale.all_controllers = 1;
    options_.scale.expressions = 1;
    options_.keep_line_ends = 1;
}

int BalanceRun::go() {
    for (char refused : std::string("gaelr")) {
        if (given_.letters.find(refused) == std::string::npos) continue;
        output::print("Error: a balance file decides -%c itself\n", refused);
        return 1;
    }
    if (given_.undo && !given_.adopt.empty()) {
        output::print("Error: --undo and --adopt go alone\n");
        return 1;
    }
    std::string error, why;
    if (!read_balance(given_.path, balance_rules(), balance_, error, why)) {
        output::put(error);
        if (!why.empty()) tell_why(given_.path, why);
        return 1;
    }
    options_.scale.scale_guard = balance_.guard;
    chars_name_ = balance_.chars.substr(balance_.game.size(), balance_.chars.size() - balance_.game.size() - 1);
    bool exists = false;
    if (!read_ledger(balance_.game, chars_name_, balance_.originals, ledger_, exists, error)) {
        output::print("Error: the ledger is refused: %s\n", error.c_str());
        return 1;
    }
    saved_ledger_ = ledger_text(ledger_);
    others_ = ledgers_of_game(balance_.game, balance_.name, balance_.originals);
    return given_.undo ? undo_balance(given_, balance_, ledger_) : apply();
}

template <typename Step>
void BalanceRun::in_groups(Step step) {
    auto task = [&](size_t g) {
        try {
            step(g);
        } catch (const std::bad_alloc &) {
            for (size_t i : plan_.groups[g].files) {
                files_[i].state = Balanced::State::failed;
                files_[i].note = "out of memory";
            }
        }
    };
    workers::run_all(plan_.groups.size(), workers::thread_count(), task);
}

int BalanceRun::apply() {
    plan_ = make_plan({TargetArgument{balance_.roster, 1.0f}}, outputs_.paths(), given_.scale.show_info != 0);
    if (plan_.ended) {
        output::print("Error: nothing to scale\n");
        return 1;
    }
    for (PlannedFile &file : plan_.files) targets_.emplace_back(std::move(file));
    // A cut-off save of an ordinary run that names a file of the balance comes first.
    std::vector<std::string> reads;
    for (const Target &target : targets_) reads.push_back(target.planned.path);
    if (const int cut_off = save_journal::finish_cut_off(reads, given_); cut_off >= 0) return cut_off;
    outputs_.plan(plan_, targets_);
    facts_.resize(plan_.groups.size());
    files_.resize(targets_.size());
    group_factors_.resize(plan_.groups.size());
    for (size_t g = 0; g < plan_.groups.size(); ++g) group_factors_[g] = factors_of(balance_, entry_of_group(g));
    mark_shared();
    choosing_ = has_auto(balance_);
    graphs_.resize(plan_.groups.size());
    survey_.resize(plan_.groups.size());
    in_groups([this](size_t g) { group(g); });
    if (choosing_) {
        choose_factors();
        // The chosen factors of two characters that share a file may differ.
        mark_shared();
        for (size_t i = 0; i < targets_.size(); ++i)
            if (files_[i].state == Balanced::State::shared) release(targets_[i]);
        in_groups([this](size_t g) {
            if (graphs_[g]) scale_group(g);
        });
    }
    return report_and_save();
}

size_t BalanceRun::entry_of_group(size_t g) const {
    const std::string &def = plan_.groups[g].def;
    for (size_t i = 0; i < balance_.entries.size(); ++i)
        if (balance_.entries[i].shown == def) return i;
    return SIZE_MAX;
}

}  // namespace balance_run

int run_balance(const Options &options) { return balance_run::BalanceRun(options).go(); }

// A balance run's files read, each one's original found, and scaled by its
// character's factors (the steps balance_state.h gives).
#include "balance_state.h"

#include "balance_factors.h"
#include "constants.h"
#include "messages.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace balance_run {

// On false `bytes` may hold the first part of the text, since each piece is appended as it comes,
// so the caller must not use it.
bool record_bytes(StateFile &file, std::string &bytes) {
    bytes.clear();
    // It captures nothing, so it can be passed as a plain function with the string as its context.
    // A failed append becomes a 0 here, so no exception passes through the library that calls it.
    auto take = [](void *context, const char *data, size_t size) {
        try {
            static_cast<std::string *>(context)->append(data, size);
            return 1;
        } catch (...) {
            return 0;
        }
    };
    return tp_write_bytes(file.record(), take, &bytes) == 1;
}

// Must run before prepare, which skips files already marked. A file has one target, in one group,
// but other groups may list its path as well; `owner` leads from the path back to that target.
// When several groups differ from the owner, the note names the last of them.
void BalanceRun::mark_shared() {
    std::map<std::string, size_t> owner;
    for (size_t i = 0; i < targets_.size(); ++i) owner[targets_[i].planned.path] = i;
    for (size_t g = 0; g < plan_.groups.size(); ++g) {
        for (const std::string &path : plan_.groups[g].paths) {
            auto o = owner.find(path);
            if (o == owner.end() || targets_[o->second].planned.group == g) continue;
            const size_t og = targets_[o->second].planned.group;
            // Factors that read the same as text count as equal. The file then stays a normal
            // target of its own group and is scaled there once.
            if (factors_text(group_factors_[og]) == factors_text(group_factors_[g])) continue;
            const std::string &first = targets_[o->second].planned.character;
            const std::string &second = plan_.groups[g].def;
            files_[o->second].state = Balanced::State::shared;
            files_[o->second].note = "shared by " + first + " and " + second + ", whose factors differ, left alone";
        }
    }
}

bool BalanceRun::is_adopt(const std::string &path) const {
    if (given_.adopt.empty()) return false;
    std::error_code e;
    // Compares the files themselves and not their spelling, so a relative path or a link to the
    // same file matches too. A path that can't be looked up gives false.
    return fs::equivalent(fs::u8path(path), fs::u8path(given_.adopt), e);
}

void BalanceRun::prepare(size_t i) {
    Target &target = targets_[i];
    Balanced &b = files_[i];
    if (b.state == Balanced::State::shared) return;
    const std::string &path = target.planned.path;
    // The second compare starts at the end of the game's folder, and is reached only when the path
    // begins with all of it, so its start is never out of range. The "/" keeps a folder such as
    // chars2 from passing for chars. With the game at "g/", "g/chars/a/a.cns" gets the rel
    // "chars/a/a.cns".
    if (path.compare(0, balance_.game.size(), balance_.game) != 0 ||
        path.compare(balance_.game.size(), chars_name_.size() + 1, chars_name_ + "/") != 0) {
        b.state = Balanced::State::failed;
        b.note = "not in the game's chars folder, left alone";
        return;
    }
    b.rel = path.substr(balance_.game.size());
#if defined(_WIN32)
    // A .def may name its files with '\' between folders; the ledger's
    // paths have '/', which its reading holds them to.
    std::replace(b.rel.begin(), b.rel.end(), '\\', '/');
#endif
    // Asked before the file is loaded: a file another balance has written holds scaled values, and
    // scaling it here would put one balance's factors on top of the other's.
    for (const OtherLedger &other : others_) {
        if (!other.ledger.find(b.rel)) continue;
        b.state = Balanced::State::other_balance;
        b.note = "balanced by " + other.balance + ", left alone (change its factors there)";
        return;
    }
    if (!load_target(target, options_)) {
        b.state = Balanced::State::unreadable;
        return;
    }
    b.now = target.identity;
    b.now_sized = Sized{b.now.digest, b.now.size};
    const LedgerEntry *entry = ledger_.find(b.rel);
    // With no entry, or with bytes equal to the recorded original, the file on disk is itself what
    // scaling starts from. It stays loaded for scale.
    if (!entry || b.now_sized == entry->original) {
        b.state = Balanced::State::original;
        return;
    }
    const bool known = entry->holds_known(b.now_sized);
    if (!known && !is_adopt(path)) {
        b.state = Balanced::State::edited;
        release(target);
        return;
    }
    const std::string original = balance_.originals + "/" + b.rel;
    std::unique_ptr<StateFile> kept = state_file_for(path);
    LoadOptions load;
    load.tab_is_space = true;
    load.keep_line_ends = true;
    std::string reason;
    Identity id;
    // The kept copy is read twice, once as a source for its identity and once as bytes, and both
    // must match the ledger. A copy that was changed, even between the two reads, is refused.
    const LoadedFile raw(load_source(original, 0, id, reason));
    if (!raw || Sized{id.digest, id.size} != entry->original || !read_whole(original, b.original_bytes, reason) ||
        sized_of(b.original_bytes) != entry->original) {
        b.state = Balanced::State::failed;
        b.note = "its original in " + balance_.originals + " is not the one the ledger records, left alone";
        release(target);
        return;
    }
    b.original_identity = id;
    b.from_originals = true;
    if (!known) {
        b.adopting = true;
        b.state = Balanced::State::balanced;
        return;  // the edited file stays loaded
    }
    // The original takes the place of the scaled text, so factors never pile up over runs. A value
    // of 100 written as 50 by a factor of 0.5 becomes 80 under a new factor of 0.8, not 40.
    if (!target.file->load_bytes(b.original_bytes, load)) throw std::bad_alloc();
    b.state = Balanced::State::balanced;
}

void BalanceRun::group(size_t g) {
    const PlannedGroup &grp = plan_.groups[g];
    // Comes first because the constants and the state graph below are read from what prepare
    // leaves loaded, which for a balanced file is its original.
    for (size_t i : grp.files) prepare(i);
    CharacterConstants &constants = facts_[g].constants;
    if ((outputs_.reads_constants() || choosing_) && !grp.def.empty()) {
        // The page's constants (and the attack `auto` weighs hits by), from the original of
        // the file the .def names under cns.
        read_name(grp.def, constants);
        for (size_t i : grp.files)
            if (targets_[i].planned.path == grp.cns_path && targets_[i].file->loaded())
                if (TpFile *text = targets_[i].file->text()) read_data(text, constants);
        for (size_t i : grp.files) targets_[i].attack = constants.attack;
    }
    StateSteps steps;
    StateClasses &classes = facts_[g].classes;
    // Owns the files loaded only for the graph. `file` points into it, so it has to live until the
    // steps are read.
    std::vector<std::unique_ptr<StateFile>> others;
    // Goes through every path the character names, not just this group's targets, because states
    // in a file that is left alone can still be part of the graph. A loaded target is used as it
    // stands in memory; another file is read from disk, and skipped when it can't be read or has a
    // fault.
    for (const std::string &path : grp.paths) {
        StateFile *file = nullptr;
        for (size_t i : grp.files)
            if (targets_[i].planned.path == path && targets_[i].file->loaded()) file = targets_[i].file.get();
        if (!file) {
            others.push_back(state_file_for(path));
            Identity id;
            std::string reason;
            LoadOptions load;
            load.tab_is_space = true;
            load.keep_line_ends = true;
            if (!others.back()->load(path, load, id, reason)) continue;
            file = others.back().get();
        }
        if (!file->fault().empty()) continue;
        read_steps(*file, steps, classes);
    }
    graphs_[g] = std::make_unique<StateGraph>(steps);
    // These pointers lead into facts_, so that vector must not grow or shrink while targets use
    // them.
    for (size_t i : grp.files) targets_[i].classes = &classes;
    // With `auto` the factors depend on the surveys of all groups, so scaling has to wait until
    // they are chosen.
    if (!choosing_) {
        scale_group(g);
        return;
    }
    survey(g);
}

void BalanceRun::scale_group(size_t g) {
    for (size_t i : plan_.groups[g].files) scale(i, *graphs_[g], group_factors_[g]);
}

void BalanceRun::scale(size_t i, const StateGraph &graph, const ClassFactors &factors) {
    Target &target = targets_[i];
    Balanced &b = files_[i];
    // Files in other states were settled by mark_shared or prepare and keep their state and note.
    if (b.state != Balanced::State::original && b.state != Balanced::State::balanced) return;
    b.factors = factors_text(factors);
    // Comes before the report and the scaling because adopt replaces the loaded edited text with
    // the new original, which is then scaled like any other.
    if (b.adopting && !adopt(i, graph, factors)) {
        b.state = Balanced::State::failed;
        b.note = "can't be adopted, left alone";
        release(target);
        return;
    }
    Report report(options_.scale.show_info, &target.lines);
    outputs_.start_parts(target, report);
    const std::string fault = target.file->fault();
    if (!fault.empty()) {
        release(target);
        report.file_note(target.planned.shown, fault + ", left alone");
        b.state = Balanced::State::failed;
        // The reason has just gone out as a line of the file's report, so the note is left empty.
        b.note.clear();
        return;
    }
    if (!scale_target(target, &graph, options_, report, &factors)) {
        b.state = Balanced::State::failed;
        b.note = "can't be scaled (out of memory), left alone";
        release(target);
        return;
    }
    target.counts.add_counts(report);
    target.has_states = target.file->has_states();
    if (target.file->modified()) {
        if (!record_bytes(*target.file, b.new_bytes)) throw std::bad_alloc();
        b.new_sized = sized_of(b.new_bytes);
    } else if (b.from_originals) {
        // Scaling changed nothing, so the result is the original itself. The disk may still hold
        // older scaled values, for example when the factors went back to 1, and then the original
        // has to be written.
        b.new_bytes = b.original_bytes;
        b.new_sized = sized_of(b.new_bytes);
    } else {
        b.new_sized = b.now_sized;
    }
    // Compares the result with the file on disk, not with the original, so a second run with the
    // same factors writes nothing.
    b.writes = b.new_sized != b.now_sized;
    // Swapping with an empty string gives the memory back at once, while clear() may keep it until
    // the run ends.
    if (!b.writes) std::string().swap(b.new_bytes);
    release(target);
}

}  // namespace balance_run

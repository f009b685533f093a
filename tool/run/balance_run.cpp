#include "balance_run.h"

#include "atomic_save.h"
#include "auto_factors.h"
#include "balance.h"
#include "chosen_balance.h"
#include "constants.h"
#include "controllers.h"
#include "ledger.h"
#include "messages.h"
#include "move_class.h"
#include "numbers.h"
#include "output.h"
#include "outputs.h"
#include "save_files.h"
#include "save_journal.h"
#include "workers.h"

#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The class names a balance file may give, and the classes each stands for.
const std::vector<std::string> kClassNames = {"hyper", "throw", "projectile", "special",
                                              "normal", "light", "medium", "hard"};
std::vector<MoveClass> classes_named(size_t name) {
    switch (name) {
    case 0: return {MoveClass::hyper};
    case 1: return {MoveClass::thrown};
    case 2: return {MoveClass::projectile};
    case 3: return {MoveClass::special};
    case 4: return {MoveClass::light, MoveClass::medium, MoveClass::hard};
    case 5: return {MoveClass::light};
    case 6: return {MoveClass::medium};
    default: return {MoveClass::hard};
    }
}

bool is_exact_figure(const char *text) {
    auto_factors::Exact value;
    return auto_factors::read_exact(text, &value);
}

// Sets the classes of `factors` from `named`: "normal" first, so that a
// light, medium or hard given beside it wins, in either order.
void apply_classes(const std::vector<NamedFactor> &named, ClassFactors &factors) {
    for (int pass = 0; pass < 2; ++pass)
        for (const NamedFactor &n : named)
            if ((n.name == 4) == (pass == 0))
                for (MoveClass c : classes_named(n.name)) factors.of[static_cast<int>(c)] = n.factor;
}

// The factors of the character at roster entry `entry`: CHARACTER.CLASS,
// else CHARACTER, else the roster-wide CLASS, else the balance's factor.
ClassFactors factors_of(const Balance &balance, size_t entry) {
    ClassFactors f;
    for (float &c : f.of) c = balance.factor;
    f.plain = balance.factor;
    apply_classes(balance.classes, f);
    for (const BalanceCharacter &c : balance.characters) {
        if (c.entry != entry) continue;
        if (c.has_factor) {
            for (float &of : f.of) of = c.factor;
            f.plain = c.factor;
        }
        apply_classes(c.classes, f);
    }
    return f;
}

// Which factors of the character at roster entry `entry` are `auto`: 0
// where they are, 1 elsewhere (the same precedence as factors_of).
ClassFactors automatic_of(const Balance &balance, size_t entry) {
    Balance flags = balance;
    flags.factor = balance.factor_auto ? 0.0f : 1.0f;
    for (NamedFactor &n : flags.classes) n.factor = n.automatic ? 0.0f : 1.0f;
    for (BalanceCharacter &c : flags.characters) {
        c.factor = c.factor_auto ? 0.0f : 1.0f;
        for (NamedFactor &n : c.classes) n.factor = n.automatic ? 0.0f : 1.0f;
    }
    return factors_of(flags, entry);
}

// True when a factor of the balance is `auto`.
bool has_auto(const Balance &balance) {
    if (balance.factor_auto) return true;
    for (const NamedFactor &n : balance.classes)
        if (n.automatic) return true;
    for (const BalanceCharacter &c : balance.characters) {
        if (c.factor_auto) return true;
        for (const NamedFactor &n : c.classes)
            if (n.automatic) return true;
    }
    return false;
}

// A factor's text that reads back as the same float.
std::string exact_text(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    return text;
}

// The factors as the ledger writes them (`exact`) or the page shows them
// (numbers.h number_text): the character's, then each class whose factor
// differs from it ("0.8 hyper=0.5").
std::string factors_text(const ClassFactors &f, bool exact = true) {
    const auto text_of = [exact](float v) { return exact ? exact_text(v) : number_text(v); };
    std::string text = text_of(f.plain);
    for (int c = 0; c < kMoveClasses; ++c)
        if (f.of[c] != f.plain && static_cast<MoveClass>(c) != MoveClass::other)
            text += std::string(" ") + move_class_name(static_cast<MoveClass>(c)) + "=" + text_of(f.of[c]);
    return text;
}

bool read_factors_text(const std::string &text, ClassFactors &f) {
    size_t at = 0;
    bool first = true;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string part = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = part.find('=');
        float value = 0;
        if (!read_factor((eq == std::string::npos ? part : part.substr(eq + 1)).c_str(), value)) return false;
        if (first) {
            for (float &c : f.of) c = value;
            f.plain = value;
            first = false;
            continue;
        }
        bool known = false;
        for (int c = 0; c < kMoveClasses; ++c) {
            if (part.substr(0, eq) != move_class_name(static_cast<MoveClass>(c))) continue;
            f.of[c] = value;
            known = true;
        }
        if (!known) return false;
    }
    return !first;
}

// The bytes of a loaded file's record.
bool record_bytes(StateFile &file, std::string &bytes) {
    bytes.clear();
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

// The values a scaling wrote, by controller and key, for --adopt: what
// the balance wrote there and the original text.
class Written final : public Sink {
public:
    struct Value {
        std::string written, original;
    };
    void value(const ValueRecord &record) override {
        if (record.result != ValueRecord::Result::scaled) return;
        std::string written(record.text_after);
        if (record.form == ValueRecord::Form::number) written = std::to_string(record.after.hit);
        if (record.form == ValueRecord::Form::pair) {
            written = std::to_string(record.after.hit);
            if (record.after.guard_part) written += ", " + std::to_string(record.after.guard);
        }
        values[key_of(record.value.header, record.value.type, record.value.key, seen)] = Value{written, record.value.text};
    }
    // A value by its section's header, its controller's type, its key and
    // how many of these came before it (`seen` counts them): lines added or
    // taken away elsewhere do not move it.
    static std::string key_of(const char *header, const char *type, const char *key,
                              std::map<std::string, int> &seen) {
        std::string k = std::string(header) + '\n' + type + '\n' + key;
        return k + '\n' + std::to_string(seen[k]++);
    }
    std::map<std::string, Value> values;
    std::map<std::string, int> seen;
};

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

// The ledgers of the balance files of a game other than `own` (a balance
// file's name below the game's folder, or empty).
struct OtherLedger {
    std::string balance;  // its name below the game's folder
    Ledger ledger;
};
// A balance file that keeps its originals in `own_originals` too (as the
// file of -o does) shares the ledger: it is no other balance.
std::vector<OtherLedger> ledgers_of_game(const std::string &game, const std::string &own,
                                         const std::string &own_originals = std::string()) {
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
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            const std::string shown = sub + name;
            if (shown == own) continue;
            Balance balance;
            std::string error, why;
            BalanceRules rules{read_factor, kClassNames, is_exact_figure};
            if (!read_balance(game + shown, rules, balance, error, why)) continue;
            if (!own_originals.empty() && fs::equivalent(fs::u8path(balance.originals), fs::u8path(own_originals), e))
                continue;
            OtherLedger other{shown, Ledger()};
            bool exists = false;
            const std::string chars_name = balance.chars.substr(balance.game.size(), balance.chars.size() - balance.game.size() - 1);
            if (read_ledger(balance.game, chars_name, balance.originals, other.ledger, exists, error) && exists)
                found.push_back(std::move(other));
        }
    }
    return found;
}

class BalanceRun {
public:
    explicit BalanceRun(const Options &options) : given_(options), options_(options), outputs_(options) {
        options_.scale.all_controllers = 1;
        options_.scale.expressions = 1;
        options_.keep_line_ends = 1;
    }

    int go() {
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
        const BalanceRules rules{read_factor, kClassNames, is_exact_figure};
        if (!read_balance(given_.path, rules, balance_, error, why)) {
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
        return given_.undo ? undo() : apply();
    }

private:
    // --undo: every original back whose file holds what the balance wrote.
    int undo() {
        int status = 0;
        std::vector<size_t> restore;
        Ledger kept;
        for (size_t i = 0; i < ledger_.entries.size(); ++i) {
            const LedgerEntry &entry = ledger_.entries[i];
            const std::string path = balance_.game + entry.path;
            std::string bytes, reason;
            std::error_code e;
            if (!fs::exists(fs::symlink_status(fs::u8path(path), e))) {
                output::print("%s: missing, dropped from the ledger\n", path.c_str());
                continue;
            }
            if (!read_whole(path, bytes, reason)) {
                cannot("read", path, reason);
                return 1;
            }
            const Sized now = sized_of(bytes);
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
        if (given_.dry_run) {
            output::print("Dry run: nothing saved.\n\n");
            return status;
        }
        if (restore.empty() && kept.entries.size() == ledger_.entries.size() && !exists_folder()) {
            output::print("Nothing to save.\n\n");
            return status;
        }
        if (!restore.empty()) {
            const int answer = save_journal::ask("Save (y/n)? ", given_.yes_to_all);
            if (answer == -2) return 1;
            if (answer != 'y' && answer != 'Y') {
                output::print("Aborted.\n\n");
                return status;
            }
        }
        const workers::HeldSignals held;
        for (size_t i : restore) {
            const LedgerEntry &entry = ledger_.entries[i];
            std::string bytes, reason;
            const std::string original = balance_.originals + "/" + entry.path;
            if (!read_whole(original, bytes, reason) || sized_of(bytes) != entry.original) {
                cannot("read", original, reason.empty() ? "not the original the ledger records" : reason);
                return 1;
            }
            if (tp_save_bytes(bytes.data(), bytes.size(), (balance_.game + entry.path).c_str()) != 1) {
                cannot("write", balance_.game + entry.path, library_reason());
                return 1;
            }
        }
        std::string reason;
        if (!kept.entries.empty()) {
            if (!write_ledger(balance_.originals, kept, reason)) {
                cannot("write", ledger_path(balance_.originals), reason);
                return 1;
            }
            for (const LedgerEntry &entry : ledger_.entries)
                if (!kept.find(entry.path)) drop_original(balance_.originals, entry.path);
        } else {
            std::error_code e;
            fs::remove_all(fs::u8path(balance_.originals), e);
            if (e) {
                cannot("write", balance_.originals, e.message());
                return 1;
            }
        }
        output::print("Saved.\n\n");
        return status;
    }

    bool exists_folder() const {
        std::error_code e;
        return fs::exists(fs::u8path(balance_.originals), e);
    }

    // A balance applied: plan, read and scale from the originals, report, save.
    int apply() {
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

    // -o FILE: the balance with every factor as a number, `auto` ones as
    // chosen, written by the safe save before the prompt (with -n too), never
    // over a file the run reads. False, with the message printed, when it
    // can't be written.
    bool write_chosen() const {
        const std::string &path = given_.chosen;
        if (path.empty()) return true;
        std::vector<std::string> reads = {given_.path, balance_.roster, ledger_path(balance_.originals)};
        for (const PlannedGroup &group : plan_.groups) reads.push_back(group.def);
        for (const Target &target : targets_) reads.push_back(target.planned.path);
        std::error_code e;
        for (const std::string &read : reads) {
            if (!fs::equivalent(fs::u8path(path), fs::u8path(read), e)) continue;
            print_output_over("balance file of -o", read);
            return false;
        }
        const fs::path folder = fs::absolute(fs::u8path(path), e).parent_path().lexically_normal();
        auto relative = [&](const std::string &to) {
            const fs::path target = fs::absolute(fs::u8path(to), e).lexically_normal();
            const std::optional<std::string> r = relative_path(folder.u8string(), target.u8string());
            return r ? *r : target.u8string();
        };
        ChosenBalance out;
        out.source = given_.path;
        out.roster = relative(balance_.roster);
        out.originals = relative(balance_.originals);
        if (balance_.guard) out.balance.push_back({"guard", "1"});
        if (!balance_.factor_auto && balance_.factor != 1.0f) out.balance.push_back({"factor", number_text(balance_.factor)});
        for (const NamedFactor &n : balance_.classes)
            if (!n.automatic) out.balance.push_back({kClassNames[n.name], number_text(n.factor)});
        // A character with an `auto` factor gets every factor it has; the others keep their lines.
        std::vector<char> chosen(balance_.entries.size(), 0);
        for (size_t g = 0; g < plan_.groups.size(); ++g) {
            const size_t entry = entry_of_group(g);
            if (entry == SIZE_MAX || chosen[entry]) continue;
            const ClassFactors flags = automatic_of(balance_, entry);
            bool any = flags.plain == 0;
            for (float f : flags.of) any = any || f == 0;
            if (!any) continue;
            chosen[entry] = 1;
            const std::string key = balance_.entries[entry].under_chars;
            const ClassFactors &f = group_factors_[g];
            out.factors.push_back({key, number_text(f.plain)});
            for (size_t n = 0; n < kClassNames.size(); ++n) {
                const std::vector<MoveClass> of = classes_named(n);
                if (of.size() != 1) continue;  // normal: its three classes each have a line
                out.factors.push_back({key + "." + kClassNames[n], number_text(f.of[static_cast<int>(of[0])])});
            }
        }
        for (const BalanceCharacter &c : balance_.characters) {
            if (chosen[c.entry]) continue;
            const std::string key = balance_.entries[c.entry].under_chars;
            if (c.has_factor) out.factors.push_back({key, number_text(c.factor)});
            for (const NamedFactor &n : c.classes) out.factors.push_back({key + "." + kClassNames[n.name], number_text(n.factor)});
        }
        const std::optional<std::string> text = chosen_balance_text(out, "\n");
        if (!text) {
            cannot("write", path, "a name of the balance can't be written in a balance file");
            return false;
        }
        if (files::save_bytes(text->data(), text->size(), path.c_str())) return true;
        cannot("write", path, library_reason());
        return false;
    }

    // Runs `step` for each group, several at once; a group whose step runs
    // out of memory has its files failed.
    template <typename Step>
    void in_groups(Step step) {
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

    // The roster entry of group `g`'s character.
    size_t entry_of_group(size_t g) const {
        const std::string &def = plan_.groups[g].def;
        for (size_t i = 0; i < balance_.entries.size(); ++i)
            if (balance_.entries[i].shown == def) return i;
        return SIZE_MAX;
    }

    // A file that a later character names too, whose factors differ.
    void mark_shared() {
        std::map<std::string, size_t> owner;
        for (size_t i = 0; i < targets_.size(); ++i) owner[targets_[i].planned.path] = i;
        for (size_t g = 0; g < plan_.groups.size(); ++g) {
            for (const std::string &path : plan_.groups[g].paths) {
                auto o = owner.find(path);
                if (o == owner.end() || targets_[o->second].planned.group == g) continue;
                const size_t og = targets_[o->second].planned.group;
                if (factors_text(group_factors_[og]) == factors_text(group_factors_[g])) continue;
                const std::string &first = targets_[o->second].planned.character;
                const std::string &second = plan_.groups[g].def;
                files_[o->second].state = Balanced::State::shared;
                files_[o->second].note = "shared by " + first + " and " + second + ", whose factors differ, left alone";
            }
        }
    }

    bool is_adopt(const std::string &path) const {
        if (given_.adopt.empty()) return false;
        std::error_code e;
        return fs::equivalent(fs::u8path(path), fs::u8path(given_.adopt), e);
    }

    // Reads file `i` and finds its original: the file itself, or the one kept.
    void prepare(size_t i) {
        Target &target = targets_[i];
        Balanced &b = files_[i];
        if (b.state == Balanced::State::shared) return;
        const std::string &path = target.planned.path;
        if (path.compare(0, balance_.game.size(), balance_.game) != 0 ||
            path.compare(balance_.game.size(), chars_name_.size() + 1, chars_name_ + "/") != 0) {
            b.state = Balanced::State::failed;
            b.note = "not in the game's chars folder, left alone";
            return;
        }
        b.rel = path.substr(balance_.game.size());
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
        if (!target.file->load_bytes(b.original_bytes, load)) throw std::bad_alloc();
        b.state = Balanced::State::balanced;
    }

    // Every file of group `g`'s character: read, its original found,
    // scaled by the character's factors.
    void group(size_t g) {
        const PlannedGroup &grp = plan_.groups[g];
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
        std::vector<std::unique_ptr<StateFile>> others;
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
            file->each_controller([&](Controller &controller, const char *type, const Place &place) {
                // The type's text lasts until the next look-up.
                const std::string type_text = type;
                const StateController read{place.state, type_text.c_str(),
                                           [&](const char *key) { return controller.find(key); }};
                steps.add(read);
                classes.add(read.state, read.type, read.value);
                return true;
            });
        }
        graphs_[g] = std::make_unique<StateGraph>(steps);
        for (size_t i : grp.files) targets_[i].classes = &classes;
        if (!choosing_) {
            scale_group(g);
            return;
        }
        // The factors are chosen first: the hits of its originals, counted as the page counts them.
        Page &page = survey_[g];
        page.character(grp.def);
        for (size_t i : grp.files) {
            Target &target = targets_[i];
            const Balanced &b = files_[i];
            if (b.state != Balanced::State::original && b.state != Balanced::State::balanced) continue;
            if (!target.file->loaded() || !target.file->fault().empty()) continue;
            // At a factor other than 1, so that every rule of what is no hit applies; then the
            // file is read again as it was.
            std::string lines;
            Report quiet(0, &lines);
            quiet.add_sink(&page);
            ClassFactors twice;
            for (float &f : twice.of) f = 2;
            twice.plain = 2;
            if (!scale_target(target, graphs_[g].get(), options_, quiet, &twice)) throw std::bad_alloc();
            LoadOptions load;
            load.tab_is_space = true;
            load.keep_line_ends = true;
            if (b.state == Balanced::State::balanced ? !target.file->load_bytes(b.original_bytes, load)
                                                     : !load_target(target, options_))
                throw std::bad_alloc();
        }
    }

    void scale_group(size_t g) {
        for (size_t i : plan_.groups[g].files) scale(i, *graphs_[g], group_factors_[g]);
    }

    // The factors `auto` leaves to the run, chosen from every character's
    // originals; the lines that tell them printed before the report.
    void choose_factors() {
        std::vector<Page::Part> parts;
        for (const Page &page : survey_)
            for (const Page::Part &part : page.parts()) parts.push_back(part);
        auto_factors::Settings settings;
        for (const auto &[name, text] : balance_.targets)
            if (const auto c = auto_factors::class_named(kClassNames[name])) {
                auto_factors::Exact figure;
                if (auto_factors::read_exact(text, &figure)) settings.target[static_cast<size_t>(*c)] = figure;
            }
        if (!balance_.auto_min.empty()) auto_factors::read_exact(balance_.auto_min, &settings.min);
        if (!balance_.auto_max.empty()) auto_factors::read_exact(balance_.auto_max, &settings.max);
        auto flags_of = [this](const std::string &key) {
            std::array<bool, auto_factors::class_count> flags{};
            for (size_t g = 0; g < plan_.groups.size(); ++g) {
                if (plan_.groups[g].def != key) continue;
                const ClassFactors f = automatic_of(balance_, entry_of_group(g));
                for (int c = 0; c < kMoveClasses; ++c)
                    if (f.of[c] == 0) flags[static_cast<size_t>(auto_factors::class_of(static_cast<MoveClass>(c)))] = true;
                if (f.plain == 0) flags[static_cast<size_t>(auto_factors::Class::other)] = true;
            }
            return flags;
        };
        const auto_factors::RosterChoice roster = auto_factors::choose_for(parts, flags_of, settings);
        for (size_t g = 0; g < plan_.groups.size(); ++g) {
            const auto_factors::Chosen *chosen = roster.of(plan_.groups[g].def);
            if (!chosen) continue;
            const ClassFactors f = automatic_of(balance_, entry_of_group(g));
            ClassFactors &to = group_factors_[g];
            for (int c = 0; c < kMoveClasses; ++c)
                if (f.of[c] == 0)
                    read_factor(chosen->factor_of(auto_factors::class_of(static_cast<MoveClass>(c))).c_str(), to.of[c]);
            if (f.plain == 0) read_factor(chosen->all_hits.factor.c_str(), to.plain);
        }
        if (given_.scale.show_info) output::put(auto_factors::choice_lines(roster));
    }

    // Puts back, in the edited file of `i`, each value whose text is what
    // the balance wrote there, to its original text; the result is its
    // new original.
    bool adopt(size_t i, const StateGraph &graph, const ClassFactors &now) {
        Target &target = targets_[i];
        Balanced &b = files_[i];
        const LedgerEntry *entry = ledger_.find(b.rel);
        ClassFactors then = now;
        if (!entry || !read_factors_text(entry->factors, then)) return false;
        std::unique_ptr<StateFile> original = state_file_for(target.planned.path);
        LoadOptions load;
        load.tab_is_space = true;
        load.keep_line_ends = true;
        if (!original->load_bytes(b.original_bytes, load)) return false;
        Written written;
        Report quiet(0);
        quiet.add_sink(&written);
        ScaleRun run(then.plain, options_.scale, &graph);
        run.classes = target.classes;
        run.class_factors = &then;
        if (!scale_file(*original, run, [](const StateOf &) { return true; }, quiet)) return false;
        int put_back = 0;
        std::map<std::string, int> seen;
        bool ok = target.file->each_controller([&](Controller &controller, const char *type, const Place &place) {
            for (const ScaledKey &row : keys_of(type)) {
                const char *text = controller.find(row.key);
                if (!text) continue;
                auto w = written.values.find(Written::key_of(place.header, type, row.key, seen));
                if (w == written.values.end() || w->second.written != text) continue;
                const std::string was = text;
                if (controller.rewrite_text(row.key, w->second.original.c_str()) != 1) return false;
                char number[16];
                std::snprintf(number, sizeof number, "%4d: ", controller.position());
                target.lines += std::string(number) + place.header + " " + type + ": " + row.key + " (" + was +
                                ") put back to (" + w->second.original + ")\n";
                ++put_back;
            }
            return true;
        });
        if (!ok || !target.file->finish_rewrites()) return false;
        std::string bytes;
        if (target.file->modified()) {
            if (!record_bytes(*target.file, bytes)) return false;
        } else if (!read_whole(target.planned.path, bytes, b.note)) {
            return false;
        }
        b.original_bytes = std::move(bytes);
        b.adopted = true;
        target.lines += target.planned.shown + ": adopted as its original, " + std::to_string(put_back) +
                        " values put back\n";
        return target.file->load_bytes(b.original_bytes, load);
    }

    void scale(size_t i, const StateGraph &graph, const ClassFactors &factors) {
        Target &target = targets_[i];
        Balanced &b = files_[i];
        if (b.state != Balanced::State::original && b.state != Balanced::State::balanced) return;
        b.factors = factors_text(factors);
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
            b.new_bytes = b.original_bytes;
            b.new_sized = sized_of(b.new_bytes);
        } else {
            b.new_sized = b.now_sized;
        }
        b.writes = b.new_sized != b.now_sized;
        if (!b.writes) std::string().swap(b.new_bytes);
        release(target);
    }

    // The ledger as this run would leave it, the files saved.
    Ledger ledger_after(bool saved) const {
        Ledger after;
        std::map<std::string, const Balanced *> reached;
        for (const Balanced &b : files_)
            if (!b.rel.empty()) reached[b.rel] = &b;
        for (const LedgerEntry &entry : ledger_.entries) {
            auto r = reached.find(entry.path);
            if (r == reached.end()) {
                if (drops_.count(entry.path) || (saved && restores_.count(entry.path))) continue;
                after.entries.push_back(entry);
                if (restores_.count(entry.path)) {
                    after.entries.back().becoming_set = true;
                    after.entries.back().becoming = entry.original;
                }
                continue;
            }
            const Balanced &b = *r->second;
            if (b.state != Balanced::State::original && b.state != Balanced::State::balanced) {
                after.entries.push_back(entry);
                continue;
            }
            LedgerEntry e = entry;
            if (b.adopted) e.original = sized_of(b.original_bytes);
            // Back to its original: no longer the balance's once saved; until
            // then the original is what the file is to become.
            if (b.new_sized == e.original && (saved || !b.writes)) continue;
            if (saved || !b.writes) {
                e.written = b.new_sized;
                e.becoming_set = false;
            } else {
                if (b.adopted) e.written = b.now_sized;
                e.becoming_set = true;
                e.becoming = b.new_sized;
            }
            if (b.writes || e.factors != b.factors || entry.becoming_set || b.adopted) {
                e.factors = b.factors;
                if (b.writes || b.adopted) e.date = date_;
            }
            after.entries.push_back(e);
        }
        for (const Balanced &b : files_) {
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

    // The entries of the ledger that no file of the run reaches: the
    // character left the roster, or no longer names the file.
    void unreached() {
        std::map<std::string, bool> reached;
        for (const Balanced &b : files_)
            if (!b.rel.empty()) reached[b.rel] = true;
        for (const LedgerEntry &entry : ledger_.entries) {
            if (reached.count(entry.path)) continue;
            const std::string path = balance_.game + entry.path;
            std::string bytes, reason;
            std::error_code e;
            if (!fs::exists(fs::symlink_status(fs::u8path(path), e))) {
                output::print("%s: missing, dropped from the ledger\n", path.c_str());
                drops_[entry.path] = true;
                continue;
            }
            if (!read_whole(path, bytes, reason)) continue;
            const Sized now = sized_of(bytes);
            if (now == entry.original) {
                drops_[entry.path] = true;
            } else if (entry.holds_known(now)) {
                output::print("%s: no longer in the balance, its original back\n", path.c_str());
                restores_[entry.path] = true;
            } else {
                output::print("%s: changed since the balance was applied, left alone\n", path.c_str());
                edited_ = true;
            }
        }
    }

    bool adopted_any() const {
        for (const Balanced &b : files_)
            if (b.adopted) return true;
        return false;
    }

    // What the page tells of the run's groups: each character's factors.
    std::vector<std::pair<std::string, std::string>> page_groups() const {
        std::vector<std::pair<std::string, std::string>> groups;
        for (size_t g = 0; g < plan_.groups.size(); ++g)
            if (!plan_.groups[g].def.empty()) groups.emplace_back(plan_.groups[g].def, factors_text(group_factors_[g], false));
        return groups;
    }

    // True when the ledger tells of a save under way: a run cut off.
    bool cut_off() const {
        for (const LedgerEntry &entry : ledger_.entries)
            if (entry.becoming_set) return true;
        return false;
    }

    int report_and_save() {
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
                    if (!b.note.empty()) output::print("%s: %s\n", target.planned.shown.c_str(), b.note.c_str());
                    failed = failed || !b.note.empty();
                    break;
                case Balanced::State::other_balance:
                    output::print("%s: %s\n", target.planned.shown.c_str(), b.note.c_str());
                    break;
                default:
                    to_save += b.writes || b.adopted ? 1 : 0;
                    saves[target.planned.group] += b.writes || b.adopted ? 1 : 0;
                }
                break;
            }
            }
        }
        for (const std::string &name : balance_.not_in_roster) output::print("%s: not in the roster, left alone\n", name.c_str());
        if (!given_.adopt.empty() && !adopted_any()) {
            bool of_balance = false;
            for (const Target &target : targets_) of_balance = of_balance || is_adopt(target.planned.path);
            output::print("%s: %s, nothing to adopt\n", given_.adopt.c_str(),
                          of_balance ? "not changed since the balance was applied" : "not a file of the balance");
            failed = true;
        }
        unreached();
        to_save += static_cast<int>(restores_.size());
        if (given_.scale.show_info) total.summary(to_save);
        if (!outputs_.finish(plan_, targets_, facts_)) return 1;
        outputs_.describe(options_, page_groups());
        if (!outputs_.write() || !write_chosen()) return 1;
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
            for (const LedgerEntry &entry : ledger_.entries)
                if (!settled.find(entry.path)) drop_original(balance_.originals, entry.path);
            output::print(cut_off() ? "The cut-off save is finished.\n\n" : "The ledger is brought up to date.\n\n");
            return status;
        }
        const int answer = save_journal::ask("Save (y/n)? ", given_.yes_to_all);
        if (answer == -2) return 1;
        if (answer != 'y' && answer != 'Y') {
            output::print("Aborted.\n\n");
            return status;
        }
        return save() ? status : 1;
    }

    // The save: every file checked as read, the originals kept, the ledger
    // with what each file is to become, the files, the ledger as saved.
    bool save() {
        std::vector<size_t> writing, adopted;
        for (size_t i = 0; i < files_.size(); ++i) {
            if (files_[i].state != Balanced::State::original && files_[i].state != Balanced::State::balanced) continue;
            if (files_[i].writes) writing.push_back(i);
            if (files_[i].adopted) adopted.push_back(i);
        }
        bool all = true;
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
        const workers::HeldSignals held;
        if (!save_journal::remove_copies(stale_)) return false;
        std::string reason;
        std::vector<std::string> linked;
        for (size_t i : writing) {
            const Balanced &b = files_[i];
            if (b.state != Balanced::State::original || ledger_.find(b.rel)) continue;
            if (!keep_original(balance_.game, balance_.originals, b.rel, reason)) {
                cannot("write", balance_.originals + "/" + b.rel, reason);
                return false;
            }
            linked.push_back(b.rel);
        }
        flush_folders(balance_.originals, linked);
        for (size_t i : adopted) {
            const Balanced &b = files_[i];
            const std::string kept = balance_.originals + "/" + b.rel;
            if (tp_save_bytes(b.original_bytes.data(), b.original_bytes.size(), kept.c_str()) != 1) {
                cannot("write", kept, library_reason());
                return false;
            }
        }
        if (!write_ledger(balance_.originals, ledger_after(false), reason)) {
            cannot("write", ledger_path(balance_.originals), reason);
            return false;
        }
        // Each file in one step, several at once: the ledger accepts each
        // file before and after, whatever the order.
        std::vector<std::string> why(writing.size());
        auto task = [&](size_t n) {
            if (!put(targets_[writing[n]].planned.path, files_[writing[n]].new_bytes)) why[n] = library_reason();
        };
        workers::run_all(writing.size(), workers::thread_count(), task);
        bool placed = true;
        for (size_t n = 0; n < writing.size() && placed; ++n) placed = why[n].empty();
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
        output::print("Saved.\n\n");
        return true;
    }

    // Puts `bytes` in place of the file at `path` in one step (a backup first with -b).
    bool put(const std::string &path, const std::string &bytes) const {
        if (!given_.keep_backup) return tp_save_bytes(bytes.data(), bytes.size(), path.c_str()) == 1;
        const LoadedFile file(tp_load_bytes_options(bytes.data(), bytes.size(), 1, TP_KEEP_LINE_ENDS));
        if (!file) return false;
        return tp_save_finish(tp_save_begin(file.get(), path.c_str(), 1)) == 1;
    }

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

}  // namespace

int run_balance(const Options &options) { return BalanceRun(options).go(); }

void leave_balanced_alone(std::vector<Target> &targets) {
    std::map<std::string, std::vector<OtherLedger>> by_game;
    for (Target &target : targets) {
        if (!target.writes) continue;
        std::error_code e;
        fs::path at = fs::absolute(fs::u8path(target.planned.path), e).lexically_normal();
        if (e) continue;
        const fs::path file = at;
        for (at = at.parent_path(); !at.empty() && at != at.parent_path(); at = at.parent_path()) {
            const fs::path chars = at / "chars";
            if (!fs::is_directory(chars, e)) continue;
            const std::string game = at.u8string() + "/";
            auto found = by_game.find(game);
            if (found == by_game.end()) found = by_game.emplace(game, ledgers_of_game(game, std::string())).first;
            const std::string rel = file.lexically_relative(at).generic_u8string();
            for (const OtherLedger &other : found->second) {
                if (!other.ledger.find(rel)) continue;
                output::print("%s: balanced by %s, left alone (change its factors there)\n",
                              target.planned.shown.c_str(), other.balance.c_str());
                target.writes = false;
                break;
            }
            break;
        }
    }
}

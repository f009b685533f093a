// The factors a balance file leaves `auto`: the originals' hits counted,
// the factors chosen from them (rules/auto_factors.h), and -o's balance
// file with every factor as a number.
#include "balance_state.h"

#include "atomic_save.h"
#include "auto_factors.h"
#include "balance_factors.h"
#include "chosen_balance.h"
#include "messages.h"
#include "numbers.h"
#include "output.h"

#include <array>
#include <filesystem>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace balance_run {

// Gathers the hits of group `g` into survey_[g] by a trial scaling whose values are then thrown
// away by reloading each file. survey_ must already hold a page for `g`, and choose_factors()
// reads these pages, so it has to run after the groups are surveyed.
void BalanceRun::survey(size_t g) {
    const PlannedGroup &grp = plan_.groups[g];
    // The factors are chosen first: the hits of its originals, counted as the page counts them.
    Page &page = survey_[g];
    // Names the page by the group's .def before its files are scaled; choose_factors() finds its
    // result again by the same string.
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
        // A balanced file is reloaded from the original bytes kept in files_, an original through
        // load_target(). Without this step the doubled values would stay in the target and be
        // scaled a second time by a later scaling.
        if (b.state == Balanced::State::balanced ? !target.file->load_bytes(b.original_bytes, load)
                                                 : !load_target(target, options_))
            throw std::bad_alloc();
    }
}

// Turns the surveyed hits into numbers and puts them into group_factors_, but only where the
// balance says `auto`; factors given as numbers stay as they are. write_chosen() prints
// group_factors_, so it depends on this having run.
void BalanceRun::choose_factors() {
    std::vector<Page::Part> parts;
    // The parts of all pages go into one list, because the choice is made over the whole roster
    // and not group by group.
    for (const Page &page : survey_)
        for (const Page::Part &part : page.parts()) parts.push_back(part);
    auto_factors::Settings settings;
    for (const auto &[name, text] : balance_.targets)
        if (const auto c = auto_factors::class_named(kClassNames[name])) {
            auto_factors::Exact figure;
            // A text that does not parse leaves the target of that class as Settings set it.
            if (auto_factors::read_exact(text, &figure)) settings.target[static_cast<size_t>(*c)] = figure;
        }
    if (!balance_.auto_min.empty()) auto_factors::read_exact(balance_.auto_min, &settings.min);
    if (!balance_.auto_max.empty()) auto_factors::read_exact(balance_.auto_max, &settings.max);
    // Tells which classes of a .def are to be chosen. automatic_of() marks an `auto` factor with
    // 0, and groups that share the .def have their flags joined: one `auto` among them is enough
    // to set a class.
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
        // The plain factor is flagged under Class::other above, but its value is the one chosen
        // over all hits.
        if (f.plain == 0) read_factor(chosen->all_hits.factor.c_str(), to.plain);
    }
    if (given_.scale.show_info) output::put(auto_factors::choice_lines(roster));
}

// Writes the balance file of -o and returns true when it was saved or none was asked for. False
// comes after a message, and the checks stand before the save, so a refused path is left
// untouched.
bool BalanceRun::write_chosen() const {
    const std::string &path = given_.chosen;
    if (path.empty()) return true;
    std::vector<std::string> reads = {given_.path, balance_.roster, ledger_path(balance_.originals)};
    for (const PlannedGroup &group : plan_.groups) reads.push_back(group.def);
    for (const Target &target : targets_) reads.push_back(target.planned.path);
    std::error_code e;
    for (const std::string &read : reads) {
        // Compares the files themselves rather than the spelling of their paths, so another route
        // to the same file is caught too. An output that does not exist yet matches nothing.
        if (!fs::equivalent(fs::u8path(path), fs::u8path(read), e)) continue;
        print_output_over("balance file of -o", read);
        return false;
    }
    const fs::path folder = fs::absolute(fs::u8path(path), e).parent_path().lexically_normal();
    // Paths are rewritten to start from the new file's folder, which may differ from the folder of
    // the balance file read; where no relative path can be made, the absolute one is written.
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
    // A factor of 1 gets no line, and neither does an `auto` one, since its numbers are written
    // per character below.
    if (!balance_.factor_auto && balance_.factor != 1.0f) out.balance.push_back({"factor", number_text(balance_.factor)});
    for (const NamedFactor &n : balance_.classes)
        if (!n.automatic) out.balance.push_back({kClassNames[n.name], number_text(n.factor)});
    // A character with an `auto` factor gets every factor it has; the others keep their lines.
    std::vector<char> chosen(balance_.entries.size(), 0);
    for (size_t g = 0; g < plan_.groups.size(); ++g) {
        const size_t entry = entry_of_group(g);
        // Groups can share an entry: the first one with an `auto` factor writes its lines and sets
        // the mark, so no key is written twice.
        if (entry == SIZE_MAX || chosen[entry]) continue;
        const ClassFactors flags = automatic_of(balance_, entry);
        bool any = flags.plain == 0;
        for (float f : flags.of) any = any || f == 0;
        if (!any) continue;
        chosen[entry] = 1;
        const std::string key = balance_.entries[entry].under_chars;
        const ClassFactors &f = group_factors_[g];
        // The plain factor goes under the bare key and the others under key.class: with key `a`, a
        // plain factor of 2 gives `a` the text of 2, and each single class follows as `a.` and its
        // name.
        out.factors.push_back({key, number_text(f.plain)});
        for (size_t n = 0; n < kClassNames.size(); ++n) {
            const std::vector<MoveClass> of = classes_named(n);
            if (of.size() != 1) continue;  // normal: its three classes each have a line
            out.factors.push_back({key + "." + kClassNames[n], number_text(f.of[static_cast<int>(of[0])])});
        }
    }
    for (const BalanceCharacter &c : balance_.characters) {
        // These characters already have their full set of lines from the loop above; adding their
        // old ones would repeat keys.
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

}  // namespace balance_run

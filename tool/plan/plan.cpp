#include "plan.h"

#include "character.h"
#include "journal.h"
#include "roster.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr char kNamedBeforeFormat[] = "%s: named before, left alone\n";
constexpr char kSameFileFormat[] = "%s: the same file as %s\n";
constexpr char kNoStateFileFormat[] = "%s: no state file to scale, left alone\n";
constexpr char kNoCharsFolderFormat[] = "%s: no chars folder beside it, left alone\n";

class Planner {
public:
    Planner(const std::vector<std::string> &outputs, bool several, bool show_info)
        : outputs_(outputs), several_(several), show_info_(show_info) {
        plan_.headed = several;
        // What each output file is on disk, told once: empty where it cannot be.
        for (const std::string &output : outputs) {
            output_identities_.emplace_back();
            if (output.empty() || !file_identity(output, output_identities_.back())) output_identities_.back().clear();
        }
    }

    // Adds what `argument` names to the plan. False when the run ends here.
    bool gather(const TargetArgument &argument) {
        const std::string &path = argument.path;
        if (!is_character_path(path)) {
            add_group({path});
            add_state_file(path, path, std::string(), argument.factor, false);
            return true;
        }
        if (output_of(path) >= 0) return output_over(path);
        std::vector<RosterEntry> entries;
        std::string why;
        switch (read_roster(path, entries, why)) {
        case RosterRead::unreadable:
            return unreadable(path, why);
        case RosterRead::no_chars_folder:
            if (!several_) return end(PlanStep{PlanStep::Kind::text, path});
            add_text(kNoCharsFolderFormat, path);
            return true;
        case RosterRead::roster:
            plan_.headed = true;
            for (const RosterEntry &entry : entries) {
                if (entry.where != Where::inside) {
                    add_text(entry.where == Where::outside   ? kRosterOutsideFormat
                             : entry.where == Where::missing ? kRosterMissingFormat
                                                             : kRosterUnknownFormat,
                             entry.shown);
                } else if (!add_character(entry.shown, entry.identity, argument.factor)) {
                    return false;
                }
            }
            return true;
        case RosterRead::not_roster:
            break;
        }
        plan_.character = !plan_.headed;
        std::string identity;
        if (!file_identity(path, identity)) identity = "path:" + path;
        return add_character(path, identity, argument.factor);
    }

    Plan take() { return std::move(plan_); }

private:
    // The output file that `path`, which the run reads, is (as same_file
    // tells: the same file on disk, else the same text); -1 for none.
    // `identity` is the file's (file_identity), when known.
    int output_of(const std::string &path, const std::string *identity = nullptr) const {
        std::string own;
        for (size_t i = 0; i < outputs_.size(); ++i) {
            if (outputs_[i].empty()) continue;
            const std::string &output = output_identities_[i];
            if (!output.empty() && !identity && file_identity(path, own)) identity = &own;
            if ((!output.empty() && identity) ? *identity == output : outputs_[i] == path) return static_cast<int>(i);
        }
        return -1;
    }

    bool end(PlanStep step) {
        plan_.ended = true;
        plan_.end = std::move(step);
        return false;
    }

    // A .def that cannot be read: the end of a run of one target, else a
    // line in its place.
    bool unreadable(const std::string &name, const std::string &reason) {
        PlanStep step{PlanStep::Kind::unreadable, name, 0, reason};
        if (!plan_.headed) return end(std::move(step));
        plan_.steps.push_back(std::move(step));
        return true;
    }

    // A .def that is an output file: the end of the run, at once or in its place.
    bool output_over(const std::string &name) {
        PlanStep step{PlanStep::Kind::output_over, name, static_cast<size_t>(output_of(name))};
        if (!plan_.headed) return end(std::move(step));
        plan_.steps.push_back(std::move(step));
        return true;
    }

    void add_text(const char *format, const std::string &name) {
        std::string line(name.size() + 128, '\0');
        line.resize(static_cast<size_t>(std::snprintf(&line[0], line.size(), format, name.c_str())));
        PlanStep step{PlanStep::Kind::text, std::move(line)};
        step.left_alone = true;
        plan_.steps.push_back(std::move(step));
    }

    void add_group(std::vector<std::string> paths) {
        plan_.groups.emplace_back();
        plan_.groups.back().paths = std::move(paths);
    }

    // The character whose .def is `def` (shown and read so), every state
    // file it names, once in the run.
    bool add_character(const std::string &def, const std::string &identity, float factor) {
        // One character per directory entry of its .def: hard links to one
        // .def (folders made with cp -al) are characters of their own.
        const std::string real = files::real_path_of(def);
        if (!characters_seen_.insert(real.empty() ? identity : "real:" + real).second) {
            add_text(kNamedBeforeFormat, def);
            return true;
        }
        if (output_of(def) >= 0) return output_over(def);
        std::vector<CharacterFile> files;
        std::string why;
        if (!read_character(def, files, &why)) return unreadable(def, why);
        if (plan_.headed && show_info_) plan_.steps.push_back(PlanStep{PlanStep::Kind::text, def + ":\n"});
        add_group({});
        plan_.groups.back().def = def;
        const size_t files_before = plan_.files.size();
        bool any = false;
        for (const CharacterFile &f : files) {
            switch (f.where) {
            case Where::inside:
                any = true;
                plan_.groups.back().paths.push_back(f.path);
                if (f.constants) plan_.groups.back().cns_path = f.path;
                add_state_file(f.shown, f.path, def, factor, true, f.holds_states);
                break;
            case Where::outside:
                add_text(kCharacterOutsideFormat, f.shown);
                break;
            case Where::missing:
                add_text(kCharacterMissingFormat, f.shown);
                break;
            case Where::unknown:
                add_text(kCharacterUnknownFormat, f.shown);
                break;
            }
        }
        if (!any && plan_.headed) add_text(kNoStateFileFormat, def);
        if (any && plan_.files.size() == files_before) {
            plan_.groups.back().shares_files = true;
            plan_.groups.back().shares = named_by_;
        }
        if (any && plan_.headed)
            plan_.steps.push_back(PlanStep{PlanStep::Kind::character_end, std::string(), plan_.groups.size() - 1});
        return true;
    }

    // A state file of the last group, unless one named before.
    void add_state_file(const std::string &shown, const std::string &path, const std::string &character,
                        float factor, bool of_character, bool holds_states = true) {
        std::string identity;
        if (!file_identity(path, identity)) identity = "path:" + path;
        // Names of one directory entry (through links) are one file; hard
        // links are files of their own, each saved by its own rename.
        const std::string real = files::real_path_of(path);
        const auto seen = files_seen_.emplace(real.empty() ? identity : "real:" + real, character);
        if (!seen.second) {
            named_by_ = seen.first->second;
            add_text(kNamedBeforeFormat, shown);
            return;
        }
        Names &names = names_[identity];
        if (names.reached++ > 0) {
            add_text2(kSameFileFormat, shown, names.first);
        } else {
            names.first = shown;
            names.on_disk = files::link_count(path);
            names.step = plan_.steps.size();
        }
        PlannedFile file;
        file.shown = shown;
        file.path = path;
        file.character = character;
        file.group = plan_.groups.size() - 1;
        file.factor = factor;
        file.of_character = of_character;
        file.heading = of_character || plan_.headed;
        file.output = output_of(path, identity.compare(0, 5, "path:") == 0 ? nullptr : &identity);
        file.holds_states = holds_states;
        plan_.groups.back().files.push_back(plan_.files.size());
        plan_.steps.push_back(PlanStep{PlanStep::Kind::file, std::string(), plan_.files.size()});
        plan_.files.push_back(std::move(file));
    }

    const std::vector<std::string> &outputs_;
    std::vector<std::string> output_identities_;  // by output
    const bool several_;  // more than one target
    const bool show_info_;
    Plan plan_;
    std::map<std::string, std::string> files_seen_;  // the identity of each state file, and its character
    std::string named_by_;  // the character of the last state file named before
    std::set<std::string> characters_seen_;

public:
    // After the plan: "NAME: has other names on disk, which keep the old
    // bytes" behind the first entry of each file with more hard links than
    // the run reached.
    void tell_other_names() {
        std::vector<std::pair<size_t, std::string>> notes;
        for (const auto &n : names_)
            if (n.second.on_disk > n.second.reached)
                notes.push_back({n.second.step + 1, n.second.first + ": has other names on disk, which keep the old bytes\n"});
        std::sort(notes.begin(), notes.end());
        for (size_t i = notes.size(); i-- > 0;)
            plan_.steps.insert(plan_.steps.begin() + static_cast<std::ptrdiff_t>(notes[i].first),
                               PlanStep{PlanStep::Kind::text, notes[i].second});
    }

private:
    // The names the run reached of each file (by device and inode).
    struct Names {
        std::string first;         // as shown, the first entry that reached it
        size_t reached = 0;        // entries of the run that reach it by names of their own
        unsigned long on_disk = 0;  // its hard links
        size_t step = 0;           // the step of its first entry
    };
    std::map<std::string, Names> names_;

    void add_text2(const char *format, const std::string &a, const std::string &b) {
        std::string line(a.size() + b.size() + 128, '\0');
        line.resize(static_cast<size_t>(std::snprintf(&line[0], line.size(), format, a.c_str(), b.c_str())));
        plan_.steps.push_back(PlanStep{PlanStep::Kind::text, std::move(line)});
    }
};

}  // namespace

Plan make_plan(const std::vector<TargetArgument> &targets, const std::vector<std::string> &outputs, bool show_info) {
    Planner planner(outputs, targets.size() > 1, show_info);
    bool whole = true;
    for (const TargetArgument &argument : targets)
        if (!(whole = planner.gather(argument))) break;
    if (whole) planner.tell_other_names();
    return planner.take();
}

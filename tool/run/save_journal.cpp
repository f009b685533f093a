#include "save_journal.h"

#include "console.h"
#include "file_error.h"
#include "file_seam.h"
#include "output.h"
#include "signal_hold.h"
#include "temp_name.h"
#include "workers.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace save_journal {
namespace {

void tell_why(const std::string &name, const std::string &reason) {
    output::flush();
    std::fprintf(stderr, "hitscale: %s: %s\n", name.c_str(), reason.c_str());
}

std::string files_reason() {
    const int code = files::last_error;
    return code ? files::error_text(code) : "the system gave no reason";
}

// The path of the file `path` names, links and dots resolved, for
// comparing with a journal's; `path` itself when it cannot be resolved.
std::string real_path(const std::string &path) {
#if defined(_WIN32)
    const std::string real = files::real_path_of(path);
    return real.empty() ? path : real;
#else
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string whole = real;
    std::free(real);
    return whole;
#endif
}

// Where one file of a cut-off save stands.
struct Standing {
    enum class Kind { in_place, to_place, blocked } kind = Kind::blocked;
    std::string why;  // blocked: why
};

bool same_bytes(const Identity &now, uint64_t size, uint64_t digest) {
    return now.size == size && now.digest == digest;
}

Standing stand_of(const files::JournalEntry &e) {
    Standing s;
    // As the save does: the file's folder must still be the one recorded,
    // by its real path (not a link out of the game put in its place).
    const std::string real = files::real_folder_of(e.target);
    if (!real.empty() && real != files::folder_of(e.target)) {
        s.why = kChanged;
        return s;
    }
    Identity now;
    const std::string why = read_identity(e.target, now);
    if (why.empty() && same_bytes(now, e.new_size, e.new_digest)) {
        s.kind = Standing::Kind::in_place;
        return s;
    }
    if (why == kAbsent || (why.empty() && same_bytes(now, e.old_size, e.old_digest))) {
        Identity copy;
        if (!read_identity(e.copy, copy).empty() || !same_bytes(copy, e.new_size, e.new_digest)) {
            s.why = "its new copy is missing or not whole";
            return s;
        }
        s.kind = Standing::Kind::to_place;
        return s;
    }
    s.why = why.empty() ? "changed since the save was cut off" : why;
    return s;
}

// The name of the entry `path` in its folder.
std::string name_of(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the backup of `e` its name, when its temporary name is still there;
// without one (on Windows, where the old file gets the backup's name as it
// is replaced), the old file `to_place` takes it.
bool name_backup(const files::JournalEntry &e, bool to_place) {
    if (e.backup_temp.empty()) {
        Identity unused;
        if (e.backup.empty() || !to_place || read_identity(e.target, unused) == kAbsent) return true;
        return files::rename_entry(e.target, e.backup, false);
    }
    Identity unused;
    if (read_identity(e.backup_temp, unused) == kAbsent) return true;
    return files::rename_in_folder(files::folder_of(e.target), name_of(e.backup_temp), name_of(e.backup), false);
}

// Finishes the cut-off save of `journal`, held by `held`, as the user
// asked; returns the run's status.
int finish(const files::Journal &journal, files::HeldJournal &held, const Options &options) {
    std::vector<Standing> standings;
    size_t in_place = 0;
    for (const files::JournalEntry &e : journal.entries) {
        standings.push_back(stand_of(e));
        if (standings.back().kind == Standing::Kind::in_place) ++in_place;
    }
    const size_t all = journal.entries.size();
    output::print("A save was cut off: %zu of %zu files are in place, the other %zu are not.\n", in_place, all,
                  all - in_place);
    if (options.dry_run) return 1;
    const int answer = ask("Finish it (y/n)? ", options.yes_to_all);
    if (answer == -2) return 1;
    if (answer != 'y' && answer != 'Y') {
        output::print("Aborted.\n\n");
        return 1;
    }
    if (!output::flush()) return 1;
    const workers::HeldSignals signals;
    bool finished = true;
    for (size_t i = 0; i < all; ++i) {
        const files::JournalEntry &e = journal.entries[i];
        Standing &s = standings[i];
        if (s.kind == Standing::Kind::blocked) {
            finished = false;
            continue;
        }
        files::seam::step("finishing");
        if (!name_backup(e, s.kind == Standing::Kind::to_place)) {
            s = Standing{Standing::Kind::blocked, "its backup can't be named " + e.backup + ": " + files_reason()};
            finished = false;
            continue;
        }
        if (s.kind == Standing::Kind::to_place) {
            // In the folder at the target's real path only: one swapped for a
            // link since the check is no longer it.
            if (!files::rename_in_folder(files::folder_of(e.target), name_of(e.copy), name_of(e.target), true)) {
                s = Standing{Standing::Kind::blocked,
                             files::last_error == files::error_changed ? std::string(kChanged) : files_reason()};
                finished = false;
                continue;
            }
            files::flush_folder(files::folder_of(e.target));
            s.kind = Standing::Kind::in_place;
        }
        files::remove_entry(e.copy);  // a copy left beside a file already in place
    }
    if (!finished) {
        for (size_t i = 0; i < all; ++i) {
            const Standing &s = standings[i];
            if (s.kind == Standing::Kind::in_place)
                output::print("%s: saved\n", journal.entries[i].target.c_str());
            else
                output::print("%s: not saved (%s)\n", journal.entries[i].target.c_str(), s.why.c_str());
        }
        // The journal stays, so that no later run scales the files saved a
        // second time; removing it gives the cut-off save up.
        output::print("The cut-off save is not finished; its journal stays: %s\n\n", held.path().c_str());
        output::flush();
        return 1;
    }
    if (!files::remove_journal(held)) {
        output::print("Can't write %s\n", held.path().c_str());
        tell_why(held.path(), files_reason());
        return 1;
    }
    output::print("The cut-off save is finished.\n");
    if (journal.command == command_of(options)) {
        output::print("\n");
        output::flush();
        return 0;
    }
    output::print("nothing more was done; run again to do what you asked\n\n");
    output::flush();
    return 1;
}

}  // namespace

int ask(const char *prompt, int yes_to_all) {
    output::print("%s", prompt);
    if (!output::flush()) return -2;
    AnswerKey answer;
    if (yes_to_all)
        answer.code = 'y';
    else
        answer = read_answer_key();
    if (answer.code >= 0 && answer.echo)
        output::print("%c\n", answer.code);
    else
        output::print("\n");
    return answer.code;
}

std::string command_of(const Options &options) {
    std::string command;
    char number[64];
    for (const TargetArgument &t : options.targets) {
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(t.factor));
        command += real_path(t.path) + " " + number + "; ";
    }
    const ScaleOptions &s = options.scale;
    if (s.scale_guard) command += "-g ";
    if (s.all_controllers) command += "-a ";
    if (s.expressions) command += "-e ";
    if (options.keep_backup) command += "-b ";
    if (options.keep_line_ends) command += "-l ";
    if (options.select_states) {
        command += "-r ";
        for (const StateRange &r : options.states) command += std::to_string(r.first) + "-" + std::to_string(r.last) + ",";
    }
    return command;
}

bool RunJournal::begin(const Options &options, const std::vector<Placing> &placings, std::string &reason) {
    const std::string folder = files::journal_folder();
    if (placings.size() < 2 || folder.empty()) return true;
    files::Journal journal;
    journal.command = command_of(options);
    for (const Placing &p : placings) {
        if (!files::keep_copy(p.save)) {
            reason = files_reason();
            return false;
        }
        const files::SaveNames names = files::names_of(p.save);
        files::JournalEntry e;
        e.target = names.target;
        e.device = p.read.device;
        e.inode = p.read.file;
        e.old_size = p.read.size;
        e.old_digest = p.read.digest;
        e.new_size = p.new_size;
        e.new_digest = p.new_digest;
        e.copy = names.copy;
        e.backup_temp = names.backup_temp;
        e.backup = names.backup;
        journal.entries.push_back(std::move(e));
    }
    // The copies' names last, in their folders, before the journal names them.
    std::set<std::string> folders;
    for (const files::JournalEntry &e : journal.entries) folders.insert(files::folder_of(e.copy));
    // As a single file's save does, a folder that cannot be opened for
    // reading (write and search rights only) is not flushed.
    for (const std::string &f : folders) {
        files::seam::step("copies");
        files::flush_folder(f);
    }
    files::seam::step("journal");
    if (!files::write_journal(folder, journal, held_)) {
        reason = "the save journal in " + folder + ": " + files_reason();
        return false;
    }
    files::seam::step("journal");
    return true;
}

bool RunJournal::end(std::string &reason) {
    files::seam::step("unjournal");
    if (files::remove_journal(held_)) return true;
    reason = files_reason();
    return false;
}

int finish_cut_off(const std::vector<std::string> &reads, const Options &options) {
    const std::string folder = files::journal_folder();
    if (folder.empty()) return -1;
    const std::vector<std::string> journals = files::list_journals(folder);
    if (journals.empty()) return -1;
    std::set<std::string> read;
    for (const std::string &path : reads) read.insert(real_path(path));
    for (const std::string &path : journals) {
        files::Journal journal;
        files::HeldJournal held;
        const files::JournalOpen opened = files::open_journal(path, journal, held);
        if (opened == files::journal_gone || opened == files::journal_invalid) continue;
        if (opened == files::journal_failed) {
            output::print("Can't read %s\n", path.c_str());
            tell_why(path, files_reason());
            return 1;
        }
        bool names_ours = false;
        for (const files::JournalEntry &e : journal.entries) names_ours = names_ours || read.count(e.target) > 0;
        if (!names_ours) continue;
        if (opened == files::journal_locked) {
            output::print("Error: another save of these files is running\n");
            return 1;
        }
        return finish(journal, held, options);
    }
    return -1;
}

std::vector<std::string> stale_copies(const std::vector<std::string> &written) {
    std::set<std::string> folders;
    for (const std::string &path : written) folders.insert(files::folder_of(real_path(path)));
    std::vector<std::string> stale;
    if (folders.empty()) return stale;
    // The copies that a journal names, cut off or in the making, are not stale.
    std::set<std::string> named;
    const std::string folder = files::journal_folder();
    if (!folder.empty()) {
        for (const std::string &path : files::list_journals(folder)) {
            files::Journal journal;
            files::HeldJournal held;
            files::open_journal(path, journal, held);
            for (const files::JournalEntry &e : journal.entries) {
                named.insert(e.copy);
                named.insert(e.backup_temp);
            }
        }
    }
    for (const std::string &f : folders)
        for (std::string &copy : files::temp_copies_in(f))
            if (!named.count(copy)) stale.push_back(std::move(copy));
    return stale;
}

bool remove_copies(const std::vector<std::string> &copies) {
    for (const std::string &copy : copies) {
        if (files::remove_entry(copy)) continue;
        output::print("Can't remove %s\n", copy.c_str());
        tell_why(copy, files_reason());
        return false;
    }
    return true;
}

}  // namespace save_journal

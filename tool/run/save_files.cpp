#include "save_files.h"

#include "atomic_save.h"
#include "character.h"
#include "digest.h"
#include "file_error.h"
#include "file_seam.h"
#include "journal.h"
#include "messages.h"
#include "output.h"
#include "save_journal.h"
#include "textparser.h"
#include "workers.h"

#include <cstdint>
#include <new>

namespace {

struct CancelSave {
    void operator()(files::Save *save) const { files::cancel_save(save); }
};
using PendingSave = std::unique_ptr<files::Save, CancelSave>;

// What the save of one file found.
struct Saving {
    Target *target = nullptr;
    PendingSave pending;
    uint64_t new_size = 0, new_digest = 0;  // of its new bytes
    std::string changed;  // not the file checked as read: why
    std::string reason;   // the new file could not be made: why
    bool out_of_memory = false;
};

// Empty when `target`'s folder is still the one read, by its real path and
// identity (not swapped for a link out of the game meanwhile), else kChanged.
std::string same_folder(const Target &target) {
    if (target.folder.real_path.empty()) return std::string();
    files::FolderAsRead now;
    files::folder_as_read(target.planned.path.c_str(), now);
    const files::FolderAsRead &read = target.folder;
    return now.real_path == read.real_path && now.device == read.device && now.inode == read.inode ? std::string()
                                                                                                    : kChanged;
}

// Why the last call of the files room failed, as the run tells it.
std::string save_reason() {
    return files::last_error == files::error_changed ? std::string(kChanged) : library_reason();
}

// What `target` was when it was read, for the check just before its rename.
files::Stamp stamp_of(const Target &target) {
    const Identity &read = target.identity;
    files::Stamp stamp;
    stamp.device = read.device;
    stamp.file = read.file;
    stamp.size = read.size;
    stamp.modified = read.modified;
    return stamp;
}

// At the save, before anything is written: "Can't write NAME" for each
// file to write, in run order, that is no longer the file that was read,
// or, named by a .def, no longer lies in the character's folder (looked
// at several at once). Returns true when every one is as read.
bool all_as_read(const std::vector<Target *> &writing, size_t threads) {
    std::vector<std::string> reasons(writing.size());
    auto task = [&](size_t i) {
        const PlannedFile &file = writing[i]->planned;
        try {
            const bool moved_out = (file.of_character && !still_inside(file.character, file.path)) ||
                                   !same_folder(*writing[i]).empty();
            reasons[i] = moved_out ? std::string(kChanged) : changed_since(file.path, writing[i]->identity);
        } catch (const std::bad_alloc &) {
            reasons[i] = no_memory_reason();
        }
    };
    workers::run_all(writing.size(), threads, task);
    bool all = true;
    for (size_t i = 0; i < writing.size(); ++i) {
        if (reasons[i].empty()) continue;
        cannot("write", writing[i]->planned.shown, reasons[i]);
        all = false;
    }
    return all;
}

// Makes the new file of `saving`'s target and flushes it: the record
// kept, or the file read again, still the file checked, scaled again.
void begin_save(Saving &saving, const StateGraph *graph, const Options &options) {
    Target &target = *saving.target;
    if (!target.file->loaded()) {
        const Identity read = target.identity;
        if (!load_target(target, options)) {
            saving.changed = target.reason;
            release(target);
            return;
        }
        if (!same_file_read(read, target.identity)) {
            saving.changed = kChanged;
            release(target);
            return;
        }
        // The same bytes scaled by the same rules: the same new bytes.
        Report quiet(0);
        if (!scale_target(target, graph, options, quiet)) {
            saving.out_of_memory = true;
            release(target);
            return;
        }
        if (!would_write(target)) {
            saving.changed = kChanged;
            release(target);
            return;
        }
    }
    const std::string bytes = raw_bytes(*target.file->record());
    release(target);
    Digest digest;
    digest.add(bytes.data(), bytes.size());
    saving.new_size = bytes.size();
    saving.new_digest = digest.value();
    files::seam::step("copies");
    const files::FolderAsRead *inside = target.folder.real_path.empty() ? nullptr : &target.folder;
    saving.pending.reset(files::begin_save_bytes(bytes.data(), bytes.size(), target.planned.path.c_str(),
                                                 options.keep_backup, inside));
    if (saving.pending) return;
    if (files::last_error == files::error_changed)
        saving.changed = kChanged;
    else
        saving.reason = library_reason();
}

// The save stopped at savings[failed] for `reason`. Before the first file
// is in place, every copy and the journal are removed; after it, the
// journal and the copies not placed stay for the next run to finish.
int not_all_saved(std::vector<Saving> &savings, size_t failed, const std::string &reason,
                  save_journal::RunJournal &journal) {
    const bool leave = failed > 0 && journal.kept();
    const std::string &shown = savings[failed].target->planned.shown;
    if (leave) {
        for (size_t j = failed; j < savings.size(); ++j)
            if (savings[j].pending) files::abandon_save(savings[j].pending.release());
        journal.leave();
        cannot("write", shown, reason);
    } else {
        for (size_t j = failed; j < savings.size(); ++j) savings[j].pending.reset();
        std::string unused;
        journal.end(unused);
        output::print("Error writing file\n");
        tell_why(shown, reason);
    }
    if (savings.size() > 1) {
        for (size_t j = 0; j < savings.size(); ++j)
            output::print("%s: %s\n", savings[j].target->planned.shown.c_str(), j < failed ? "saved" : "not saved");
    }
    return 1;
}

// save_targets once the signals are held: the new copies, the journal, the
// renames, "Saved." and the journal's removal.
int save_held(const std::vector<Target *> &writing, const std::vector<std::unique_ptr<StateGraph>> &graphs,
              const Options &options, size_t threads, const std::vector<std::string> &stale) {
    if (!save_journal::remove_copies(stale)) return 1;
    std::vector<Saving> savings(writing.size());
    for (size_t i = 0; i < writing.size(); ++i) savings[i].target = writing[i];
    auto task = [&](size_t i) {
        try {
            begin_save(savings[i], graphs[savings[i].target->planned.group].get(), options);
        } catch (...) {
            savings[i].pending.reset();
            savings[i].out_of_memory = true;
        }
    };
    workers::run_all(savings.size(), threads, task);
    bool changed = false;
    for (const Saving &saving : savings) {
        if (saving.changed.empty()) continue;
        cannot("write", saving.target->planned.shown, saving.changed);
        changed = true;
    }
    if (changed) return 1;
    for (const Saving &saving : savings) {
        if (saving.out_of_memory) {
            print_out_of_memory(saving.target->planned.shown);
            return 1;
        }
        if (!saving.pending) {
            output::print("Error writing file\n");
            tell_why(saving.target->planned.shown, saving.reason);
            return 1;  // the pending saves are cancelled on the way out
        }
    }
    save_journal::RunJournal journal;
    {
        std::vector<save_journal::Placing> placings;
        for (const Saving &saving : savings)
            placings.push_back({saving.pending.get(), saving.target->identity, saving.new_size, saving.new_digest});
        std::string why;
        if (!journal.begin(options, placings, why)) {
            output::print("Error writing file\n");
            tell_why(savings[0].target->planned.shown, why);
            return 1;
        }
    }
    for (size_t i = 0; i < savings.size(); ++i) {
        files::seam::step("renames");
        // Another program's edit since the file was read stops the save
        // here, and so does its folder moved: finish_save checks both
        // just before the rename.
        const files::SaveNames names = files::names_of(savings[i].pending.get());
        const files::Stamp read = stamp_of(*savings[i].target);
        if (files::finish_save(savings[i].pending.release(), &read)) continue;
        const std::string reason = save_reason();
        // A copy kept for the journal goes when nothing is in place yet.
        if (i == 0 || !journal.kept()) {
            files::remove_entry(names.copy);
            if (!names.backup_temp.empty()) files::remove_entry(names.backup_temp);
        }
        return not_all_saved(savings, i, reason, journal);
    }
    files::seam::step("saved");
    output::print("Saved.\n\n");
    output::flush();
    // Every file is saved; a journal that stays only makes the next run
    // find them all in place.
    std::string why;
    if (!journal.end(why)) tell_why("the save journal", "can't be removed: " + why);
    return 0;
}

}  // namespace

int write_output(const FileSink &sink, const std::string &path) {
    const std::string bytes = sink.bytes();
    return files::save_bytes(bytes.data(), bytes.size(), path.c_str()) ? 1 : 0;
}

bool all_writable(const std::vector<Target> &targets, const Options &options) {
    bool all = true;
    for (const Target &target : targets) {
        if (!target.writes || tp_check_save(target.planned.path.c_str(), options.keep_backup)) continue;
        cannot("write", target.planned.shown, library_reason());
        all = false;
    }
    return all;
}

int save_targets(std::vector<Target> &targets, const std::vector<std::unique_ptr<StateGraph>> &graphs,
                 const Options &options, bool one_by_one, const std::vector<std::string> &stale) {
    const size_t threads = one_by_one ? 1 : workers::thread_count();
    std::vector<Target *> writing;
    for (Target &target : targets)
        if (target.writes) writing.push_back(&target);
    if (!all_as_read(writing, threads)) return 1;
    // Nothing is written unless all that the run printed was shown.
    if (!output::flush()) return 1;
    // A signal that comes meanwhile waits until the result is printed and
    // flushed (as the hold is let go).
    const workers::HeldSignals held;
    return save_held(writing, graphs, options, threads, stale);
}

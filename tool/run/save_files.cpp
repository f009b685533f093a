#include "save_files.h"

#include "character.h"
#include "messages.h"
#include "output.h"
#include "textparser.h"
#include "workers.h"

#include <new>

namespace {

struct CancelSave {
    void operator()(TpSave *save) const { tp_save_cancel(save); }
};
using PendingSave = std::unique_ptr<TpSave, CancelSave>;

// What the save of one file found.
struct Saving {
    Target *target = nullptr;
    PendingSave pending;
    std::string changed;  // not the file checked as read: why
    std::string reason;   // the new file could not be made: why
    bool out_of_memory = false;
};

// At the save, before anything is written: "Can't write NAME" for each
// file to write, in run order, that is no longer the file that was read,
// or, named by a .def, no longer lies in the character's folder (looked
// at several at once). Returns true when every one is as read.
bool all_as_read(const std::vector<Target *> &writing, size_t threads) {
    std::vector<std::string> reasons(writing.size());
    auto task = [&](size_t i) {
        const PlannedFile &file = writing[i]->planned;
        try {
            const bool moved_out = file.of_character && !still_inside(file.character, file.path);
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
    saving.pending.reset(tp_save_begin(target.file->record(), target.planned.path.c_str(), options.keep_backup));
    if (!saving.pending) saving.reason = library_reason();
    release(target);
}

}  // namespace

int write_output(const FileSink &sink, const std::string &path) {
    const std::string bytes = sink.bytes();
    return tp_save_bytes(bytes.data(), bytes.size(), path.c_str()) == 1 ? 1 : 0;
}

bool put_outputs(const std::vector<OutputFile> &outputs) {
    if (outputs.empty()) return true;
    if (!output::flush()) return false;
    for (const OutputFile &o : outputs) {
        if (write_output(*o.sink, o.path)) continue;
        cannot("write", o.path, library_reason());
        return false;
    }
    return true;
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
                 const Options &options, bool one_by_one) {
    const size_t threads = one_by_one ? 1 : workers::thread_count();
    std::vector<Target *> writing;
    for (Target &target : targets)
        if (target.writes) writing.push_back(&target);
    if (!all_as_read(writing, threads)) return 1;
    // Nothing is written unless all that the run printed was shown.
    if (!output::flush()) return 1;
    const workers::HeldSignals held;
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
    for (size_t i = 0; i < savings.size(); ++i) {
        if (tp_save_finish(savings[i].pending.release())) continue;
        const std::string reason = library_reason();
        output::print("Error writing file\n");
        tell_why(savings[i].target->planned.shown, reason);
        if (savings.size() > 1) {
            for (size_t j = 0; j < savings.size(); ++j)
                output::print("%s: %s\n", savings[j].target->planned.shown.c_str(), j < i ? "saved" : "not saved");
        }
        return 1;
    }
    output::print("Saved.\n\n");
    return 0;
}

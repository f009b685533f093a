// The save journal: what a run that replaces several files is about to do,
// written before the first file is put in place and removed once all are,
// so that a run cut off half way through can be finished by the next.
//
// A journal is a text file in the journal folder (journal_folder()):
//   hitscale-journal 1
//   command COMMAND
//   file TARGET DEVICE INODE OLD_SIZE OLD_DIGEST NEW_SIZE NEW_DIGEST COPY BACKUP_TEMP BACKUP
//   ...
//   end COUNT CHECK
// fields separated by one tab, each field with '%', tab, CR and LF written
// %25, %09, %0D, %0A; numbers in decimal, digests in hexadecimal; CHECK is
// the FNV-1a digest of every byte before the end line, COUNT the number of
// file lines. A journal without a valid end line was never in force. The
// run that writes it holds it locked (flock; on Windows LockFileEx on a byte
// past its end, so that it can still be read) until it removes it.
#ifndef HITSCALE_JOURNAL_H
#define HITSCALE_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

namespace files {

// One file a journal's save replaces.
struct JournalEntry {
    std::string target;  // the file replaced, by its real path
    uint64_t device = 0, inode = 0;           // the file replaced, when it was read
    uint64_t old_size = 0, old_digest = 0;    // its bytes when read
    uint64_t new_size = 0, new_digest = 0;    // its new bytes
    std::string copy;         // the new copy's name, beside the target
    std::string backup_temp;  // with a backup: the old file's second, temporary name; else empty
    std::string backup;       // with a backup: the name it is to get; else empty
};

struct Journal {
    std::string command;  // what the run was asked to do, as the tool describes it
    std::vector<JournalEntry> entries;
};

// The folder of this user's journals: $XDG_STATE_HOME/hitscale when that
// is an absolute path, else $HOME/.local/state/hitscale; on Windows
// %LOCALAPPDATA%\hitscale. Empty when none can be told.
std::string journal_folder();

// What open_journal found.
enum JournalOpen {
    journal_ok,        // read whole and locked: `held` holds it
    journal_locked,    // another live run holds it; `journal` is what it reads as (empty when not whole)
    journal_invalid,   // not a journal in force (no valid end line): removed
    journal_gone,      // no longer there
    journal_failed,    // could not be opened, read or removed: reason kept
};

// A journal on disk, open, and locked while the object holds it.
class HeldJournal {
public:
    HeldJournal() = default;
    HeldJournal(const HeldJournal &) = delete;
    HeldJournal &operator=(const HeldJournal &) = delete;
    HeldJournal(HeldJournal &&other) noexcept;
    HeldJournal &operator=(HeldJournal &&other) noexcept;
    // Lets go of the lock; the journal stays on disk.
    ~HeldJournal();
    bool held() const { return handle_ >= 0; }
    const std::string &path() const { return path_; }

private:
    friend bool write_journal(const std::string &, const Journal &, HeldJournal &);
    friend JournalOpen open_journal(const std::string &, Journal &, HeldJournal &);
    friend bool remove_journal(HeldJournal &);
    long long handle_ = -1;
    std::string path_;
};

// Writes `journal` into `folder` (made when missing) under a temporary
// name, flushed, locked, renamed to its own name and the folder flushed.
// On success `held` holds it. False, with the reason kept (file_error.h)
// and nothing left behind, when any step fails.
bool write_journal(const std::string &folder, const Journal &journal, HeldJournal &held);

// The journals in `folder` (full paths), in no order; empty when the
// folder does not exist or cannot be listed.
std::vector<std::string> list_journals(const std::string &folder);

// Opens the journal at `path`, reads it into `journal` and locks it without
// waiting.
JournalOpen open_journal(const std::string &path, Journal &journal, HeldJournal &held);

// Removes the journal `held` holds and flushes its folder, then lets it go.
// False, with the reason kept, when it could not be removed.
bool remove_journal(HeldJournal &held);

// The temporary copies of this tool (temp_name.h) in `folder`, full paths.
std::vector<std::string> temp_copies_in(const std::string &folder);

// Renames `from` to `to`: over an existing `to` with `replace`, else
// failing with EEXIST when `to` exists. Through the seam ("rename").
bool rename_entry(const std::string &from, const std::string &to, bool replace);
// Renames the entry `from` to `to` in the folder whose real path is
// `folder`, relative to a handle of it opened by that path following no
// link (see the save's check), over an existing `to` with `replace`, else
// failing with EEXIST. A folder swapped for a link: error_changed. Through
// the seam ("rename"). On Windows the folder is held by that path (see
// HeldFolder) while the rename is made by the names' paths.
bool rename_in_folder(const std::string &folder, const std::string &from, const std::string &to, bool replace);
// Removes the entry `path` (through the seam, "remove"); an entry already
// gone is no failure.
bool remove_entry(const std::string &path);
// Flushes the folder `folder` to disk, so that renames in it last.
bool flush_folder(const std::string &folder);
// The folder of `path` ("." when it names none).
std::string folder_of(const std::string &path);
// The real path of the folder of `path` (links and dots resolved; on
// Windows in long form); empty when it cannot be told.
std::string real_folder_of(const std::string &path);
// The real path of the entry `path` names (links and dots resolved): names
// of one directory entry give one (on Windows in long form); empty when it
// cannot be told.
std::string real_path_of(const std::string &path);
// The number of names (hard links) of the regular file `path` names, links
// followed; 0 for anything else, and when it cannot be told.
unsigned long link_count(const std::string &path);

}  // namespace files

#endif

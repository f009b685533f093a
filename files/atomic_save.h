// Saving a file whole or not at all: the new content goes to a temporary
// file beside the target (temp_name.h), is flushed to disk and renamed over
// the target; on Windows the temporary file is held open, marked to be
// deleted when closed, until it is put in place (ReplaceFileW, which keeps
// the old file's identity). A symbolic link is followed to its file. With a
// backup, the old file keeps its bytes under NAME.bak, or NAME.bakN when
// that is taken (backup_name.h). Each failure keeps its reason
// (file_error.h); the system calls go through the seam (file_seam.h).
#ifndef HITSCALE_ATOMIC_SAVE_H
#define HITSCALE_ATOMIC_SAVE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

// Receives the new content's bytes in order; returns false when a write
// failed (its reason kept).
using Sink = bool (*)(void *context, const char *data, size_t size);
// Sends the whole new content of `content` to `sink` with `sink_context`;
// returns false as soon as the sink fails or it cannot go on (reason kept).
using Fill = bool (*)(const void *content, Sink sink, void *sink_context);

// A save begun and not yet finished or cancelled. While one lives, the
// signals that would end the run are held (SignalHold).
struct Save;

// The folder a file lies in as it was when the file was read: its real path
// (absolute, links and dots resolved) and its identity. A save given one is
// made in that folder only while it is still there: see begin_save.
struct FolderAsRead {
    std::string real_path;  // empty when it could not be told
    uint64_t device = 0, inode = 0;
};
// Sets `folder` to the folder that `path` names its file in (links on the
// way followed; a file that is itself a link is not). False, `folder` left
// empty, when it cannot be told (on Windows, on a volume that cannot tell
// final paths). On Windows the real path is in long form (\\?\...).
bool folder_as_read(const char *path, FolderAsRead &folder);

// Makes the complete new file of `path` (its content sent by `fill` from
// `content`) under a temporary name in the target's folder, with the old
// file's mode and, where the user may, owner, and flushes it; with
// `keep_backup` and an existing target, names its backup and gives the old
// file a second temporary name too (a hard link, or a copy). Returns the
// pending save, which the caller ends with finish_save or cancel_save;
// nullptr, with the reason kept and nothing left behind, when the target
// is not a regular file, cannot be written, or any step fails.
//
// Every step of the save (the copies, the checks, the renames) is made
// relative to a handle of the target's folder opened here. With `inside`,
// the folder `path` names is opened by its real path, following no link
// (on POSIX one component at a time), and must be the folder `inside`
// describes, with the entry of `path` the target or a link to it: else
// nullptr with error_changed kept (a folder moved, or swapped for a link,
// since the file was read). On Windows, whose calls take paths, the folder
// is held instead (real_folder.h: no other program may rename it, or on
// NTFS a folder above it, until the save ends) and named by its real path.
Save *begin_save(const char *path, Fill fill, const void *content, bool keep_backup,
                 const FolderAsRead *inside = nullptr);

// What the target of a save is to be when it is replaced: the file read.
struct Stamp {
    uint64_t device = 0, file = 0, size = 0;
    int64_t modified = 0;  // ns on POSIX, 100 ns on Windows
};

// Puts the new file of `save` in place of its target (the backup first
// gets its name) and flushes the folder. The folder is first opened again
// as begin_save opened it (with `inside`: by its real path, following no
// link) and nothing is put in place unless it is still the folder then
// checked; with `expected`, unless the target, looked at in that folder
// without following a link (on Windows by its path), is still that file
// with that size and time. Else error_changed. False, with the reason kept, when
// it could not: the target is then as it was and no file of the save is
// left behind (the backup may already have its name). Releases `save`
// either way.
bool finish_save(Save *save, const Stamp *expected = nullptr);

// Throws away the new file of `save` and its backup in the making, and
// releases `save`; the target and older backups stay as they were.
void cancel_save(Save *save);

// The names of a pending save, each absolute: the file it replaces (behind
// any symbolic link), its new copy, and with a backup the old file's second,
// temporary name and the name the backup is to get (else both empty). On
// Windows, where a copy goes with its handle, all are empty.
struct SaveNames {
    std::string target, copy, backup_temp, backup;
};
SaveNames names_of(const Save *save);

// Lets the new copy of `save` (and the old file's second name) outlive the
// run, for a journal that names them: on Windows the copy's delete-on-close
// mark is cleared; a finish_save that fails then leaves them under their
// temporary names (cancel_save still removes them). False, with the reason
// kept, when it could not be.
bool keep_copy(Save *save);

// Releases `save` leaving its new copy and the old file's second name on
// disk under their temporary names, for a journal that names them.
void abandon_save(Save *save);

// Checks, writing nothing, whether a save of `path` could be made: the user
// may write the file (when it exists) and add a file to its folder, the
// volume is not read-only, and with `keep_backup` a backup can be named.
// False, with the reason kept, when not.
bool check_save(const char *path, bool keep_backup);

// begin_save of the `size` bytes at `data` (nullptr when size is 0), which
// are needed only until it returns.
Save *begin_save_bytes(const char *data, size_t size, const char *path, bool keep_backup,
                       const FolderAsRead *inside = nullptr);

// Saves the `size` bytes at `data` (which may be nullptr when size is 0)
// to `path` as begin_save and finish_save do, without a backup. False, with
// the reason kept, when not saved.
bool save_bytes(const char *data, size_t size, const char *path);

}  // namespace files

#endif

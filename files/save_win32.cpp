// Saving on Windows. Paths arrive as UTF-8 and are opened with the
// wide-character calls, in their long form (\\?\...), so that neither the
// code page nor the length of a path limits what can be saved.
#include "atomic_save.h"
#include "backup_name.h"
#include "file_error.h"
#include "file_seam.h"
#include "handle.h"
#include "platform/long_path.h"
#include "platform/utf8_win32.h"
#include "real_folder.h"
#include "signal_hold.h"
#include "temp_name.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace files {
namespace {

// The save path's system calls, each through the seam (see seam.h).
HANDLE create_new_file(const std::wstring &path, DWORD attrs) {
    if (seam::fails("create")) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attrs, nullptr);
}
// Marks the open file to be deleted when its handle is closed, or clears the
// mark: a file marked is gone once the process ends, however it ends.
BOOL mark_for_deletion(HANDLE h, bool deleted) {
    if (seam::fails(deleted ? "mark" : "unmark")) return FALSE;
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}
BOOL write_some(HANDLE h, const char *data, DWORD size, DWORD *done) {
    return seam::fails("write") ? FALSE : WriteFile(h, data, size, done, nullptr);
}
BOOL flush_to_disk(HANDLE h) { return seam::fails("flush") ? FALSE : FlushFileBuffers(h); }
BOOL replace_file(const std::wstring &target, const std::wstring &temp, const std::wstring &backup) {
    if (seam::fails("replace")) return FALSE;
    return ReplaceFileW(target.c_str(), temp.c_str(), backup.empty() ? nullptr : backup.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
}
BOOL move_file(const std::wstring &from, const std::wstring &to, DWORD flags) {
    return seam::fails("rename") ? FALSE : MoveFileExW(from.c_str(), to.c_str(), flags);
}
BOOL remove_file(const std::wstring &path) { return seam::fails("remove") ? FALSE : DeleteFileW(path.c_str()); }

bool write_all(HANDLE h, const char *data, size_t size) {
    while (size) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!write_some(h, data, chunk, &done)) return fail();
        if (done == 0) return fail(ERROR_WRITE_FAULT);
        data += done;
        size -= done;
    }
    return true;
}

// The file a save really replaces: a symbolic link (or a junction on the way)
// is followed to its file, which keeps its links. Where the volume cannot
// name the final path, a file that is no link is taken as named.
bool resolve_target(const std::wstring &path, std::wstring &target) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        target = path;
        return true;
    }
    const bool link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.valid() && final_path_of(h.get(), target)) return true;
    if (link) return false;
    target = path;
    return true;
}

// A temporary name in the folder `prefix` names (with its '\\') that no
// other save is likely to pick and that is short whatever the file's name:
// .hs-XXXXXXXX.tmp, eight random letters and digits.
std::wstring temp_name(const std::wstring &prefix, unsigned attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                 (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return files::temp_name(prefix, x);
}

// The longest name a folder entry may have, in UTF-16 units.
constexpr size_t kNameMax = 255;

// The name for the backup of the file `name` in the folder `prefix` names
// (with its '\\'): NAME.bak when no entry has that name, else NAME.bakN
// (see BackupNumber), letter case aside as the file system does. False when
// the folder cannot be listed or the name would be too long.
bool name_backup(const std::wstring &prefix, const std::wstring &name, std::wstring &backup) {
    const std::wstring plain = name + L".bak";
    if (plain.size() > kNameMax) return fail(error_name_too_long);
    if (GetFileAttributesW((prefix + plain).c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return fail();
        backup = prefix + plain;
        return true;
    }
    BackupNumber number;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW((prefix + plain + L"*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return fail();
    DWORD listed;
    for (;;) {
        const size_t n = wcslen(entry.cFileName);
        if (n >= plain.size() && CompareStringOrdinal(entry.cFileName, static_cast<int>(plain.size()), plain.c_str(),
                                                      static_cast<int>(plain.size()), TRUE) == CSTR_EQUAL)
            number.see(entry.cFileName + plain.size(), n - plain.size());
        if (!FindNextFileW(listing, &entry)) {
            listed = GetLastError();
            break;
        }
    }
    FindClose(listing);
    if (listed != ERROR_NO_MORE_FILES) return fail(static_cast<int>(listed));
    const std::string digits = number.next();
    const std::wstring numbered = plain + std::wstring(digits.begin(), digits.end());
    if (numbered.size() > kNameMax) return fail(error_name_too_long);
    backup = prefix + numbered;
    return true;
}

// Puts the finished temporary file in place of `target` in one step, with
// the old file under the name `backup` unless that is empty. Returns false
// with the target as it was and `temp` still there; sets `temp_gone` when
// `temp` no longer exists under its own name.
bool put_in_place(const std::wstring &temp, const std::wstring &target, bool exists, const std::wstring &backup,
                  bool &temp_gone) {
    temp_gone = false;
    const DWORD move_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    auto move = [&](const std::wstring &from, const std::wstring &to) {
        return move_file(from, to, move_flags) != 0 || fail();
    };
    if (exists) {
        // ReplaceFileW keeps the target's identity: its creation time,
        // security descriptor and other streams.
        if (replace_file(target, temp, backup)) {
            temp_gone = true;
            return true;
        }
        const DWORD err = GetLastError();
        const bool old_gone = GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
        if ((err == ERROR_UNABLE_TO_MOVE_REPLACEMENT || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
            (backup.empty() || old_gone)) {
            // The old file is gone (or may go, having no backup to keep) and
            // the new content still has its temporary name: finish the move.
            if (move(temp, target)) {
                temp_gone = true;
                return true;
            }
            return false;
        }
        if (old_gone) return fail(static_cast<int>(err));
        // Where the volume cannot replace (some network shares), renames are
        // the steps left: the old file to its backup name first, then the
        // new one over the target.
        if (!backup.empty()) {
            // The backup's name is one that no entry had: it is not replaced.
            if (!move_file(target, backup, MOVEFILE_WRITE_THROUGH)) return fail();
            if (move(temp, target)) {
                temp_gone = true;
                return true;
            }
            move_file(backup, target, MOVEFILE_WRITE_THROUGH);
            return false;
        }
    }
    if (move(temp, target)) {
        temp_gone = true;
        return true;
    }
    return false;
}

// A rename would replace a file that may not be written to, so the file
// itself is asked first: true when `target` is a disk file that opens for
// writing (without truncation: it stays as it is) and has no read-only
// attribute, or is none; `attrs` gets its attributes (INVALID_FILE_ATTRIBUTES
// for none).
bool may_replace(const std::wstring &target, DWORD &attrs) {
    attrs = GetFileAttributesW(target.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || fail(static_cast<int>(err));
    }
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
    Handle probe(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return fail();
    return GetFileType(probe.get()) == FILE_TYPE_DISK || fail(0);
}

// Whether the file at `target` (no link followed) is still the file
// `expected` describes, with its size and time; false, with the reason
// kept (error_changed when it is another), when not.
bool still_the_file(const std::wstring &target, const Stamp &expected) {
    Handle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid()) {
        const DWORD err = GetLastError();
        return fail(err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? error_changed : static_cast<int>(err));
    }
    if (!GetFileInformationByHandle(h.get(), &info)) return fail();
    const uint64_t file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const int64_t modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                  info.ftLastWriteTime.dwLowDateTime);
    const bool same = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                      info.dwVolumeSerialNumber == expected.device && file == expected.file &&
                      size == expected.size && modified == expected.modified;
    return same || fail(error_changed);
}

}  // namespace

// A save between its two steps: the complete new file under a temporary
// name beside the target, held open and marked to be deleted on close until
// it is put in place, so that a run that is killed leaves none behind.
struct Save {
    SignalHold hold;
    std::wstring target;
    std::wstring temp;    // the new content; empty once it is no longer to be removed
    std::wstring backup;  // the backup's name, or empty without a backup
    bool exists = false;  // whether there was a target to replace
    Handle file;  // the new file, while it is open
    bool marked = false;     // the new file goes with its handle
    bool kept = false;       // keep_copy: a failed finish leaves the temporary name
    // With `inside`: the folder the file was named in, held by its real
    // path, and the target's own folder when a link there leads elsewhere.
    HeldFolder named, beside;

    Save() = default;
    Save(const Save &) = delete;
    Save &operator=(const Save &) = delete;
    ~Save() {
        file.close();
        if (!temp.empty() && !marked && !kept) remove_file(temp);
    }
};

int system_error() { return static_cast<int>(GetLastError()); }

namespace {

// The name of the entry `path` names in its folder, and that folder as
// named: "\\?\C:\" for a drive's top folder.
void split_path(const std::wstring &path, std::wstring &folder, std::wstring &name) {
    const size_t slash = path.rfind(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    if (!folder.empty() && folder.back() == L':') folder += L'\\';
    name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// With `inside`, the target of the save of `path` is the entry of that name
// in the folder at the real path `inside` gives, which is held from here
// on and must still be the folder read: else error_changed. A link there
// keeps pointing at its file, wherever that lies; its folder is held too.
bool hold_folders(Save &save, const std::wstring &path, const FolderAsRead &inside) {
    std::wstring real, unused, name;
    if (!platform::long_path(inside.real_path.c_str(), real)) return fail(ERROR_INVALID_NAME);
    if (!save.named.hold(real)) return false;
    if (save.named.volume() != inside.device || save.named.index() != inside.inode) return fail(error_changed);
    split_path(path, unused, name);
    const std::wstring entry = real + (real.back() == L'\\' ? L"" : L"\\") + name;
    if (!resolve_target(entry, save.target)) return fail();
    if (save.target == entry || GetFileAttributesW(save.target.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    std::wstring folder;
    split_path(save.target, folder, name);
    return folder == real || save.beside.hold(folder);
}

}  // namespace

bool folder_as_read(const char *path, FolderAsRead &folder) {
    folder = FolderAsRead();
    std::wstring wide, named, name, real;
    if (!platform::long_path(path, wide)) return fail(ERROR_INVALID_NAME);
    split_path(wide, named, name);
    Handle h(CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return fail();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(ERROR_DIRECTORY);
    if (!final_path_of(h.get(), real)) return fail(ERROR_NOT_SUPPORTED);
    folder.real_path = to_utf8(real.c_str());
    folder.device = info.dwVolumeSerialNumber;
    folder.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

Save *begin_save(const char *path, Fill fill, const void *content, bool keep_backup, const FolderAsRead *inside) {
    std::unique_ptr<Save> save(new Save);
    std::wstring wide;
    if (!platform::long_path(path, wide)) return fail(), nullptr;
    if (inside && !inside->real_path.empty()) {
        if (!hold_folders(*save, wide, *inside)) return nullptr;
    } else if (!resolve_target(wide, save->target)) {
        return fail(), nullptr;
    }
    const std::wstring &target = save->target;

    DWORD attrs;
    if (!may_replace(target, attrs)) return nullptr;
    const bool exists = save->exists = attrs != INVALID_FILE_ATTRIBUTES;
    // The new file starts with the old one's attributes (hidden, system,
    // archive, not indexed), so whichever call puts it in place keeps them.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD new_attrs = exists && (attrs & kept) ? (attrs & kept) : FILE_ATTRIBUTE_NORMAL;

    const size_t slash = target.rfind(L'\\');
    if (slash == std::wstring::npos) return fail(ERROR_INVALID_NAME), nullptr;
    const std::wstring prefix = target.substr(0, slash + 1);
    // The backup is named before anything is written, so that a name that
    // cannot be had leaves nothing behind.
    if (keep_backup && exists && !name_backup(prefix, target.substr(slash + 1), save->backup)) return nullptr;

    HANDLE created = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temp = temp_name(prefix, attempt);
        created = create_new_file(temp, new_attrs);
        if (created != INVALID_HANDLE_VALUE) {
            save->temp = temp;
            break;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return fail(static_cast<int>(err)), nullptr;
    }
    save->file.reset(created);
    if (!save->file.valid()) return fail(ERROR_FILE_EXISTS), nullptr;
    // Where the mark cannot be set, the file is removed by name as before.
    save->marked = mark_for_deletion(save->file.get(), true) != 0;

    auto sink = [](void *context, const char *data, size_t size) {
        return write_all(static_cast<HANDLE>(context), data, size);
    };
    if (!fill(content, sink, save->file.get()) || !(flush_to_disk(save->file.get()) != 0 || fail()))
        return nullptr;
    return save.release();
}

bool check_save(const char *path, bool keep_backup) {
    std::wstring wide, target;
    if (!platform::long_path(path, wide) || !resolve_target(wide, target)) return fail();
    DWORD attrs;
    if (!may_replace(target, attrs)) return false;
    const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    const size_t slash = target.rfind(L'\\');
    if (slash == std::wstring::npos) return fail(ERROR_INVALID_NAME);
    const std::wstring prefix = target.substr(0, slash + 1);
    // The right to add a file to the folder, asked of the folder itself.
    Handle folder(CreateFileW(prefix.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) return fail();
    std::wstring backup;
    return !keep_backup || !exists || name_backup(prefix, target.substr(slash + 1), backup);
}

bool finish_save(Save *pending, const Stamp *expected) {
    std::unique_ptr<Save> save(pending);
    // The new file is let go of first (a handle that does not close may not
    // have written all), so that the checks come right before the rename:
    // from here a failure removes it by its name.
    if (save->marked) {
        if (!mark_for_deletion(save->file.get(), false)) return fail();
        save->marked = false;
    }
    if (!save->file.close()) return fail();
    // Held as they are, the folders are opened again by their real paths all
    // the same: on a volume that lets a held folder move, it is no longer
    // the one there.
    if (save->named.held() && !save->named.still_there()) return false;
    if (save->beside.held() && !save->beside.still_there()) return false;
    if (expected && !still_the_file(save->target, *expected)) return false;
    bool temp_gone = false;
    const bool ok = put_in_place(save->temp, save->target, save->exists, save->backup, temp_gone);
    // Only when the old file is already gone is the new content kept.
    if (temp_gone || (save->exists && GetFileAttributesW(save->target.c_str()) == INVALID_FILE_ATTRIBUTES))
        save->temp.clear();
    return ok;
}

void cancel_save(Save *save) {
    save->kept = false;
    delete save;
}

SaveNames names_of(const Save *save) {
    // The old file keeps its bytes under the backup's name by the rename
    // itself (ReplaceFileW): there is no second, temporary name.
    return SaveNames{to_utf8(save->target.c_str()), save->temp.empty() ? std::string() : to_utf8(save->temp.c_str()),
                     std::string(), save->backup.empty() ? std::string() : to_utf8(save->backup.c_str())};
}

bool keep_copy(Save *save) {
    if (save->marked) {
        if (!mark_for_deletion(save->file.get(), false)) return fail();
        save->marked = false;
    }
    save->kept = true;
    return true;
}

void abandon_save(Save *save) {
    save->kept = true;
    delete save;
}

const char *error_text(int code) {
    static thread_local std::string text;
    wchar_t *message = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&message), 0,
                                   nullptr);
    text.clear();
    if (n && message) {
        DWORD length = n;
        while (length && (message[length - 1] == L'\r' || message[length - 1] == L'\n')) --length;
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            text.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), &text[0], bytes, nullptr, nullptr);
        }
    }
    if (message) LocalFree(message);
    if (text.empty()) text = "Unknown error " + std::to_string(code);
    return text.c_str();
}

}  // namespace files

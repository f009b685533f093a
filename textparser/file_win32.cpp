// File access for loading and saving on Windows. Paths arrive as UTF-8 and
// are opened with the wide-character calls, in their long form (\\?\...), so
// that neither the code page nor the length of a path limits what can be
// opened.
#include "store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace tp_detail {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    bool close() {
        if (!valid()) return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool starts_with(const std::wstring &s, const wchar_t *prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

// UTF-8 to UTF-16; false for text that is not UTF-8.
bool widen(const char *utf8, std::wstring &out) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return false;
    out.assign(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &out[0], n) != n) return false;
    out.resize(static_cast<size_t>(n) - 1);
    return true;
}

// The full path of `path` with the \\?\ prefix, which lifts the MAX_PATH
// limit. The full path is made first, as Windows makes it for every call
// (relative to the current folder, "/" as "\", "." and ".." resolved).
bool long_form(const std::wstring &path, std::wstring &out) {
    if (path.empty()) return false;
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) {
        out = path;
        return true;
    }
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    for (int attempt = 0; attempt < 3 && size; ++attempt) {
        std::wstring full(size, L'\0');
        const DWORD n = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
        if (n == 0) return false;
        if (n >= size) {  // the current folder changed meanwhile
            size = n;
            continue;
        }
        full.resize(n);
        if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\"))
            out = full;  // already a device or long path
        else if (starts_with(full, L"\\\\"))
            out = L"\\\\?\\UNC\\" + full.substr(2);
        else
            out = L"\\\\?\\" + full;
        return true;
    }
    return false;
}

bool native_path(const char *path, std::wstring &out) {
    std::wstring wide;
    return widen(path, wide) && long_form(wide, out);
}

bool write_all(HANDLE h, const char *data, size_t size) {
    while (size) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(h, data, chunk, &done, nullptr) || done == 0) return false;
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
    DWORD size = h.valid() ? GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
    if (size) {
        std::wstring final_path(size, L'\0');
        const DWORD n =
            GetFinalPathNameByHandleW(h.get(), &final_path[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n && n < size) {
            final_path.resize(n);
            return long_form(final_path, target);
        }
    }
    if (link) return false;
    target = path;
    return true;
}

// Holds back Ctrl-C, Ctrl-Break and the closing of the console from the
// first save begun until the last pending one is finished or cancelled, so
// that every temporary file is either put in place or removed and a
// character saved file by file is all old or all new. A Ctrl-C that comes
// meanwhile is dropped (the run is about to end); a console that closes waits
// for the saves to end. The hold is counted across the process.
class InterruptHold {
public:
    InterruptHold() {
        AcquireSRWLockExclusive(&lock_);
        if (holders_++ == 0) {
            if (!done_) done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // kept for the process's life
            if (done_) ResetEvent(done_);
            held_ = SetConsoleCtrlHandler(handler, TRUE) != 0;
        }
        ReleaseSRWLockExclusive(&lock_);
    }
    InterruptHold(const InterruptHold &) = delete;
    InterruptHold &operator=(const InterruptHold &) = delete;
    ~InterruptHold() {
        AcquireSRWLockExclusive(&lock_);
        if (--holders_ == 0) {
            if (done_) SetEvent(done_);
            if (held_) SetConsoleCtrlHandler(handler, FALSE);
            held_ = false;
        }
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    static BOOL WINAPI handler(DWORD event) {
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
        if (done_) WaitForSingleObject(done_, 4000);  // Windows ends the process after about 5 s
        return FALSE;
    }
    static SRWLOCK lock_;
    static int holders_;
    static bool held_;
    static HANDLE done_;
};

SRWLOCK InterruptHold::lock_ = SRWLOCK_INIT;
int InterruptHold::holders_ = 0;
bool InterruptHold::held_ = false;
HANDLE InterruptHold::done_ = nullptr;

// A name for the temporary file that no other save is likely to pick.
std::wstring temp_suffix(unsigned attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                 (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    static const wchar_t digits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring s;
    for (int i = 0; i < 6; ++i) {
        s += digits[x % 36];
        x /= 36;
    }
    return s;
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
        return MoveFileExW(from.c_str(), to.c_str(), move_flags) != 0;
    };
    if (exists) {
        // ReplaceFileW keeps the target's identity: its creation time,
        // security descriptor and other streams.
        if (ReplaceFileW(target.c_str(), temp.c_str(), backup.empty() ? nullptr : backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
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
        if (old_gone) return false;
        // Where the volume cannot replace (some network shares), renames are
        // the steps left: the old file to its backup name first, then the
        // new one over the target.
        if (!backup.empty()) {
            if (!move(target, backup)) return false;
            if (move(temp, target)) {
                temp_gone = true;
                return true;
            }
            MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
            return false;
        }
    }
    if (move(temp, target)) {
        temp_gone = true;
        return true;
    }
    return false;
}

}  // namespace
}  // namespace tp_detail

// A save between its two steps: the complete new file under a temporary
// name beside the target.
struct TpSave {
    tp_detail::InterruptHold hold;
    std::wstring target;
    std::wstring temp;    // the new content; empty once it is no longer to be removed
    std::wstring backup;  // TARGET.bak, or empty
    bool exists = false;  // whether there was a target to replace

    TpSave() = default;
    TpSave(const TpSave &) = delete;
    TpSave &operator=(const TpSave &) = delete;
    ~TpSave() {
        if (!temp.empty()) DeleteFileW(temp.c_str());
    }
};

namespace tp_detail {

ReadStatus read_file(const char *path, Bytes &out) {
    std::wstring wide;
    if (!native_path(path, wide)) return ReadStatus::cannot_open;
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) {
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return ReadStatus::failed;
        return ReadStatus::cannot_open;
    }
    // A disk file is read into a buffer of its size and one byte more, so
    // that the read that finds the end needs no larger one, with room behind
    // it for the loader's padding. Only a file that grows meanwhile, or a pipe
    // or device of unknown size, makes the buffer grow.
    out.clear();
    if (GetFileType(h.get()) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return ReadStatus::failed;
        const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size > max_input) return ReadStatus::failed;
        out.reserve(static_cast<size_t>(size) + input_padding);
        advise_large_pages(out.data(), out.capacity());
        out.resize(static_cast<size_t>(size) + 1);
    }
    size_t size = 0;
    for (;;) {
        if (out.size() == size) out.resize(out.size() * 2 + 65536);
        const size_t room = out.size() - size;
        const DWORD want = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
        DWORD got = 0;
        if (!ReadFile(h.get(), out.data() + size, want, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer has finished
            return ReadStatus::failed;
        }
        if (got == 0) break;
        size += got;
        if (size > max_input) return ReadStatus::failed;
    }
    out.resize(size);
    return ReadStatus::ok;
}

TpSave *begin_save(const char *path, const TpRawLines &raw, bool keep_backup) {
    std::unique_ptr<TpSave> save(new TpSave);
    std::wstring wide;
    if (!native_path(path, wide) || !resolve_target(wide, save->target)) return nullptr;
    const std::wstring &target = save->target;

    // A rename would replace a file that may not be written to, so ask the
    // file itself first.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    const bool exists = save->exists = attrs != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return nullptr;
        Handle probe(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid() || GetFileType(probe.get()) != FILE_TYPE_DISK) return nullptr;
    } else {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return nullptr;
    }
    if (keep_backup && exists) {
        // What stands in the backup's place must be a file that can be
        // replaced.
        save->backup = target + L".bak";
        const DWORD backup_attrs = GetFileAttributesW(save->backup.c_str());
        if (backup_attrs != INVALID_FILE_ATTRIBUTES &&
            (backup_attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return nullptr;
    }
    // The new file starts with the old one's attributes (hidden, system,
    // archive, not indexed), so whichever call puts it in place keeps them.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD new_attrs = exists && (attrs & kept) ? (attrs & kept) : FILE_ATTRIBUTE_NORMAL;

    const size_t slash = target.rfind(L'\\');
    if (slash == std::wstring::npos) return nullptr;
    const std::wstring stem = target.substr(0, slash + 1) + L"." + target.substr(slash + 1) + L".hitscale-";

    HANDLE created = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temp = stem + temp_suffix(attempt);
        created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, new_attrs, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            save->temp = temp;
            break;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return nullptr;
    }
    Handle file(created);
    if (!file.valid()) return nullptr;

    auto sink = [](void *context, const char *data, size_t size) {
        return write_all(static_cast<HANDLE>(context), data, size);
    };
    const bool ok = write_raw_lines(raw, sink, file.get()) && FlushFileBuffers(file.get()) != 0;
    if (!file.close() || !ok) return nullptr;
    return save.release();
}

bool finish_save(TpSave *pending) {
    std::unique_ptr<TpSave> save(pending);
    bool temp_gone = false;
    const bool ok = put_in_place(save->temp, save->target, save->exists, save->backup, temp_gone);
    // Only when the old file is already gone is the new content kept.
    if (temp_gone || (save->exists && GetFileAttributesW(save->target.c_str()) == INVALID_FILE_ATTRIBUTES))
        save->temp.clear();
    return ok;
}

void cancel_save(TpSave *save) { delete save; }

}  // namespace tp_detail

size_t tp_win32_long_path(const char *path, wchar_t *out, size_t capacity) {
    try {
        std::wstring native;
        if (!path || !tp_detail::native_path(path, native)) return 0;
        if (out && native.size() < capacity) {
            native.copy(out, native.size());
            out[native.size()] = L'\0';
        }
        return native.size();
    } catch (...) {
        return 0;
    }
}

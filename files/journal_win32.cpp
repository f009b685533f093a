// The journal's files on Windows (journal.h): in %LOCALAPPDATA%\hitscale,
// written under a temporary name, flushed (FlushFileBuffers), renamed into
// place (MoveFileExW, written through) and held locked (LockFileEx) by the
// run that saves. The lock is taken on a byte far past the journal's end,
// so that another run can still read what the journal says.
#include "journal.h"

#include "file_error.h"
#include "file_seam.h"
#include "handle.h"
#include "journal_text.h"
#include "platform/long_path.h"
#include "platform/utf8_win32.h"
#include "real_folder.h"
#include "temp_name.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace files {
namespace {

constexpr wchar_t kJournalSuffix[] = L".journal";

bool ends_with(const std::wstring &s, const wchar_t *end) {
    const size_t n = wcslen(end);
    // The length test comes first because s.size() - n would wrap round to a huge position for a
    // shorter string, and compare would then throw.
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Converts a path for the wide system calls; when that fails the reason is recorded here, so
// callers can simply return false.
bool wide_of(const std::string &path, std::wstring &wide) { return platform::long_path(path.c_str(), wide) || fail(ERROR_INVALID_NAME); }

// Locks the byte the journal's lock stands for, without waiting.
bool lock(HANDLE h) {
    OVERLAPPED at = {};
    at.Offset = 0;
    // The offset comes to 0x7fffffff00000000, and Windows lets a range beyond the end of a file be
    // locked. These locks are mandatory: one over the text itself would make another run's
    // ReadFile fail.
    at.OffsetHigh = 0x7fffffff;
    // Nothing is recorded with fail() here, so that open_journal can still read the last error and
    // tell a lock held elsewhere from a real failure.
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// Makes `folder` and the folders above it that are missing.
bool make_folders(const std::wstring &folder) {
    const DWORD attrs = GetFileAttributesW(folder.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) || fail(ERROR_DIRECTORY);
    const size_t slash = folder.find_last_of(L'\\');
    // Parents are made first. In \\?\C:\a\b the last backslash is at index 8, so \\?\C:\a is
    // handled before b; there it is at index 6, and the recursion stops before it reaches the bare
    // drive.
    if (slash != std::wstring::npos && slash > 7 && !make_folders(folder.substr(0, slash))) return false;
    // Another run may make the same folder between the attribute check and this call, which counts
    // as success.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS || fail();
}

bool write_all(HANDLE h, const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        DWORD done = 0;
        // WriteFile takes a 32-bit count, so a longer text goes out in pieces: 2.5 GiB as 1, 1 and
        // 0.5 GiB.
        const DWORD chunk = text.size() - at > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size() - at);
        if (seam::fails("write") || !WriteFile(h, text.data() + at, chunk, &done, nullptr)) return fail();
        // A write that succeeds with no bytes taken would repeat this loop forever, and it leaves
        // no system error to report, so one is supplied.
        if (done == 0) return fail(ERROR_WRITE_FAULT);
        at += done;
    }
    return true;
}

// A name no other run is likely to pick: the process number and a count.
std::string unique_name(const char *suffix) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The count is a scrambled reading of the performance counter, not a running number.
    // Multiplying modulo 2^64 spreads nearby ticks over the high bits; the low 20 bits, which mix
    // least, are then dropped, and the remainder has at most nine digits.
    const uint64_t x = static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull;
    return "save-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string((x >> 20) % 1000000000) + suffix;
}

// Marks the open file `h` to be deleted once its handles are closed.
bool delete_on_close(HANDLE h) {
    // The handle needs DELETE access, which is why the opens in write_journal, list_journals and
    // open_journal ask for it.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) || fail();
}

// Compares what the names lead to, not the names. It is also false when either file cannot be
// queried, and open_journal then reports the journal as gone.
bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

HANDLE open_shared(const std::wstring &path, DWORD access) {
    // A journal held by write_journal is open for writing and deletion, so an open that did not
    // share both would be refused, and a live journal could not be read.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string journal_folder() {
#if defined(HITSCALE_FAULT_SEAM)
    // Test builds: a folder of the test's own, since Wine sets LOCALAPPDATA
    // from its prefix whatever the caller's environment says.
    if (const char *folder = std::getenv("HITSCALE_JOURNAL_FOLDER")) return folder;
#endif
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    // On success n leaves out the terminating null; when the buffer is too small it is the size
    // needed, hence the upper test. An unset or empty variable gives 0.
    if (n == 0 || n >= 32768) return std::string();
    const std::string base = to_utf8(buffer);
    if (base.empty()) return std::string();
    return base + (base.back() == '\\' ? "hitscale" : "\\hitscale");
}

HeldJournal::HeldJournal(HeldJournal &&other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // -1 stands for no journal held. Without this reset both destructors would close the same
    // handle, and the second might hit an unrelated one that had reused its value.
    other.handle_ = -1;
}

HeldJournal &HeldJournal::operator=(HeldJournal &&other) noexcept {
    if (this != &other) {
        // The journal held so far is closed, and so unlocked, before the new one is taken over.
        // The self-assignment test above keeps an object from closing the handle it is about to
        // keep.
        if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

HeldJournal::~HeldJournal() {
    // The lock goes with the handle.
    if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
}

// The text is flushed before the file gets its .journal name, so a run that dies partway leaves a
// .tmp file for list_journals to clear, not a torn journal. `held` changes only on success.
bool write_journal(const std::string &folder, const Journal &journal, HeldJournal &held) {
    std::wstring wide_folder;
    if (!wide_of(folder, wide_folder) || !make_folders(wide_folder)) return false;
    // Built before the file exists: text_of may throw, and there is then nothing on disk to undo.
    const std::string text = journal_text::text_of(journal);
    // list_journals recognises leftovers by this leading dot, the save- prefix and the .tmp
    // ending, so the two must change together.
    const std::string temp = folder + "\\." + unique_name(".tmp");
    const std::string path = folder + "\\" + unique_name(".journal");
    std::wstring wide_temp, wide_path;
    if (!wide_of(temp, wide_temp) || !wide_of(path, wide_path)) return false;
    // Sharing deletion lets MoveFileExW rename the file while this handle stays open and locked;
    // leaving out write sharing keeps other programs from changing the text. DELETE access is for
    // the cleanup below.
    Handle h(seam::fails("create") ? INVALID_HANDLE_VALUE
                                   : CreateFileW(wide_temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return fail();
    // Locked from the start: a run that finds it under either name sees a live save.
    bool ok = (lock(h.get()) || fail()) && write_all(h.get(), text) &&
              ((!seam::fails("flush") && FlushFileBuffers(h.get())) || fail()) &&
              ((!seam::fails("rename") &&
                MoveFileExW(wide_temp.c_str(), wide_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ||
               fail());
    if (!ok) {
        // Saved first, because a failing delete_on_close records its own reason over the one that
        // matters.
        const int why = last_error;
        delete_on_close(h.get());
        return fail(why);
    }
    HeldJournal made;
    // `made` owns the handle before the path is copied, so if that copy throws, its destructor
    // still closes the file.
    made.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h.get()));
    h.release();
    made.path_ = path;
    held = std::move(made);
    return true;
}

// Goes by names alone: a listed journal may belong to a running save or be damaged, which
// open_journal finds out. A folder that cannot be listed gives an empty list.
std::vector<std::string> list_journals(const std::string &folder) {
    std::vector<std::string> found;
    std::wstring wide;
    if (!platform::long_path(folder.c_str(), wide)) return found;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                      nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring name = entry.cFileName;
        // In a do-while, continue goes to the condition, so the next entry is still fetched.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // A journal under its temporary name was never in force; one whose run
        // is gone is removed here.
        if (name.compare(0, 6, L".save-") == 0 && ends_with(name, L".tmp")) {
            Handle h(open_shared(wide + L"\\" + name, GENERIC_READ | DELETE));
            // If the lock cannot be had, the file is left alone, as its writer may still be
            // running.
            if (h.valid() && lock(h.get())) delete_on_close(h.get());
            continue;
        }
        if (name[0] != L'.' && ends_with(name, kJournalSuffix)) found.push_back(folder + "\\" + to_utf8(name.c_str()));
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return found;
}

// `journal` is filled before the lock is tried, so on journal_locked the caller still gets what
// was read. `held` changes only on journal_ok.
JournalOpen open_journal(const std::string &path, Journal &journal, HeldJournal &held) {
    std::wstring wide;
    if (!wide_of(path, wide)) return journal_failed;
    Handle h(open_shared(wide, GENERIC_READ | DELETE));
    if (!h.valid()) {
        const DWORD err = GetLastError();
        // A missing file is an ordinary outcome and records no reason; other errors do, through
        // the comma expression.
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? journal_gone : (fail(), journal_failed);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return fail(), journal_failed;
        if (n == 0) break;
        text.append(buffer, n);
    }
    // The verdict waits for the lock: a text that does not read is deleted only once no other run
    // holds the file.
    const bool whole = journal_text::read_text(text, journal);
    if (!lock(h.get())) {
        const DWORD err = GetLastError();
        return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? journal_locked : (fail(), journal_failed);
    }
    // Locked: it may have been removed meanwhile by the run that held it.
    Handle again(open_shared(wide, FILE_READ_ATTRIBUTES));
    // The open fails if the name is gone or its deletion is pending; same_file catches a different
    // file that has since taken the name.
    if (!again.valid() || !same_file(h.get(), again.get())) return journal_gone;
    again.close();
    if (!whole) {
        // Cleared so that the caller does not see fields from a half-read text.
        journal = Journal();
        return delete_on_close(h.get()) ? journal_invalid : journal_failed;
    }
    HeldJournal opened;
    opened.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h.get()));
    h.release();
    opened.path_ = path;
    held = std::move(opened);
    return journal_ok;
}

bool remove_journal(HeldJournal &held) {
    if (!held.held()) return true;
    // By its name, which the handle may not know since the rename (Wine
    // keeps an open file's first name); gone once the handle is closed.
    if (!remove_entry(held.path_)) return false;
    held = HeldJournal();
    return true;
}

std::vector<std::string> temp_copies_in(const std::string &folder) {
    std::vector<std::string> found;
    std::wstring wide;
    if (!platform::long_path(folder.c_str(), wide)) return found;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW((wide + L"\\.hs-*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                      nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = to_utf8(entry.cFileName);
        // The search pattern is only a first sieve; is_temp_name decides.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_temp_name(name))
            found.push_back(folder + "\\" + name);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return found;
}

bool rename_entry(const std::string &from, const std::string &to, bool replace) {
    std::wstring f, t;
    if (!wide_of(from, f) || !wide_of(to, t)) return false;
    if (seam::fails("rename")) return fail();
    // Without `replace` an existing `to` makes the move fail. Copying is not allowed for either,
    // so a move to another volume fails too.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(f.c_str(), t.c_str(), flags) || fail();
}

bool rename_in_folder(const std::string &folder, const std::string &from, const std::string &to, bool replace) {
    std::wstring real;
    HeldFolder held;
    // `folder` must already be a real path, since hold() refuses one whose final path differs.
    // `held` lasts until the rename has returned.
    if (!wide_of(folder, real) || !held.hold(real)) return false;
    return rename_entry(folder + "\\" + from, folder + "\\" + to, replace);
}

bool remove_entry(const std::string &path) {
    std::wstring wide;
    if (!wide_of(path, wide)) return false;
    if (seam::fails("remove")) return fail();
    if (DeleteFileW(wide.c_str())) return true;
    const DWORD err = GetLastError();
    // An entry already gone counts as removed, so a repeated removal succeeds.
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || fail(static_cast<int>(err));
}

// The renames are written through (MOVEFILE_WRITE_THROUGH); a folder is not
// flushed on its own.
bool flush_folder(const std::string &) { return true; }
std::string real_path_of(const std::string &path) {
    std::wstring wide, real;
    if (!platform::long_path(path.c_str(), wide)) return std::string();
    // No access rights are needed to ask for a name, and the backup flag is what lets a folder be
    // opened. A final link is followed.
    Handle h(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid() && final_path_of(h.get(), real) ? to_utf8(real.c_str()) : std::string();
}
// Only the folder part is resolved, so the file itself need not exist.
std::string real_folder_of(const std::string &path) { return real_path_of(folder_of(path)); }
unsigned long link_count(const std::string &path) {
    std::wstring wide;
    if (!platform::long_path(path.c_str(), wide)) return 0;
    Handle h(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return 0;
    // 0 means a folder or no answer; a file that can be queried has at least 1.
    return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : info.nNumberOfLinks;
}
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace files

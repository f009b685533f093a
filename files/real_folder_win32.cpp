/*
 * Pins a folder so that later operations by name reach the one that was checked. hold() opens it
 * without sharing deletion, turns away files and links, and compares the path from final_path_of
 * with the one asked for. still_there() repeats hold() on a second object and compares volume and
 * index.
 */
#include "real_folder.h"

#include "file_error.h"
#include "platform/long_path.h"

#include <windows.h>

namespace files {

bool final_path_of(HANDLE h, std::wstring &path) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(h, nullptr, 0, flags);
    if (!size) return false;
    std::wstring final_path(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, &final_path[0], size, flags);
    // The first call counts the terminating null, the second does not, so n >= size means the name
    // grew in between.
    if (!n || n >= size) return false;
    final_path.resize(n);
    return platform::long_form(final_path, path);
}

bool HeldFolder::hold(const std::wstring &real) {
    // Closed first, so every failure below leaves nothing held.
    handle_.close();
    // Traversal counts as reading among the shares, so that a rename, which
    // asks for deletion, is refused while the folder is held; a final link
    // is opened itself, not followed.
    Handle h(CreateFileW(real.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) {
        const DWORD err = GetLastError();
        const bool gone = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY ||
                          err == ERROR_INVALID_NAME;
        return fail(gone ? error_changed : static_cast<int>(err));
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) return fail();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return fail(error_changed);
    std::wstring final_path;
    if (final_path_of(h.get(), final_path) && final_path != real) return fail(error_changed);
    real_ = real;
    volume_ = info.dwVolumeSerialNumber;
    index_ = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Taken over only after all checks; until then an early return closes it through `h`.
    handle_.reset(h.release());
    return true;
}

bool HeldFolder::still_there() const {
    HeldFolder again;
    if (!again.hold(real_)) return false;
    return (again.volume_ == volume_ && again.index_ == index_) || fail(error_changed);
}

}  // namespace files

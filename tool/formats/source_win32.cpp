/*
 * Opens a path as a Windows handle, sorts out what kind of thing it is, and reads it in bounded
 * pieces. Identity and size come from the open handle, not from a second look at the path. Once
 * stored, the handle belongs to the object and is closed with it, whatever open() returned.
 */
#include "source_fs.h"

#include <platform/long_path.h>

#include <windows.h>

namespace source_fs {
namespace {

HANDLE handle_of(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

File::~File() {
    // -1 is both the field's starting value and INVALID_HANDLE_VALUE, so an object that opened
    // nothing closes nothing.
    if (handle_ != -1) CloseHandle(handle_of(handle_));
}

Opened File::open(const std::string &path, Identity &identity) {
    std::wstring native;
    if (!platform::long_path(path.c_str(), native)) {
        error_ = ERROR_INVALID_NAME;
        return Opened::failed;
    }
    // Full sharing lets other programs write, rename or delete the file while it is open here.
    const HANDLE h = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken at once, because the attribute query below may replace the thread's last error.
        error_ = static_cast<int>(GetLastError());
        if (error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND) return Opened::absent;
        // A folder does not open as a file; it keeps the error it gives.
        const DWORD attrs = GetFileAttributesW(native.c_str());
        return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? Opened::folder
                                                                                       : Opened::failed;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    // A device (NUL, CON, a printer port) or a pipe is not read.
    if (GetFileType(h) != FILE_TYPE_DISK) return Opened::not_regular;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        error_ = static_cast<int>(GetLastError());
        return Opened::failed;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error_ = ERROR_ACCESS_DENIED;
        return Opened::folder;
    }
    identity.device = info.dwVolumeSerialNumber;
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301.
    identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
    size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return Opened::regular;
}

long long File::read(char *at, size_t room) {
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a larger `room` may come
    // back partly filled.
    const DWORD most = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with `got` at 0, which is the end mark callers look
    // for.
    if (ReadFile(handle_of(handle_), at, most, &got, nullptr)) return got;
    error_ = static_cast<int>(GetLastError());
    return -1;
}

int no_memory() { return ERROR_NOT_ENOUGH_MEMORY; }

}  // namespace source_fs

/*
 * Stamps a file by reading it whole through one Windows handle, from which the volume serial, file
 * index and write time are taken as well.
 */
#include "stamp.h"

#include "platform/long_path.h"

#include <vector>

#include <windows.h>

namespace {

// Closes the handle on every return, and also when allocating the buffer or a string throws.
struct Handle {
    HANDLE h;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

int read_stamp(const std::string &path, FileStamp &stamp) {
    std::wstring native;
    if (!platform::long_path(path.c_str(), native)) return ERROR_INVALID_NAME;
    const Handle file{CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    // Pipes and devices such as the console stop here, before anything is read from them; -1 is no
    // system code, so it stays distinct from the errors.
    if (GetFileType(file.h) != FILE_TYPE_DISK) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.h, &info)) return static_cast<int>(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    stamp.identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
                     std::to_string(info.nFileIndexLow);
    stamp.modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                          info.ftLastWriteTime.dwLowDateTime);
    Digest digest;
    std::vector<char> buffer(size_t{1} << 20);
    uint64_t size = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return static_cast<int>(GetLastError());
        // At the end of a file ReadFile succeeds with a count of 0, so the end is not an error.
        if (n == 0) break;
        digest.add(buffer.data(), n);
        size += n;
    }
    stamp.size = size;
    stamp.digest = digest.value();
    return 0;
}

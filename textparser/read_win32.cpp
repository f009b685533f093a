// Reading a file on Windows, and the system's error texts. Paths arrive as
// UTF-8 and are opened with the wide-character calls, in their long form
// (\\?\...), so that neither the code page nor the length of a path limits
// what can be read.
#include "errors.h"
#include "handle.h"
#include "load.h"
#include "platform/long_path.h"
#include "textparser.h"

#include <string>

#include <windows.h>

namespace tp_detail {

using files::Handle;

ReadStatus read_file(const char *path, Bytes &out) {
    std::wstring wide;
    if (!platform::long_path(path, wide)) return fail(), ReadStatus::cannot_open;
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) {
        fail();
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return ReadStatus::failed;
        return ReadStatus::cannot_open;
    }
    // A device (NUL, CON) or a pipe is not read.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return fail(0), ReadStatus::failed;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) return fail(), ReadStatus::failed;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(error_is_folder), ReadStatus::failed;
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return read_to_end(out, &size, [&h](char *at, size_t room) -> long long {
        DWORD got = 0;
        if (ReadFile(h.get(), at, static_cast<DWORD>(room), &got, nullptr)) return got;
        return fail(), -1;
    });
}

}  // namespace tp_detail

extern "C" const char *tp_error_text(int code) { return files::error_text(code); }

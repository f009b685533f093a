#include "platform/long_path.h"

#include <cwchar>
#include <string>

#include <windows.h>

namespace platform {
namespace {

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

}  // namespace

// The full path is made first; the \\?\ prefix then lifts the MAX_PATH
// limit.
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

bool long_path(const char *path, std::wstring &out) {
    std::wstring wide;
    return widen(path, wide) && long_form(wide, out);
}

}  // namespace platform

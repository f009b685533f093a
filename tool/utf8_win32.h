// UTF-16 to UTF-8 on Windows, for the wide-character calls' results, and a
// UTF-8 path as those calls take it.
#ifndef HITSCALE_UTF8_WIN32_H
#define HITSCALE_UTF8_WIN32_H

#include "textparser.h"

#include <string>

#include <windows.h>

// `wide`, NUL-terminated, as UTF-8; empty for an empty text or one that
// cannot be converted.
inline std::string to_utf8(const wchar_t *wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

// The UTF-8 `path` in the long form the file calls take (\\?\...), made by
// the library; false when none can be made of it.
inline bool long_path(const std::string &path, std::wstring &out) {
    const size_t n = tp_win32_long_path(path.c_str(), nullptr, 0);
    if (n == 0) return false;
    out.assign(n + 1, L'\0');
    if (tp_win32_long_path(path.c_str(), &out[0], out.size()) != n) return false;
    out.resize(n);
    return true;
}

#endif

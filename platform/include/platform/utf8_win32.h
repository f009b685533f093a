// UTF-16 to UTF-8 on Windows, for the wide-character calls' results.
#ifndef HITSCALE_PLATFORM_UTF8_WIN32_H
#define HITSCALE_PLATFORM_UTF8_WIN32_H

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

#endif

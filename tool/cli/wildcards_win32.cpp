/*
 * Expands a typed path pattern into the existing paths that match it, one component at a time.
 * expand carries a list of path prefixes from left to right: a component with a wildcard replaces
 * each prefix by its matching entries, any other is appended unchecked. An empty result means that
 * nothing matched, and wmain then keeps the argument as typed.
 */
#include "wildcards_win32.h"

#include "platform/long_path.h"

#include <algorithm>

#include <windows.h>

namespace {

bool same_letter(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// True when all of `name` matches all of `pattern`.
bool matches(const wchar_t *pattern, const wchar_t *name) {
    // On a mismatch the last '*' takes one more character and matching restarts behind it. With
    // "a*bc" and "abbc", the '*' first takes nothing, 'c' fails against the second 'b', then the
    // '*' takes one 'b' and "bc" fits. Earlier stars need no retry.
    const wchar_t *star = nullptr;  // behind the last '*' seen
    const wchar_t *resume = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern && (*pattern == L'?' || same_letter(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*') ++pattern;
    return *pattern == L'\0';
}

// The entries of the folder `folder` (as typed; empty for the current one)
// whose names match `part`; only folders when `folders_only`. A name
// beginning with '.' matches only a part that begins with '.'.
std::vector<std::wstring> matching_entries(const std::wstring &folder, const std::wstring &part, bool folders_only) {
    std::vector<std::wstring> found;
    std::wstring native;
    // The search asks for every entry and matches() does the choosing, so the system's own
    // wildcard rules don't decide the result.
    if (!platform::long_form((folder.empty() ? std::wstring(L".\\") : folder) + L"*", native)) return found;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(native.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        // part holds at least one wildcard, so it has a first character to test.
        if (name[0] == L'.' && part[0] != L'.') continue;
        if (folders_only && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (matches(part.c_str(), name.c_str())) found.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

bool exists(const std::wstring &path) {
    std::wstring native;
    return platform::long_form(path, native) && GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool is_wildcard(wchar_t c) { return c == L'*' || c == L'?'; }

std::vector<std::wstring> expand(const std::wstring &pattern) {
    std::vector<std::wstring> paths = {std::wstring()};
    bool literal_after_wildcard = false;
    bool wildcard_seen = false;
    size_t start = 0;
    while (start < pattern.size()) {
        size_t end = pattern.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) end = pattern.size();
        const std::wstring part = pattern.substr(start, end - start);
        const std::wstring separator = end < pattern.size() ? pattern.substr(end, 1) : std::wstring();
        // A pattern ending in a separator has no last component here, so "data*\" yields folders
        // only.
        const bool last = end >= pattern.size();
        std::vector<std::wstring> next;
        if (std::any_of(part.begin(), part.end(), is_wildcard)) {
            wildcard_seen = true;
            for (const std::wstring &folder : paths)
                for (const std::wstring &name : matching_entries(folder, part, !last))
                    next.push_back(folder + name + separator);
        } else {
            // Text behind a wildcard is joined without a look at the disk: "*\a.cns" gives a path
            // for each folder, with or without that file, so the paths are checked at the end.
            literal_after_wildcard = literal_after_wildcard || (wildcard_seen && !part.empty());
            for (const std::wstring &folder : paths) next.push_back(folder + part + separator);
        }
        paths.swap(next);
        start = end + 1;
    }
    if (literal_after_wildcard)
        paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::wstring &p) { return !exists(p); }),
                    paths.end());
    // The search returns entries in an order that depends on the file system; sorting makes the
    // run's order repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

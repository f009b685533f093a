// Paths arrive as UTF-8 and are used through the wide-character calls in
// their long form (\\?\...), so that neither the code page nor MAX_PATH
// limits them.
#include "character_fs.h"
#include "platform/long_path.h"
#include "platform/utf8_win32.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

#include <windows.h>

namespace character_fs {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer<HANDLE>::type, HandleCloser>;

// Search handles must be closed with FindClose, not CloseHandle, so they need a deleter of their
// own.
struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};
using UniqueFind = std::unique_ptr<std::remove_pointer<HANDLE>::type, FindCloser>;

// `bytes` read in the code page `code_page`; false when they are not text
// in it.
bool decode(UINT code_page, const std::string &bytes, std::wstring &out) {
    // MultiByteToWideChar fails on a length of zero, so empty input is turned away first.
    if (bytes.empty()) return false;
    const int size = static_cast<int>(bytes.size());
    // The first call only measures. MB_ERR_INVALID_CHARS makes bytes that are not valid in the
    // code page fail instead of being replaced, which is what lets callers try one code page after
    // another.
    const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return false;
    out.assign(static_cast<size_t>(n), L'\0');
    return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, &out[0], n) == n;
}

// The path as the file calls take it, made as the library makes it; false
// also without the memory for it.
bool long_path(const std::string &path, std::wstring &out) {
    // Whatever is thrown while the path is built becomes false, so callers have one failure to
    // handle.
    try {
        return platform::long_path(path.c_str(), out);
    } catch (...) {
        return false;
    }
}

bool absent_error(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

// A name too long, or with a character that no name may hold.
bool refused_error(DWORD error) {
    return error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME || error == ERROR_FILENAME_EXCED_RANGE;
}

// The entry's final path (links followed) and its identity; the error of
// the open when it fails, 0 otherwise.
DWORD final_path(const std::string &path, std::wstring &final, std::string &identity) {
    // The entry is opened once, and both its path and its identity are taken from that one handle,
    // so they describe the same file even if the name is changed meanwhile. The outputs hold a
    // full answer only when 0 is returned.
    std::wstring native;
    if (!long_path(path, native)) return ERROR_INVALID_NAME;
    // An access of 0 asks for no right to read or write the contents, and sharing everything
    // avoids clashes with other users of the file. FILE_FLAG_BACKUP_SEMANTICS is required to open
    // a folder, which locate does.
    const HANDLE opened = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Callers take 0 as success, so a failed open must not return it.
        return error ? error : ERROR_GEN_FAILURE;
    }
    const UniqueHandle h(opened);
    BY_HANDLE_FILE_INFORMATION info;
    // Without a buffer the call returns the size needed, with the terminating null counted.
    const DWORD size = GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!size || !GetFileInformationByHandle(h.get(), &info)) return ERROR_GEN_FAILURE;
    final.assign(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h.get(), &final[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length comes back without the null, so it is below `size`; a value of `size`
    // or more means the path no longer fits.
    if (n == 0 || n >= size) return ERROR_GEN_FAILURE;
    final.resize(n);
    identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
               std::to_string(info.nFileIndexLow);
    return 0;
}

// Compares ordinally, ignoring case, without the rules of the user's language. Both strings must
// hold at least `n` characters, which locate checks before it calls.
bool same_nocase(const wchar_t *a, const wchar_t *b, size_t n) {
    return CompareStringOrdinal(a, static_cast<int>(n), b, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::vector<std::string> name_readings(const std::string &name) {
    std::vector<std::string> readings;
    std::wstring wide;
    // The system's code page comes first, and the order matters, since Names::find lets the first
    // reading that finds something decide.
    if (decode(CP_ACP, name, wide)) {
        std::string reading = to_utf8(wide.c_str());
        if (!reading.empty()) readings.push_back(std::move(reading));
    }
    // Bytes that are valid UTF-8 are already in the form wanted and are added unchanged. A pure
    // ASCII name usually reads the same both ways and so gives one reading, not two.
    if (decode(CP_UTF8, name, wide) && (readings.empty() || readings.front() != name)) readings.push_back(name);
    return readings;
}

std::vector<std::string> other_code_page_readings(const std::string &name) {
    std::vector<std::string> readings;
    std::wstring wide;
    for (const UINT code_page : {936u, 932u}) {
        // A code page in which the bytes are invalid adds nothing, so the result may be empty.
        if (!decode(code_page, name, wide)) continue;
        std::string reading = to_utf8(wide.c_str());
        if (!reading.empty()) readings.push_back(std::move(reading));
    }
    return readings;
}

bool is_folder(const std::string &path) {
    std::wstring native;
    if (!long_path(path, native)) return false;
    // The attributes of a link are its own: the folder is asked through a handle.
    const HANDLE opened = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandle h(opened);
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Probe probe(const std::string &path) {
    std::wstring native;
    // A path that cannot be put in the long form is treated like a name the system refuses, which
    // Names::resolve reports as missing.
    if (!long_path(path, native)) return Probe::refused;
    // The attributes are those of a link itself, so a link with a lost target still exists here,
    // and locate, which follows it, decides later.
    if (GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES) return Probe::exists;
    const DWORD error = GetLastError();
    if (absent_error(error)) return Probe::absent;
    return refused_error(error) ? Probe::refused : Probe::unknown;
}

bool name_on_disk(const std::string &path, std::string &name) {
    std::wstring native;
    if (!long_path(path, native)) return false;
    WIN32_FIND_DATAW data;
    // A search for the exact path returns its directory entry, which carries the name as stored:
    // asking for "KFM.CNS" can give "kfm.cns".
    const HANDLE first = FindFirstFileExW(native.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return false;
    const UniqueFind find(first);
    name = to_utf8(data.cFileName);
    return !name.empty();
}

bool list_folder(const std::string &folder, std::vector<std::string> &names) {
    std::wstring native;
    if (!long_path(folder, native)) return false;
    // The pattern must be the folder, one separator and "*"; without the separator it would match
    // entries beside the folder that begin with its name.
    if (native.back() != L'\\') native += L'\\';
    native += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE first = FindFirstFileExW(native.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return false;
    const UniqueFind find(first);
    names.clear();
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(to_utf8(data.cFileName));
    } while (FindNextFileW(find.get(), &data));
    // FindNextFileW returns false both at the end and on an error; only this code means that the
    // list is complete.
    return GetLastError() == ERROR_NO_MORE_FILES;
}

Place locate(const std::string &folder, const std::string &path, std::string &identity, std::string *rest) {
    std::wstring real_file;
    std::wstring real_folder;
    std::string folder_identity;
    const DWORD error = final_path(path, real_file, identity);
    // Refused names count as absent too, among them the ERROR_INVALID_NAME that final_path returns
    // for a path it cannot convert.
    if (error) return absent_error(error) || refused_error(error) ? Place::absent : Place::unknown;
    if (final_path(folder, real_folder, folder_identity)) return Place::unknown;
    // Ending the folder in a separator keeps "kfm2" from matching as something inside "kfm".
    if (real_folder.back() != L'\\') real_folder += L'\\';
    const size_t n = real_folder.size();
    // The second case is the folder itself, whose path lacks the separator: for the folder
    // \\?\C:\a, `n` is 9 and the path has 8 characters, so 8 are compared.
    const bool inside = (real_file.size() >= n && same_nocase(real_file.c_str(), real_folder.c_str(), n)) ||
                        (real_file.size() + 1 == n && same_nocase(real_file.c_str(), real_folder.c_str(), n - 1));
    if (inside && rest) {
        *rest = real_file.size() > n ? to_utf8(real_file.c_str() + n) : "";
        std::replace(rest->begin(), rest->end(), '\\', '/');
    }
    return inside ? Place::inside : Place::outside;
}

bool identify(const std::string &path, std::string &identity) {
    std::wstring final;
    return final_path(path, final, identity) == 0;
}

}  // namespace character_fs

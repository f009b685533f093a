// The Windows entry point: the arguments come as UTF-16 and are handed on as
// UTF-8, so that every path is used and printed as it was typed.
#include "options.h"
#include "platform/long_path.h"
#include "utf8_win32.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int hitscale_main(int argc, char **argv);

namespace {

// How many bytes at the end of `s` begin a UTF-8 sequence that is not
// complete yet.
size_t incomplete_tail(const std::string &s) {
    const size_t n = s.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// The tool prints UTF-8 through the C runtime's standard output, in text
// mode. On a console those bytes are relayed through a pipe and shown with
// WriteConsoleW, so that every character appears as it is, whatever the
// console's code page, and the console's settings stay untouched. A pipe or a
// file as standard output gets the bytes themselves.
class ConsoleRelay {
public:
    // Puts the relay behind standard output when that is a console.
    void start() {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return;
        // A handle of the relay's own: moving standard output may close the
        // one it had.
        HANDLE console = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &console, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return;
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        int fd = -1;
        if (CreatePipe(&read_end, &write_end, nullptr, 0)) {
            fd = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_TEXT);
            if (fd < 0) {
                CloseHandle(read_end);
                CloseHandle(write_end);
            }
        }
        if (fd < 0) {
            CloseHandle(console);
            return;
        }
        console_ = console;
        pipe_ = read_end;
        thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
        if (thread_) {
            std::fflush(stdout);
            if (_dup2(fd, _fileno(stdout)) == 0) {
                _close(fd);
                return;
            }
        }
        // Without the relay the console gets the bytes directly.
        _close(fd);
        stop();
    }

    // Shows everything written so far and ends the relay.
    void finish() {
        std::fflush(stdout);
        if (!thread_) return;
        _close(_fileno(stdout));  // the relay sees the end of the pipe
        stop();
    }

private:
    // Waits for the relay to show what the pipe still holds, once every
    // writing end is closed.
    void stop() {
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (pipe_) CloseHandle(pipe_);
        pipe_ = nullptr;
        if (console_) CloseHandle(console_);
        console_ = nullptr;
    }

    static DWORD WINAPI run(void *self) {
        static_cast<ConsoleRelay *>(self)->relay();
        return 0;
    }

    void relay() {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got) {
            pending_.append(buffer, got);
            show(pending_.size() - incomplete_tail(pending_));
        }
        show(pending_.size());
    }

    // Writes the first `count` bytes of `pending_` to the console.
    void show(size_t count) {
        if (count == 0) return;
        const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(count), nullptr, 0);
        if (n > 0) {
            std::vector<wchar_t> wide(static_cast<size_t>(n));
            MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(count), wide.data(), n);
            const wchar_t *p = wide.data();
            DWORD left = static_cast<DWORD>(n);
            while (left) {
                DWORD done = 0;
                if (!WriteConsoleW(console_, p, left, &done, nullptr) || done == 0) break;
                p += done;
                left -= done;
            }
        }
        pending_.erase(0, count);
    }

    HANDLE console_ = nullptr;
    HANDLE pipe_ = nullptr;
    HANDLE thread_ = nullptr;
    std::string pending_;
};

// The console leaves `*` and `?` in the arguments as typed; the program
// expands them as a Unix shell does, with names compared without regard to
// letter case as Windows compares them.

bool is_wildcard(wchar_t c) { return c == L'*' || c == L'?'; }

bool same_letter(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// True when all of `name` matches all of `pattern`.
bool matches(const wchar_t *pattern, const wchar_t *name) {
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
    if (!platform::long_form((folder.empty() ? std::wstring(L".\\") : folder) + L"*", native)) return found;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(native.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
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

// The paths that `pattern` matches, in name order; empty when none. Each
// part of the path that holds a wildcard matches entries of its folder, the
// parts before the last one folders only; the other parts stand as typed.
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
        const bool last = end >= pattern.size();
        std::vector<std::wstring> next;
        if (std::any_of(part.begin(), part.end(), is_wildcard)) {
            wildcard_seen = true;
            for (const std::wstring &folder : paths)
                for (const std::wstring &name : matching_entries(folder, part, !last))
                    next.push_back(folder + name + separator);
        } else {
            literal_after_wildcard = literal_after_wildcard || (wildcard_seen && !part.empty());
            for (const std::wstring &folder : paths) next.push_back(folder + part + separator);
        }
        paths.swap(next);
        start = end + 1;
    }
    if (literal_after_wildcard)
        paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::wstring &p) { return !exists(p); }),
                    paths.end());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

extern "C" int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(to_utf8(argv[i]));
    {
        std::vector<const char *> given;
        for (const std::string &arg : args) given.push_back(arg.c_str());
        const std::vector<int> positional = positional_arguments(argc, given.data());
        std::vector<std::string> expanded;
        size_t next = 0;
        for (int i = 0; i < argc; ++i) {
            const std::wstring arg = argv[i];
            const bool pattern = next < positional.size() && positional[next] == i &&
                                 std::any_of(arg.begin(), arg.end(), is_wildcard);
            if (next < positional.size() && positional[next] == i) ++next;
            std::vector<std::wstring> paths;
            try {
                if (pattern) paths = expand(arg);
            } catch (...) {
                paths.clear();  // without the memory to expand it, the pattern stays as written
            }
            if (paths.empty()) expanded.push_back(args[static_cast<size_t>(i)]);
            for (const std::wstring &path : paths) expanded.push_back(to_utf8(path.c_str()));
        }
        args.swap(expanded);
        argc = static_cast<int>(args.size());
    }
    std::vector<char *> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string &arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    ConsoleRelay relay;
    relay.start();
    const int status = hitscale_main(argc, pointers.data());
    relay.finish();
    return status;
}

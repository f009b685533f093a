#include "relay_win32.h"

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <io.h>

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

}  // namespace

void ConsoleRelay::start() {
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

void ConsoleRelay::finish() {
    std::fflush(stdout);
    if (!thread_) return;
    _close(_fileno(stdout));  // the relay sees the end of the pipe
    stop();
}

// Waits for the relay to show what the pipe still holds, once every
// writing end is closed.
void ConsoleRelay::stop() {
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

DWORD WINAPI ConsoleRelay::run(void *self) {
    static_cast<ConsoleRelay *>(self)->relay();
    return 0;
}

void ConsoleRelay::relay() {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got) {
        pending_.append(buffer, got);
        show(pending_.size() - incomplete_tail(pending_));
    }
    show(pending_.size());
}

void ConsoleRelay::show(size_t count) {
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

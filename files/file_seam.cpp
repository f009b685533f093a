#include "file_seam.h"

#if defined(HITSCALE_FAULT_SEAM)

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include "signal_hold.h"

#include <cstdint>

#include <windows.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace files {
namespace seam {
namespace {

#if defined(_WIN32)
// The POSIX numbers that HITSCALE_KILL_AT's third field takes on Windows too:
// SIGINT and SIGBREAK as Ctrl-C and Ctrl-Break, SIGSTOP as a stop.
constexpr long kInterrupt = 2, kBreak = 21, kStop = 19;
#endif

unsigned long setting(const char *name, unsigned long otherwise) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : otherwise;
}

}  // namespace

bool listed(const char *name, unsigned long call) {
    const char *text = std::getenv(name);
    while (text && *text) {
        char *end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        if (end == text) return false;
        if (n == call) return true;
        text = *end == ',' ? end + 1 : end;
    }
    return false;
}

bool fails(const char *what) {
    static std::atomic<unsigned long> calls{0};
#if defined(_WIN32)
    static const unsigned long error = setting("HITSCALE_FAIL_ERRNO", ERROR_WRITE_FAULT);
#else
    static const unsigned long error = setting("HITSCALE_FAIL_ERRNO", EIO);
#endif
    const unsigned long call = ++calls;
    if (const char *log = std::getenv("HITSCALE_SEAM_LOG")) {
        if (FILE *out = std::fopen(log, "a")) {
            std::fprintf(out, "%lu %s\n", call, what);
            std::fclose(out);
        }
    }
    if (!listed("HITSCALE_FAIL_AT", call)) return false;
#if defined(_WIN32)
    SetLastError(static_cast<DWORD>(error));
#else
    errno = static_cast<int>(error);
#endif
    return true;
}

void step(const char *phase) {
    static const char *const phases[] = {"copies", "journal", "renames", "saved", "unjournal", "finishing"};
    static std::atomic<unsigned long> steps[sizeof phases / sizeof phases[0]];
    const char *kill = std::getenv("HITSCALE_KILL_AT");
    if (!kill) return;
    const std::string setting = kill;
    const size_t colon = setting.find(':');
    if (colon == std::string::npos || setting.compare(0, colon, phase) != 0) return;
    for (size_t i = 0; i < sizeof phases / sizeof phases[0]; ++i) {
        if (std::strcmp(phases[i], phase) != 0) continue;
        char *end = nullptr;
        if (++steps[i] != std::strtoul(setting.c_str() + colon + 1, &end, 10)) return;
#if defined(_WIN32)
        const long signal = end && *end == ':' ? std::strtol(end + 1, nullptr, 10) : 0;
        if (signal == kInterrupt || signal == kBreak) {
            // As Windows delivers a console's Ctrl-C or Ctrl-Break: on a
            // thread of its own, which the process waits for here.
            const DWORD event = signal == kInterrupt ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
            HANDLE thread = CreateThread(
                nullptr, 0,
                [](void *e) -> DWORD {
                    // Not held: ended as the run's own handler ends it.
                    if (!console_event(static_cast<DWORD>(reinterpret_cast<uintptr_t>(e))))
                        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
                    return 0;
                },
                reinterpret_cast<void *>(static_cast<uintptr_t>(event)), 0, nullptr);
            if (thread) {
                WaitForSingleObject(thread, INFINITE);
                CloseHandle(thread);
            }
            return;
        }
        if (signal == kStop) {
            // Stopped: the file HITSCALE_SEAM_STOPPED names is made, and the
            // run goes on once it is gone.
            const char *stopped = std::getenv("HITSCALE_SEAM_STOPPED");
            if (!stopped) return;
            if (FILE *mark = std::fopen(stopped, "w")) std::fclose(mark);
            while (GetFileAttributesA(stopped) != INVALID_FILE_ATTRIBUTES) Sleep(5);
            return;
        }
        TerminateProcess(GetCurrentProcess(), 137);
#else
        // PHASE:N:SIGNAL sends that signal instead, to a run that may hold it.
        const int signal = end && *end == ':' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : SIGKILL;
        ::kill(::getpid(), signal);
#endif
    }
}

}  // namespace seam
}  // namespace files

#endif

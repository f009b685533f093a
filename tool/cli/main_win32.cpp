// The Windows entry point: the arguments come as UTF-16 and are handed on as
// UTF-8, so that every path is used and printed as it was typed; the
// patterns among them are expanded (wildcards_win32.h), and a console is
// written through the relay (relay_win32.h).
#include "options.h"
#include "relay_win32.h"
#include "signal_hold.h"
#include "platform/utf8_win32.h"
#include "wildcards_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

int hitscale_main(int argc, char **argv);

namespace {

// Ctrl-C and Ctrl-Break end the run with the status Windows gives them by
// default, STATUS_CONTROL_C_EXIT, wherever it runs (Wine ends it with 0),
// and at once, as a signal does on Linux: the C runtime's own ending could
// wait for a lock that the interrupted thread holds. The prompt and the
// save set handlers of their own, which come first while they are set.
BOOL WINAPI end_as_windows_does(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

ConsoleRelay relay;

}  // namespace

extern "C" int wmain(int argc, wchar_t **argv) {
    SetConsoleCtrlHandler(end_as_windows_does, TRUE);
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

    relay.start();
    // A save interrupted by Ctrl-C shows its result before the run ends.
    files::before_interrupted_end([] { relay.finish(); });
    const int status = hitscale_main(argc, pointers.data());
    relay.finish();
    return status;
}

// The Windows entry point: the arguments come as UTF-16 and are handed on as
// UTF-8, so that every path is used and printed as it was typed.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

int hitscale_main(int argc, char **argv);

namespace {

// The console's output code page before the run, 0 while it is unchanged.
volatile UINT saved_output_cp = 0;

void restore_code_page() {
    const UINT cp = saved_output_cp;
    saved_output_cp = 0;
    if (cp) SetConsoleOutputCP(cp);
}

// Ctrl-C, Ctrl-Break or a closing console end the run as usual; the console
// gets its code page back first.
BOOL WINAPI on_console_event(DWORD) {
    restore_code_page();
    return FALSE;
}

std::string to_utf8(const wchar_t *wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

// The tool prints UTF-8. A console shows it as such once its output code
// page is UTF-8; a pipe or a file gets the bytes as they are.
void show_utf8_on_console() {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
    const UINT cp = GetConsoleOutputCP();
    if (cp == 0 || cp == CP_UTF8) return;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    if (SetConsoleOutputCP(CP_UTF8))
        saved_output_cp = cp;
    else
        SetConsoleCtrlHandler(on_console_event, FALSE);
}

}  // namespace

extern "C" int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(to_utf8(argv[i]));
    std::vector<char *> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string &arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    show_utf8_on_console();
    const int status = hitscale_main(argc, pointers.data());
    std::fflush(stdout);
    restore_code_page();
    return status;
}

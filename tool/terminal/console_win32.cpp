// The answer key on Windows: on a console one key press, read through the
// console input API without echo and without Enter; otherwise the first byte
// of standard input, untranslated. At a console Ctrl-D, and Ctrl-Z as the
// console's own end of input, end the input.
#include "console.h"

#include <cstdint>
#include <cstdio>

#include <io.h>
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

namespace {

HANDLE console_input = nullptr;
DWORD saved_mode = 0;
volatile LONG mode_changed = 0;

const int kCtrlD = 0x04;
const int kCtrlZ = 0x1a;
const int kDelete = 0x7f;

void restore_mode() {
    if (InterlockedExchange(&mode_changed, 0)) SetConsoleMode(console_input, saved_mode);
}

// Ctrl-C (kept as the system's interrupt key) and Ctrl-Break end the run as
// Windows ends it by default, with the status STATUS_CONTROL_C_EXIT, once the
// console's input mode is put back. The file stays unwritten.
// The prompt's line is ended on the console itself first: standard output
// may go through a relay that would not show it before the process ends.
BOOL WINAPI on_console_event(DWORD event) {
    restore_mode();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
            CloseHandle(out);
        }
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
    return FALSE;
}

int read_byte(HANDLE in) {
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return -1;
    unsigned char c = 0;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n != 1) return -1;  // end of input, or a pipe whose writer is gone
    return c;
}

// The first byte of a character in UTF-8, the form in which a terminal on
// Linux delivers it. A high surrogate stands for its whole character.
int first_utf8_byte(unsigned c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c < 0x800) return static_cast<int>(0xC0 | (c >> 6));
    if (c >= 0xD800 && c < 0xDC00) return static_cast<int>(0xF0 | ((0x10000 + ((c - 0xD800) << 10)) >> 18));
    return static_cast<int>(0xE0 | (c >> 12));
}

bool is_modifier(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// Waits for a key press. Modifier keys alone are not an answer; a key that
// gives no character (an arrow, a function key) is the code 0. Enter gives
// a line feed, as a terminal delivers it.
int read_key(HANDLE in) {
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n)) return -1;
        if (n != 1 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
        if (!key.bKeyDown) continue;
        const unsigned c = key.uChar.UnicodeChar;
        if (c == '\r') return '\n';
        if (c) return first_utf8_byte(c);
        if (!is_modifier(key.wVirtualKeyCode)) return 0;
    }
}

}  // namespace

AnswerKey read_answer_key() {
    AnswerKey answer;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        answer.code = read_byte(in);
        return answer;
    }

    console_input = in;
    saved_mode = mode;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    const DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                                                  ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                      ENABLE_PROCESSED_INPUT;
    InterlockedExchange(&mode_changed, 1);
    if (SetConsoleMode(in, raw)) answer.code = read_key(in);
    // What the key left behind (its release, a second half) does not reach
    // the shell.
    FlushConsoleInputBuffer(in);
    restore_mode();
    SetConsoleCtrlHandler(on_console_event, FALSE);
    if (answer.code == kCtrlD || answer.code == kCtrlZ) answer.code = -1;
    if (answer.code < ' ' || answer.code == kDelete) answer.echo = false;
    return answer;
}

int open_standard_output() {
    // The C runtime's descriptor of standard output, and the handle behind it.
    const intptr_t handle = _get_osfhandle(_fileno(stdout));
    if (handle == -1 || handle == -2) return ERROR_INVALID_HANDLE;
    SetLastError(NO_ERROR);
    if (GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return ERROR_INVALID_HANDLE;
    return 0;
}

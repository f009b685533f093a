// The console relay of the Windows program: UTF-8 written to standard
// output is shown on a console with WriteConsoleW, whatever its code page.
#ifndef HITSCALE_RELAY_WIN32_H
#define HITSCALE_RELAY_WIN32_H

#include <string>

#include <windows.h>

// The tool prints UTF-8 through the C runtime's standard output, in text
// mode. On a console those bytes are relayed through a pipe and shown with
// WriteConsoleW, so that every character appears as it is, whatever the
// console's code page, and the console's settings stay untouched. A pipe or a
// file as standard output gets the bytes themselves.
class ConsoleRelay {
public:
    // Puts the relay behind standard output when that is a console.
    void start();
    // Shows everything written so far and ends the relay.
    void finish();

private:
    void stop();
    static DWORD WINAPI run(void *self);
    void relay();
    // Writes the first `count` bytes of `pending_` to the console.
    void show(size_t count);

    HANDLE console_ = nullptr;
    HANDLE pipe_ = nullptr;
    HANDLE thread_ = nullptr;
    std::string pending_;
};

#endif

/*
 * Takes one byte from standard input, with the terminal out of line mode and without echo for just
 * that moment. The saved mode and the flag beside it are shared with the signal handler, which is
 * why the handlers go in before the mode changes and come out only after it is restored.
 */
#include "console.h"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

struct termios saved_mode;
volatile sig_atomic_t mode_changed = 0;

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

extern "C" void restore_and_die(int sig) {
    if (mode_changed) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    // With the default action back, raising the signal again ends the process by that same signal,
    // so the parent process sees the real cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

int read_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        // A signal that does not end the run is not the end of the input.
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

int read_answer_key(void) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return read_byte();

    struct sigaction action = {};
    action.sa_handler = restore_and_die;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        sigaction(kEndingSignals[i], &action, &previous[i]);

    struct termios raw = saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Set before the change: a signal arriving in between merely restores a mode still in force.
    mode_changed = 1;
    int key = -1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) key = read_byte();
    // TCSAFLUSH drops what a key left behind, such as the rest of an arrow
    // key's escape sequence, so that it does not reach the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    mode_changed = 0;

    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    return key;
}

#include "console.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios saved_mode;
volatile sig_atomic_t mode_changed = 0;

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

const unsigned char kEscape = 0x1b;
const unsigned char kEndOfInput = 0x04;  // Ctrl-D
const unsigned char kDelete = 0x7f;

extern "C" void restore_and_die(int sig) {
    if (mode_changed) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    // The prompt's line is ended, so that the shell's own starts on a line of its own.
    if (sig == SIGINT) {
        const ssize_t written = write(STDOUT_FILENO, "\n", 1);
        (void)written;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int read_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// Reads and drops what waits in the terminal's input. After an escape the
// rest of its sequence may still be on the way (a slow line, a remote
// terminal): up to a tenth of a second is given for it.
void drain(const struct termios &raw, bool after_escape) {
    struct termios quick = raw;
    quick.c_cc[VMIN] = 0;
    quick.c_cc[VTIME] = after_escape ? 1 : 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quick) != 0) return;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

}  // namespace

AnswerKey read_answer_key() {
    AnswerKey answer;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
        answer.code = read_byte();
        return answer;
    }

    struct sigaction action = {};
    action.sa_handler = restore_and_die;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        sigaction(kEndingSignals[i], &action, &previous[i]);

    struct termios raw = saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    mode_changed = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        answer.code = read_byte();
        if (answer.code >= 0) drain(raw, answer.code == kEscape);
    }
    // TCSAFLUSH drops anything that came in meanwhile, so that it does not
    // reach the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    mode_changed = 0;

    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        sigaction(kEndingSignals[i], &previous[i], nullptr);

    if (answer.code == kEndOfInput) answer.code = -1;
    if (answer.code < ' ' || answer.code == kDelete) answer.echo = false;
    return answer;
}

int open_standard_output() {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

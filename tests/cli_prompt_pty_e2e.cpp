// End-to-end at a terminal: the built hitscale on a pseudo-terminal, as a
// person runs it. The answer is one key, taken without echo and without
// Enter; a signal at the prompt ends the run, leaves the file alone and puts
// the terminal back as it was.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

const char kFile[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 7\r\n";
const char kSaved[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 14\r\n";
// What the terminal shows up to the prompt: output line feeds become CR LF.
const char kShown[] = "   3: [State 1] LifeAdd: value (7) -> (14)\r\nSave (y/n)? ";

// A terminal in the usual line mode: echo, Enter-terminated lines, Ctrl-C
// and Ctrl-\ as signals.
struct termios line_mode() {
    struct termios t {};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1c;
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VEOF] = 0x04;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

// What waits in the terminal's input once the program has ended, read as a
// shell would read it; written whole to `to`, which is then closed. The
// terminal's mode is left as the program left it.
void send_pending_input(int to) {
    std::string pending;
    struct termios before;
    if (tcgetattr(STDIN_FILENO, &before) == 0) {
        struct termios now = before;
        now.c_lflag &= static_cast<tcflag_t>(~ICANON);  // a line not ended yet is readable too
        now.c_cc[VMIN] = 0;
        now.c_cc[VTIME] = 0;
        char buf[256];
        ssize_t n = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &now) == 0) {
            while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0) pending.append(buf, static_cast<size_t>(n));
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
    }
    for (size_t done = 0; done < pending.size();) {
        const ssize_t n = write(to, pending.data() + done, pending.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(to);
}

// hitscale with its own pseudo-terminal as controlling terminal. With
// `like_a_shell`, the terminal's first process is not hitscale but a shell
// of the test's own that runs it, waits for it and then reads what the
// terminal still holds (pending_input()); it ends with hitscale's exit
// status.
class Terminal {
public:
    Terminal(const std::vector<std::string> &args, const std::string &cwd, bool like_a_shell = false) {
        std::vector<std::string> words = cli::command(args);
        struct termios mode = line_mode();
        int pending[2] = {-1, -1};
        if (like_a_shell && pipe(pending) != 0) return;
        pid_ = forkpty(&master_, nullptr, &mode, nullptr);
        if (pid_ == 0) {
            const struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char *> pointers;
            for (std::string &w : words) pointers.push_back(&w[0]);
            pointers.push_back(nullptr);
            const pid_t program = like_a_shell ? fork() : 0;
            if (program == 0) {
                if (like_a_shell) close(pending[1]);
                execvp(pointers[0], pointers.data());
                _exit(127);
            }
            close(pending[0]);
            int status = 0;
            if (program < 0 || waitpid(program, &status, 0) != program) _exit(125);
            send_pending_input(pending[1]);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
        }
        if (like_a_shell) {
            close(pending[1]);
            pending_fd_ = pending[0];
        }
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    ~Terminal() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (pending_fd_ >= 0) close(pending_fd_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads what the program shows until `text` has appeared (true) or the
    // program closed the terminal or 20 seconds passed (false).
    bool shows(const std::string &text) {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (screen_.find(text) == std::string::npos) {
            if (!read_some(end)) return false;
        }
        return true;
    }
    // Reads until the program has closed the terminal.
    void read_to_end() {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (read_some(end)) {
        }
    }
    // True once the terminal has left line mode (echo off), within 20 seconds.
    bool in_key_mode() const {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            struct termios t;
            if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ECHO)) return true;
        }
        return false;
    }
    void type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void signal(int sig) { kill(pid_, sig); }
    // The program's end: its wait status.
    int wait() {
        int status = 0;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reaped_ = true;
        return status;
    }
    // The terminal's mode as the program left it.
    struct termios mode() const {
        struct termios t {};
        EXPECT_EQ(tcgetattr(master_, &t), 0);
        return t;
    }
    const std::string &screen() const { return screen_; }
    // Like a shell: the terminal's input left behind the program, once the
    // program has ended.
    std::string pending_input() {
        std::string all;
        char buf[256];
        ssize_t n = 0;
        while (pending_fd_ >= 0 && (n = read(pending_fd_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }

private:
    bool read_some(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;  // EIO: the program closed its side
        screen_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1;
    int pending_fd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string screen_;
};

void expect_line_mode_back(const Terminal &terminal) {
    const struct termios now = terminal.mode();
    const struct termios before = line_mode();
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
}

// Waits until the program shows the prompt and has put the terminal into key mode.
bool at_the_prompt(Terminal &terminal) {
    if (!terminal.started()) return false;
    if (!terminal.shows("Save (y/n)? ")) {
        ADD_FAILURE() << "no prompt: " << testing::PrintToString(terminal.screen());
        return false;
    }
    if (!terminal.in_key_mode()) {
        ADD_FAILURE() << "echo is still on at the prompt";
        return false;
    }
    return true;
}

// After the run: what the terminal showed, the file, nothing else in the
// folder, and the terminal back in line mode.
void expect_after(const Terminal &terminal, const std::string &shown, const cli::TempDir &dir, const char *file) {
    EXPECT_EQ(terminal.screen(), shown);
    EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), file);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"chr.cns"});
    expect_line_mode_back(terminal);
}

using cli::on_windows;

// One key, no Enter: with echo on the key would show twice, and waiting for
// Enter would never end. A control key is not shown, and Ctrl-D is the end of
// the input. Whatever the key, the terminal is back in line mode.
TEST(Prompt, OneKeyWithoutEchoAndWithoutEnter) {
    if (on_windows()) GTEST_SKIP() << "the Windows console is not a pseudo-terminal";
    struct Row {
        std::string key;
        std::string rest;  // shown behind the prompt
        const char *file;  // afterwards
    };
    const std::vector<Row> rows = {
        {"y", "y\r\nSaved.\r\n\r\n", kSaved},
        {"Y", "Y\r\nSaved.\r\n\r\n", kSaved},
        {"n", "n\r\nAborted.\r\n\r\n", kFile},
        {"\r", "\r\nAborted.\r\n\r\n", kFile},  // Enter arrives as a line feed
        {"\x1b", "\r\nAborted.\r\n\r\n", kFile},
        {"\x04", "\r\nAborted.\r\n\r\n", kFile},  // Ctrl-D
        {"\x7f", "\r\nAborted.\r\n\r\n", kFile},
        {"\x01", "\r\nAborted.\r\n\r\n", kFile},
        {"\x1b[A", "\r\nAborted.\r\n\r\n", kFile},  // an arrow key
        {"\xc3\xa9", "\xc3\r\nAborted.\r\n\r\n", kFile},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.key));
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), kFile);
        Terminal terminal({"chr.cns", "2"}, dir.path());
        ASSERT_TRUE(at_the_prompt(terminal));
        terminal.type(row.key);
        terminal.read_to_end();
        const int status = terminal.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        expect_after(terminal, kShown + row.rest, dir, row.file);
    }
}

// Ctrl-C and Ctrl-\ typed at the prompt, and SIGTERM and SIGHUP sent there,
// end the run by that signal: nothing more is shown but the line end after
// Ctrl-C, the file is untouched and the terminal is back in line mode.
TEST(Prompt, SignalsAtThePromptRestoreTheTerminal) {
    if (on_windows()) GTEST_SKIP() << "the Windows console is not a pseudo-terminal";
    struct Row {
        const char *what;
        std::string key;  // typed, or
        int sent;         // sent with kill
        int signal;       // that ends the run
        const char *rest;  // shown behind the prompt
    };
    const std::vector<Row> rows = {
        {"Ctrl-C", "\x03", 0, SIGINT, "\r\n"},
        {"Ctrl-\\", "\x1c", 0, SIGQUIT, ""},
        {"SIGTERM", "", SIGTERM, SIGTERM, ""},
        {"SIGHUP", "", SIGHUP, SIGHUP, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), kFile);
        Terminal terminal({"chr.cns", "2"}, dir.path());
        ASSERT_TRUE(at_the_prompt(terminal));
        if (row.sent)
            terminal.signal(row.sent);
        else
            terminal.type(row.key);
        terminal.read_to_end();
        const int status = terminal.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << "wait status " << status;
        expect_after(terminal, std::string(kShown) + row.rest, dir, kFile);
    }
}

// The bytes a key leaves behind its first, the rest of an arrow key's
// sequence or keys typed with it, do not reach the shell that runs hitscale.
TEST(Prompt, WhatTheKeyLeavesBehindIsDiscarded) {
    if (on_windows()) GTEST_SKIP() << "the Windows console is not a pseudo-terminal";
    for (const std::string keys : {"\x1b[A", "\x1bOB", "n and more\r", "\x1b[1;5C\x1b[D"}) {
        SCOPED_TRACE(testing::PrintToString(keys));
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), kFile);
        Terminal terminal({"chr.cns", "2"}, dir.path(), true);
        ASSERT_TRUE(at_the_prompt(terminal));
        terminal.type(keys);
        terminal.read_to_end();
        EXPECT_EQ(terminal.pending_input(), "");
        const int status = terminal.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        const std::string key = keys[0] == 'n' ? "n" : "";
        expect_after(terminal, kShown + key + "\r\nAborted.\r\n\r\n", dir, kFile);
    }
}

}  // namespace

/*
 * Runs the program named by HITSCALE_EXE as a child process of the tests and hands back its exit
 * status, signal and output. The blocking run() and the longer-lived Process share one path:
 * copy_for picks the file to start, command_of puts the launcher's words before it, and
 * start_program prepares the forked child and calls execvp. run() moves the streams through pipes
 * while it waits, whereas Process sends output to unnamed files that can be read during or after
 * the run. Around these are helpers that build, list and remove folder trees, and a static object
 * that sets XDG_STATE_HOME before any test starts.
 */
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli {
namespace {

// An unset variable and one set to nothing both come back as "", so callers test for emptiness
// alone.
std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Splits at white space and knows no quoting: "a  'b c'" gives the three words a, 'b and c'. A
// launcher path with a space in it therefore cannot be expressed.
std::vector<std::string> split_words(const std::string &s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

void remove_tree(const std::string &path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link to a folder is unlinked below as a link and
    // the folder it points to keeps its contents.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken its own rights on the folder away; without read, write and search
        // rights its entries could be neither listed nor removed.
        chmod(path.c_str(), 0700);
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") remove_tree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string program() {
    const std::string exe = env("HITSCALE_EXE");
    if (exe.empty()) throw std::runtime_error("HITSCALE_EXE is not set");
    return exe;
}

// The launcher's words, `exe`, then `args`.
std::vector<std::string> command_of(const std::string &exe, const std::vector<std::string> &args) {
    // With the launcher "emu -q", the program /b/p and the argument x, the result is emu, -q,
    // /b/p, x. With no launcher the program comes first.
    std::vector<std::string> words = split_words(env("HITSCALE_LAUNCHER"));
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// In a new process: gives up root for the user nobody, with no groups of
// root's left. False when that user is missing or the change fails.
bool become_nobody() {
    const struct passwd *nobody = getpwnam("nobody");
    // The order matters: setuid comes last because once root is given up the process may no longer
    // change its groups. getpwnam returns null for an unknown user, and the && then stops before
    // nobody is read.
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// True when `name` can be started by the present user: a path, or a word
// found on PATH, as execvp looks for it.
bool startable(const std::string &name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    std::string path = env("PATH");
    // Walks the parts of PATH between colons. "/bin::/opt" tries /bin, then the present folder for
    // the empty part, then /opt; an empty PATH is one empty part and so also means the present
    // folder.
    for (size_t from = 0;;) {
        const size_t colon = path.find(':', from);
        const std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        from = colon + 1;
    }
}

// True when the user nobody can start each of `programs`; asked in a child
// process that becomes that user.
bool nobody_can_start(const std::vector<std::string> &programs) {
    // The change of user cannot be undone, so it is made in a child and the answer travels back as
    // the exit status: 0 for yes, anything else for no.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // _exit skips the exit handlers and stream buffers inherited from the test process, which
        // would otherwise be run and flushed a second time here.
        if (!become_nobody()) _exit(2);
        for (const std::string &p : programs)
            if (!startable(p)) _exit(1);
        _exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A copy of the program in a fresh folder that every user may enter, so that
// a run as nobody does not depend on where the build lies (a clone in a
// folder only its owner enters). Removed with everything in it at the end.
class ProgramCopy {
public:
    // Ends with either path_ or problem_ set, so problem() has to be looked at before path() is
    // used. It does not throw when nobody merely cannot start the program.
    ProgramCopy() {
        const std::string exe = program();
        const std::vector<std::string> launcher = split_words(env("HITSCALE_LAUNCHER"));
        if (!getpwnam("nobody")) {
            problem_ = "there is no user nobody to run the program as";
            return;
        }
        if (!launcher.empty() && !nobody_can_start({launcher[0]})) {
            problem_ = "the user nobody cannot start the launcher " + launcher[0];
            return;
        }
        const std::string bytes = read_bytes(exe);
        std::vector<std::string> bases;
        // The order is the order of trial, with TMPDIR first when it is set. Repeats are dropped:
        // with TMPDIR=/tmp the list is /tmp, /var/tmp, /dev/shm.
        for (const std::string &base : {env("TMPDIR"), std::string("/tmp"), std::string("/var/tmp"),
                                        std::string("/dev/shm")})
            if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
        // A folder on a file system mounted without the right to run
        // programs, or below one that nobody may enter, is passed over.
        for (const std::string &base : bases) {
            std::string folder = base + "/hitscale-program-XXXXXX";
            if (!mkdtemp(&folder[0])) continue;
            // The copy keeps the program's file name. If exe has no slash, rfind gives npos, and
            // npos + 1 wraps to 0, which takes the whole name.
            const std::string copy = folder + "/" + exe.substr(exe.rfind('/') + 1);
            try {
                write_bytes(copy, bytes);
            } catch (const std::exception &) {
                remove_tree(folder);
                continue;
            }
            // mkdtemp makes a folder that its owner alone may enter, and the written file has no
            // right to execute, so both modes must be widened before nobody is asked to try the
            // copy.
            if (chmod(folder.c_str(), 0755) == 0 && chmod(copy.c_str(), 0755) == 0 && nobody_can_start({copy})) {
                folder_ = folder;
                path_ = copy;
                return;
            }
            remove_tree(folder);
        }
        problem_ = "the user nobody can start no copy of the program in any of the folders tried (";
        for (size_t i = 0; i < bases.size(); ++i) problem_ += (i ? ", " : "") + bases[i];
        problem_ += ")";
    }
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;
    ~ProgramCopy() {
        // folder_ is set only once a copy has passed the trial; folders that failed were already
        // removed in the constructor.
        if (!folder_.empty()) remove_tree(folder_);
    }
    const std::string &path() const { return path_; }
    // Why nobody cannot run the program from here; empty when it can.
    const std::string &problem() const { return problem_; }

private:
    std::string folder_;
    std::string path_;
    std::string problem_;
};

namespace {

// The copy a run as nobody starts, or none for any other run.
std::unique_ptr<ProgramCopy> copy_for(const Options &options) {
    // A test process that is not root cannot change user, so it starts the program itself as the
    // user it already is.
    if (!options.as_nobody || geteuid() != 0) return nullptr;
    std::unique_ptr<ProgramCopy> copy(new ProgramCopy);
    if (!copy->problem().empty()) throw std::runtime_error(copy->problem());
    return copy;
}

// In the new process of a run, standard output as `options` has it.
void place_output(const Options &options) {
    switch (options.out) {
    case Options::Out::captured:
        return;
    case Options::Out::closed:
        close(STDOUT_FILENO);
        return;
    case Options::Out::broken_pipe: {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
        // The pipe was made after the fork, so this process holds its sole reading end. Once that
        // is closed, a write to standard output raises SIGPIPE, or fails with EPIPE where the
        // signal is ignored.
        close(ends[0]);
        close(ends[1]);
        return;
    }
    case Options::Out::file: {
        // There is no O_CREAT, so the file must exist beforehand, and O_APPEND keeps what it
        // holds. The descriptor that dup2 makes does not inherit O_CLOEXEC, so standard output
        // stays open across execvp.
        const int fd = open(options.out_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
        close(fd);
        return;
    }
    }
}

// In the new process of a run: standard output, the folder, the limits, the
// environment, `setup`, the user, then the program; never returns. SIGPIPE
// takes its default action, as a shell leaves it.
[[noreturn]] void start_program(std::vector<std::string> &words, const Options &options, Process::Setup setup,
                                long setup_argument) {
    // An ignored signal stays ignored through fork and execvp, and run() and Process::answer
    // ignore SIGPIPE in the test process. Without this line a later run would start with it
    // ignored.
    signal(SIGPIPE, SIG_DFL);
    place_output(options);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // A negative limit means none, while 0 is a real limit that lets no file grow at all.
    if (options.file_size_limit >= 0) {
        // Ignoring SIGXFSZ survives execvp, so a write beyond the limit fails with EFBIG instead
        // of killing the program.
        if (options.size_signal_ignored) signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
        const struct rlimit both = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &both) != 0) _exit(126);
    }
    for (const auto &variable : options.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
    if (setup) setup(setup_argument);
    // Comes after the output file, the folder and `setup`, which thus still have root's rights.
    // Statuses 125 to 127 report a failed start: 125 the change of user, 126 an earlier step, 127
    // execvp itself.
    if (options.as_nobody && geteuid() == 0 && !become_nobody()) _exit(125);
    std::vector<char *> pointers;
    // execvp takes an array of pointers ended by null. These point into `words`, which must not
    // change from here on.
    for (std::string &w : words) pointers.push_back(&w[0]);
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
}

}  // namespace

bool launched() { return !env("HITSCALE_LAUNCHER").empty(); }

bool on_windows() { return env("HITSCALE_WINDOWS") == "1"; }

std::string console(const std::string &text) {
    if (!on_windows()) return text;
    std::string out;
    for (char c : text) {
        // "a\nb\n" becomes "a\r\nb\r\n". Text that already has "\r\n" would get a second '\r', so
        // callers pass plain '\n'.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// `out` is given with plain '\n' line ends, since console() adapts it. EXPECT rather than ASSERT
// lets one failing run report signal, status and output together.
void expect_run(const Result &r, int status, const std::string &out) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, console(out));
}

std::string program_path(const std::string &path) {
    // Only absolute paths are rewritten: "/tmp/a" becomes "Z:\tmp\a", while "a/b" stays as it is.
    if (!on_windows() || path.empty() || path[0] != '/') return path;
    std::string p = "Z:" + path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

std::vector<std::pair<std::string, std::string>> journal_environment(const std::string &folder) {
    std::vector<std::pair<std::string, std::string>> env = {{"XDG_STATE_HOME", folder}};
    // XDG_STATE_HOME names the parent of the journal folder, but this variable names the journal
    // folder itself, hence the added "/hitscale".
    if (on_windows()) env.push_back({"HITSCALE_JOURNAL_FOLDER", program_path(folder + "/hitscale")});
    return env;
}

Result run(const std::vector<std::string> &args, const Options &options) {
    // Held until run() returns, which is after the child has been waited for, so the copied file
    // exists for the whole run.
    std::unique_ptr<ProgramCopy> copy = copy_for(options);
    std::vector<std::string> argv = command_of(copy ? copy->path() : program(), args);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // dup2 has placed the needed ends at 0, 1 and 2. If the child kept the writing end of its
        // own input, it would never see end of input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        start_program(argv, options, nullptr, 0);
    }
    // While the test process held a writing end of the output pipes, read would not return 0 and
    // the loop below would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The program may end without reading its input; the write then fails with EPIPE instead of
    // killing the test process. The setting stays in force after run() returns.
    signal(SIGPIPE, SIG_IGN);

    Result result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    // With no input the pipe is closed at once, so the program reads end of input straight away.
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    // Both output streams are watched together, because reading one to its end first would stall
    // as soon as the program filled the other's pipe. Unsent input does not keep the loop going.
    while (out_fd >= 0 || err_fd >= 0) {
        struct pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Any event counts, including POLLHUP and POLLERR: the read or write that follows then
            // returns 0 or an error, and that closes the descriptor.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t k = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (k > 0) written += static_cast<size_t>(k);
                if (k < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t k = read(fds[i].fd, buf, sizeof buf);
            std::string &sink = fds[i].fd == out_fd ? result.out : result.err;
            if (k > 0) {
                sink.append(buf, static_cast<size_t>(k));
            } else {
                close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    // Still open when the program closed both outputs before taking all its input.
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // One of the two conditions holds, and the other field keeps the value that Result starts
    // with.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> command(const std::vector<std::string> &args) { return command_of(program(), args); }

// Makes and tries a real copy, just as a run as nobody would, and returns the reason for failure
// or "". Without root it is "" too, as copy_for then changes no user. The trial copy is removed
// before the caller goes on.
std::string unprivileged_run_problem() {
    if (geteuid() != 0) return "";
    return ProgramCopy().problem();
}

namespace {

// An unnamed file holding `bytes`, positioned at its start.
int unnamed_file(const std::string &bytes) {
    char name[] = "/tmp/hitscale-io-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the file alive after its name is gone, so the space is freed when
    // the last descriptor closes, even if a test crashes.
    unlink(name);
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write the input");
    // The write left the offset at the end, and the program, which shares this offset, would read
    // nothing.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string whole(int fd) {
    std::string bytes;
    char buf[65536];
    // This moves the offset shared with the child, so it suits a run that has ended; shows_at_end
    // uses pread for one still going.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(k));
    return bytes;
}

}  // namespace

// Returns as soon as the child is forked. Output goes to files rather than pipes, so the program
// cannot stall on a full pipe while the test does something else.
Process::Process(const std::vector<std::string> &args, const Options &options, Setup setup, long setup_argument)
    : copy_(copy_for(options)) {
    std::vector<std::string> words = command_of(copy_ ? copy_->path() : program(), args);
    int in_fd = -1;
    // With answer_later the input is a pipe that answer() fills and closes; until then the program
    // waits when it reads. Otherwise the whole input is ready in a file.
    if (options.answer_later) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
        in_fd = ends[0];
        in_fd_ = ends[1];
    } else {
        in_fd = unnamed_file(options.input);
    }
    out_fd_ = unnamed_file("");
    err_fd_ = unnamed_file("");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (dup2(in_fd, 0) < 0 || dup2(out_fd_, 1) < 0 || dup2(err_fd_, 2) < 0) _exit(126);
        // The child must drop its copy of the writing end, or its input would not end when
        // answer() closes the test's copy.
        if (in_fd_ >= 0) close(in_fd_);
        start_program(words, options, setup, setup_argument);
    }
    close(in_fd);
}

void Process::answer(const std::string &text) {
    if (in_fd_ < 0) return;
    signal(SIGPIPE, SIG_IGN);
    // write may take only part of the text, so `done` counts what has gone. An error, such as the
    // program having ended, stops the loop quietly.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(in_fd_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closing gives the program end of input, so there is one answer per run; a second call finds
    // -1 and returns.
    close(in_fd_);
    in_fd_ = -1;
}

bool Process::shows_at_end(const std::string &text) {
    // A limit of 20 seconds keeps a program that neither prints the text nor ends from hanging the
    // test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // pread leaves the offset, which the run writes at, where it is.
        std::string out;
        char buf[65536];
        for (ssize_t k; (k = pread(out_fd_, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0;)
            out.append(buf, static_cast<size_t>(k));
        if (out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0) return true;
        if (done() || std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Process::~Process() {
    if (in_fd_ >= 0) close(in_fd_);
    // Killing and then waiting leaves no zombie behind. The members, copy_ among them, are
    // destroyed after this body, so the program has ended before its copied file is removed.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void Process::kill(int signal) {
    // Once the child is reaped its number may be given to another process, so no signal is sent
    // then.
    if (!reaped_) ::kill(pid_, signal);
}

bool Process::done() {
    if (reaped_) return true;
    // WNOHANG returns at once with 0 while the child runs. A child can be reaped once, so its
    // status is kept in status_ for a later wait().
    const pid_t got = waitpid(pid_, &status_, WNOHANG);
    if (got == pid_) reaped_ = true;
    return reaped_;
}

Result Process::wait() {
    // Skipped if done() has already reaped the child, and calling wait() again is allowed: status
    // and output are then read from what was kept.
    while (!reaped_) {
        if (waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
        else if (errno != EINTR) break;
    }
    Result result;
    if (WIFEXITED(status_)) result.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = whole(out_fd_);
    result.err = whole(err_fd_);
    return result;
}

TempDir::TempDir() {
    std::string base = env("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string templ = base + "/hitscale-test-XXXXXX";
    // mkdtemp replaces the X's inside templ itself, so templ holds the real path afterwards.
    if (!mkdtemp(&templ[0])) throw std::runtime_error("mkdtemp failed");
    chmod(templ.c_str(), 0777);  // so that an unprivileged run can write here too
    path_ = templ;
}

TempDir::~TempDir() { remove_tree(path_); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that cannot be opened gives an empty list, just as an empty one does.
std::vector<std::string> folder_entries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        for (dirent *e; (e = readdir(d)) != nullptr;)
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Keys are paths relative to `top`: with rel "a" and the entry "b", the key is "a/b". Folders get
// no key, so an empty one leaves no trace. stat follows links, so a link to a folder is walked
// like a folder.
void collect_files(const std::string &top, const std::string &rel, std::map<std::string, std::string> &all) {
    for (const std::string &name : folder_entries(rel.empty() ? top : top + "/" + rel)) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((top + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            collect_files(top, path, all);
        else
            all[path] = read_bytes(top + "/" + path);
    }
}

}  // namespace

std::map<std::string, std::string> tree_files(const std::string &top) {
    std::map<std::string, std::string> all;
    collect_files(top, "", all);
    return all;
}

void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_tree(const std::string &top, const std::map<std::string, std::string> &files) {
    for (const auto &f : files) {
        // Makes each parent in turn: "a/b/c" creates a, then a/b. A folder that exists already
        // makes mkdir fail harmlessly, and one that could not be made shows up when write_bytes
        // throws. `top` itself must exist.
        for (size_t slash = f.first.find('/'); slash != std::string::npos; slash = f.first.find('/', slash + 1))
            mkdir((top + "/" + f.first.substr(0, slash)).c_str(), 0755);
        write_bytes(top + "/" + f.first, f.second);
    }
}

std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives this text instead of an exception, so a comparison of
    // contents fails with a readable message.
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace cli

namespace {

// The runs' journal folder ($XDG_STATE_HOME/hitscale) lies in a folder of
// this test process's own, so that no test reads or writes the user's.
struct StateHome {
    cli::TempDir dir;
    // `dir` is built before this body runs, so its path is ready. Child processes inherit the
    // variable, unless Options::environment replaces it for a run.
    StateHome() { setenv("XDG_STATE_HOME", dir.path().c_str(), 1); }
};
// Being static, it is built before main and destroyed when the process exits, which removes the
// folder.
const StateHome state_home;

}  // namespace

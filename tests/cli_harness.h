// Runs the built hitscale in a temporary folder and captures what it does.
//
// HITSCALE_EXE names the program. HITSCALE_LAUNCHER, when set, is a command
// put in front of it (for example "wine"); HITSCALE_WINDOWS=1 says the
// program writes its console output in Windows text mode, so expected output
// gets CR LF in place of each line feed.
#ifndef HITSCALE_CLI_HARNESS_H
#define HITSCALE_CLI_HARNESS_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct Result {
    int status = -1;      // exit status, or -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // standard output, byte for byte
    std::string err;      // standard error
};

struct Options {
    std::string input;             // bytes on standard input
    std::string cwd;               // folder to run in; empty: current
    long file_size_limit = -1;     // RLIMIT_FSIZE in bytes for the run, -1: none
    bool size_signal_ignored = true;  // with a limit: SIGXFSZ ignored, as a shell may leave it
    bool as_nobody = false;        // as root: run as the user nobody, from a copy of the program that
                                   // nobody can reach wherever the build lies (removed after the run)
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the run alone
    // Standard output: captured in Result::out; closed; a pipe whose reader
    // has gone; or the file `out_path`, opened for appending.
    enum class Out { captured, closed, broken_pipe, file };
    Out out = Out::captured;
    std::string out_path;
    // Process only: standard input is a pipe that Process::answer() writes
    // to, in place of `input`.
    bool answer_later = false;
};

// Why a run with as_nobody cannot take place here, as a sentence naming the
// reason; empty when it can. Not as root, as_nobody changes nothing and the
// result is empty.
std::string unprivileged_run_problem();

// Runs hitscale with `args` (element 0 is the first argument, not the program).
Result run(const std::vector<std::string> &args, const Options &options = {});

// The expected console text for `text` written with "\n" line ends.
std::string console(const std::string &text);

// Expects the run to have ended normally with `status` and printed exactly
// `out` (given with "\n" line ends, see console()).
void expect_run(const Result &r, int status, const std::string &out);

// True when the program runs under a launcher such as Wine or valgrind.
bool launched();

// True when the program is the Windows build: file modes, links and resource
// limits are then not those of a POSIX program.
bool on_windows();

// A fresh, empty folder that is removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Names in the folder `path`, sorted.
std::vector<std::string> folder_entries(const std::string &path);

// Every file below the folder `top`, its path relative to `top` ('/'
// between folders), with its bytes.
std::map<std::string, std::string> tree_files(const std::string &top);

void write_bytes(const std::string &path, const std::string &bytes);

// Writes each of `files` (a path below the folder `top`, '/' between
// folders, and its bytes), making the folders on the way.
void write_tree(const std::string &top, const std::map<std::string, std::string> &files);
std::string read_bytes(const std::string &path);

// The path `path` as the program sees it (a Windows path under Wine).
std::string program_path(const std::string &path);

// The variables that keep a run's save journals in `folder`/hitscale:
// XDG_STATE_HOME, and for the Windows program's test build
// HITSCALE_JOURNAL_FOLDER (Wine sets LOCALAPPDATA from its own prefix).
std::vector<std::pair<std::string, std::string>> journal_environment(const std::string &folder);

// The command that runs hitscale with `args`: the launcher's words, the
// program, then `args`.
std::vector<std::string> command(const std::vector<std::string> &args);

// A run of hitscale that goes on while the test does other things, such as
// watching the folder or sending a signal. Standard input is `input` of the
// options; standard output and error go to unnamed files, so the program
// never waits for the test. Every field of the options applies as for run();
// `setup`, when given, is called in the new process right before the program
// starts (for limits of its own). A run still going at destruction is killed.
class ProgramCopy;

class Process {
public:
    using Setup = void (*)(long argument);
    explicit Process(const std::vector<std::string> &args, const Options &options = {}, Setup setup = nullptr,
                     long setup_argument = 0);
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process();
    int pid() const { return pid_; }
    // Sends `signal` to the run; no effect once it has been waited for.
    void kill(int signal);
    // True once the run has ended (it is then waited for).
    bool done();
    // With answer_later: writes `text` to the run's standard input and
    // closes it.
    void answer(const std::string &text);
    // Waits until the run's standard output ends with `text` (true) or the
    // run ends or 20 seconds pass (false).
    bool shows_at_end(const std::string &text);
    // Waits for the end of the run and gives what it did.
    Result wait();

private:
    std::unique_ptr<ProgramCopy> copy_;  // the program nobody runs, while the run may need it
    int pid_ = -1;
    int in_fd_ = -1;  // the writing end of standard input, with answer_later
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace cli

#endif

#include "store.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tp_detail {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Holds back the signals that would end the run half way through a save, so
// that the temporary file is always either renamed or removed. A file-size
// limit then shows as a failed write (EFBIG) instead of ending the process.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGQUIT);
        held_ = pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ignoring_size_ = sigaction(SIGXFSZ, &ignore, &old_size_action_) == 0;
    }
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;
    ~SignalHold() {
        if (ignoring_size_) sigaction(SIGXFSZ, &old_size_action_, nullptr);
        if (held_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    struct sigaction old_size_action_;
    bool held_ = false;
    bool ignoring_size_ = false;
};

bool write_all(int fd, const char *data, size_t size) {
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file a save really replaces: a symbolic link is followed to its file.
bool resolve_target(const char *path, std::string &target) {
    struct stat st;
    if (::lstat(path, &st) != 0) {
        if (errno != ENOENT) return false;
        target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char *real = ::realpath(path, nullptr);
    if (!real) return false;
    target = real;
    std::free(real);
    return true;
}

}  // namespace

ReadStatus read_file(const char *path, std::vector<char> &out) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return ReadStatus::cannot_open;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::failed;
    // A regular file is read into a buffer of its size and one byte more, so
    // that the read that finds the end needs no larger one, with room behind
    // it for the loader's padding. Only a file that grows meanwhile, or one of
    // unknown size, makes the buffer grow.
    out.clear();
    if (S_ISREG(st.st_mode)) {
        if (static_cast<unsigned long long>(st.st_size) > max_input) return ReadStatus::failed;
        const size_t size = static_cast<size_t>(st.st_size);
        out.reserve(size + input_padding);
        advise_large_pages(out.data(), out.capacity());
        out.resize(size + 1);
    }
    size_t size = 0;
    for (;;) {
        if (out.size() == size) out.resize(out.size() * 2 + 65536);
        ssize_t n = ::read(fd.get(), out.data() + size, out.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadStatus::failed;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
        if (size > max_input) return ReadStatus::failed;
    }
    out.resize(size);
    return ReadStatus::ok;
}

bool replace_file(const char *path, const TpRawLines &raw) {
    std::string target;
    if (!resolve_target(path, target)) return false;

    // The rename would replace a file that the user may not write to, so ask
    // the file itself first.
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return false;
        Fd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.get() < 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }

    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string temp_base = (slash == std::string::npos ? std::string() : dir) + "." + name + ".hitscale-";

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Writes the new content into `fd` and makes it durable.
    auto fill = [&](int fd) {
        auto sink = [](void *context, const char *data, size_t size) {
            return write_all(*static_cast<int *>(context), data, size);
        };
        if (!write_raw_lines(raw, sink, &fd)) return false;
        if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            // Keeps the owner where the user may; a failure leaves ours.
            const int kept = ::fchown(fd, st.st_uid, st.st_gid);
            (void)kept;
        }
        return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    };

    SignalHold hold;
    std::string temp;
    bool ok = false;
#if defined(O_TMPFILE)
    // A file without a name until it is complete: a run killed while writing
    // leaves nothing in the folder. It gets its name only for the rename.
    {
        Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.get() >= 0) {
            if (!fill(fd.get())) return false;
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            for (unsigned attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
                std::string candidate = temp_base + std::to_string(::getpid()) + "-" + std::to_string(attempt);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    temp = std::move(candidate);
                else if (errno != EEXIST)
                    break;
            }
            if (!temp.empty()) ok = ::close(fd.release()) == 0;
        }
    }
#endif
    if (temp.empty()) {
        // No unnamed files here (or no way to name one): a named temporary file.
        temp = temp_base + "XXXXXX";
        Fd fd(::mkstemp(&temp[0]));
        if (fd.get() < 0) return false;
        ok = fill(fd.get());
        if (::close(fd.release()) != 0) ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    Fd folder(::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
}

}  // namespace tp_detail

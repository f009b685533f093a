/*
 * Opens, identifies and reads a file through a POSIX descriptor. The kind, identity and size come
 * from the open descriptor, so they describe the very file that is read even if the path is
 * replaced meanwhile.
 */
#include "source_fs.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace source_fs {

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Opened File::open(const std::string &path, Identity &identity) {
    // O_NONBLOCK makes opening a FIFO without a writer return at once; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = errno;
        return error_ == ENOENT || error_ == ENOTDIR ? Opened::absent : Opened::failed;
    }
    // Stored before the checks, so the destructor closes it whichever way this returns.
    handle_ = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        return Opened::failed;
    }
    if (S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
        return Opened::folder;
    }
    if (!S_ISREG(st.st_mode)) return Opened::not_regular;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.file = static_cast<uint64_t>(st.st_ino);
    // In nanoseconds: 2 s and 5 ns give 2000000005.
    identity.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size_ = static_cast<uint64_t>(st.st_size);
    return Opened::regular;
}

long long File::read(char *at, size_t room) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), at, room);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = errno;
        return -1;
    }
}

int no_memory() { return ENOMEM; }

}  // namespace source_fs

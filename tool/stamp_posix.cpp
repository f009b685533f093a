/*
 * Stamps a file by reading it whole through one descriptor, from which identity and modification
 * time are taken as well.
 */
#include "stamp.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out. A returned errno is copied before this destructor runs,
// so close() cannot alter it.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int read_stamp(const std::string &path, FileStamp &stamp) {
    // Not blocking: a FIFO put in the file's place must not hold the run.
    const Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) return errno;
    struct stat st;
    if (fstat(file.fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return -1;
    // The colon keeps pairs apart: 1 and 23 would otherwise read the same as 12 and 3.
    stamp.identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    Digest digest;
    std::vector<char> buffer(size_t{1} << 20);
    uint64_t size = 0;
    for (;;) {
        const ssize_t n = read(file.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        digest.add(buffer.data(), static_cast<size_t>(n));
        // The size is the count of digested bytes, not st_size, so size and digest describe the
        // same data.
        size += static_cast<uint64_t>(n);
    }
    stamp.size = size;
    stamp.digest = digest.value();
    return 0;
}

// Reading a file on POSIX systems, and the system's error texts.
#include "errors.h"
#include "handle.h"
#include "load.h"
#include "textparser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tp_detail {
using files::Fd;

ReadStatus read_file(const char *path, Bytes &out) {
    // Without blocking: a FIFO that no one writes to does not hold the open.
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return fail(), ReadStatus::cannot_open;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(), ReadStatus::failed;
    if (S_ISDIR(st.st_mode)) return fail(error_is_folder), ReadStatus::failed;
    if (!S_ISREG(st.st_mode)) return fail(0), ReadStatus::failed;
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    return read_to_end(out, &size, [&fd](char *at, size_t room) -> long long {
        for (;;) {
            const ssize_t n = ::read(fd.get(), at, room);
            if (n >= 0) return n;
            if (errno != EINTR) return fail(), -1;
        }
    });
}

}  // namespace tp_detail

extern "C" const char *tp_error_text(int code) { return files::error_text(code); }

// What reading a run's files asks of the file system, one implementation per
// platform. Paths are UTF-8 on Windows.
#ifndef HITSCALE_SOURCE_FS_H
#define HITSCALE_SOURCE_FS_H

#include "source.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace source_fs {

enum class Opened {
    regular,      // open for reading
    folder,       // a folder: error() is what the system gives for one
    not_regular,  // a FIFO, a device, a socket; not read
    absent,       // nothing of that name (or a part in front is no folder)
    failed        // error() tells why
};

// A file open for reading; closed at the end of its life.
class File {
public:
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // Opens `path` for reading without waiting for a writer, links followed,
    // and, for a regular file, sets the device, file and modification time
    // of `identity` and size() from the open handle. Once only.
    Opened open(const std::string &path, Identity &identity);
    // The system's code of the failure of open() or read().
    int error() const { return error_; }
    // The size of the regular file opened, in bytes.
    uint64_t size() const { return size_; }
    // Reads at most `room` bytes to `at`: how many, 0 at the end, or -1 on a
    // failure, with errno (GetLastError() on Windows) and error() set.
    long long read(char *at, size_t room);

private:
    intptr_t handle_ = -1;  // the descriptor, or the HANDLE
    int error_ = 0;
    uint64_t size_ = 0;
};

// The system's code for a lack of memory.
int no_memory();

}  // namespace source_fs

#endif

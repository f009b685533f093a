// What tells that a file is still the one a run read: which file it is, its
// size, its modification time and a digest of its bytes.
#ifndef HITSCALE_STAMP_H
#define HITSCALE_STAMP_H

#include <cstddef>
#include <cstdint>
#include <string>

struct FileStamp {
    std::string identity;     // as file_identity gives it (device and inode; volume serial and file index)
    uint64_t size = 0;
    int64_t modified = 0;     // the modification time, in the system's finest unit
    uint64_t digest = 0;      // of every byte, in order (Digest)

    bool operator==(const FileStamp &other) const {
        return identity == other.identity && size == other.size && modified == other.modified &&
               digest == other.digest;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// A 64-bit digest of bytes given in pieces of any length: the same bytes
// give the same value however they are cut.
class Digest {
public:
    void add(const char *data, size_t size);
    uint64_t value() const;

private:
    void word(uint64_t w);

    uint64_t state_ = 0x9E3779B97F4A7C15ull;
    uint64_t total_ = 0;
    uint64_t pending_ = 0;  // the bytes of a word not yet complete, first in the low bits
    unsigned pending_count_ = 0;
};

// Reads the regular file at `path` (UTF-8 on Windows; links followed) whole
// and sets `stamp` to its stamp. Returns 0 when done; else the system's
// error code (errno, GetLastError()) of what failed, or -1 for a file that
// is not a regular file, with `stamp` unspecified. Holds no handle once it
// returns.
int read_stamp(const std::string &path, FileStamp &stamp);

#endif

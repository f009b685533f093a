// A 64-bit digest of a stream of bytes that come in pieces of any size: the
// same bytes give the same digest however they are cut. It tells whether a
// file's bytes are still those read; it is no defence against someone who
// makes two files alike on purpose.
#ifndef HITSCALE_DIGEST_H
#define HITSCALE_DIGEST_H

#include <cstddef>
#include <cstdint>

// XXH64 with seed 0, computed as the bytes come.
class Digest {
public:
    // Takes the `size` bytes at `data` as the next of the stream.
    void add(const char *data, size_t size);
    // The digest of every byte added so far.
    uint64_t value() const;

private:
    uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ull, 0xC2B2AE3D27D4EB4Full, 0, 0x61C8864E7A143579ull};
    unsigned char pending_[32] = {};  // the bytes of a stripe not complete yet
    size_t pending_size_ = 0;
    uint64_t total_ = 0;
};

#endif

/*
 * Computes the digest as bytes arrive: whole 32-byte stripes are mixed into four lanes, and a
 * remainder of 0 to 31 bytes waits in the pending buffer for the next piece. value() finishes on a
 * local copy, so it can be asked for midway and more bytes added afterwards.
 */
#include "digest.h"

#include <cstring>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// `bits` must lie between 1 and 63, since a shift by 64 is undefined.
inline uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// The bytes at `p` as a little-endian number, whatever the machine's order.
inline uint64_t read64(const unsigned char *p) {
    // Copied rather than dereferenced, because `p` may have any alignment.
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    x = __builtin_bswap64(x);
#endif
    return x;
}
inline uint64_t read32(const unsigned char *p) {
    return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
}

inline uint64_t round(uint64_t lane, uint64_t input) { return rotate(lane + input * kPrime2, 31) * kPrime1; }

inline uint64_t merge(uint64_t hash, uint64_t lane) { return (hash ^ round(0, lane)) * kPrime1 + kPrime4; }

// One stripe of 32 bytes into the four lanes.
inline void stripe(uint64_t *lanes, const unsigned char *p) {
    lanes[0] = round(lanes[0], read64(p));
    lanes[1] = round(lanes[1], read64(p + 8));
    lanes[2] = round(lanes[2], read64(p + 16));
    lanes[3] = round(lanes[3], read64(p + 24));
}

}  // namespace

void Digest::add(const char *data, size_t size) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    total_ += size;
    if (pending_size_) {
        // With 20 bytes pending, a piece of 5 is taken whole and 25 wait. A piece of 50 gives 12
        // to complete the stripe, 32 go in directly as the next one, and 6 are left pending.
        const size_t take = size < 32 - pending_size_ ? size : 32 - pending_size_;
        std::memcpy(pending_ + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        size -= take;
        if (pending_size_ < 32) return;
        stripe(lanes_, pending_);
        pending_size_ = 0;
    }
    for (; size >= 32; p += 32, size -= 32) stripe(lanes_, p);
    std::memcpy(pending_, p, size);
    pending_size_ = size;
}

uint64_t Digest::value() const {
    uint64_t hash;
    // Below 32 bytes no stripe has been completed, so the lanes still hold their starting values
    // and are left out.
    if (total_ >= 32) {
        hash = rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) + rotate(lanes_[3], 18);
        for (const uint64_t lane : lanes_) hash = merge(hash, lane);
    } else {
        hash = kPrime5;
    }
    hash += total_;
    const unsigned char *p = pending_;
    size_t left = pending_size_;
    // The pending bytes go in by falling size: 31 of them make three steps of 8, one of 4 and
    // three single bytes.
    for (; left >= 8; p += 8, left -= 8) hash = rotate(hash ^ round(0, read64(p)), 27) * kPrime1 + kPrime4;
    if (left >= 4) {
        hash = rotate(hash ^ (read32(p) * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        left -= 4;
    }
    for (; left; ++p, --left) hash = rotate(hash ^ (*p * kPrime5), 11) * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    return hash ^ (hash >> 32);
}

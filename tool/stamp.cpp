/*
 * Computes a 64-bit digest from eight-byte words, carrying an incomplete word from one add() to
 * the next so that the cuts between pieces do not matter.
 */
#include "stamp.h"

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

constexpr uint64_t rotate(uint64_t x, int by) { return (x << by) | (x >> (64 - by)); }

}  // namespace

void Digest::word(uint64_t w) { state_ = rotate(state_ ^ (w * kPrime2), 31) * kPrime1; }

// With 3 bytes pending, a piece of 15 gives 5 to complete that word, 8 as a whole word and 2 that
// stay pending.
void Digest::add(const char *data, size_t size) {
    total_ += size;
    size_t i = 0;
    for (; i < size && pending_count_ != 0; ++i) {
        pending_ |= uint64_t{static_cast<unsigned char>(data[i])} << (8 * pending_count_);
        if (++pending_count_ == 8) {
            word(pending_);
            pending_ = 0;
            pending_count_ = 0;
        }
    }
    for (; i + 8 <= size; i += 8) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(data + i);
        // Built byte by byte, so the value does not depend on the machine's byte order or on
        // alignment.
        word(uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
             uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 | uint64_t{b[7]} << 56);
    }
    for (; i < size; ++i) pending_ |= uint64_t{static_cast<unsigned char>(data[i])} << (8 * pending_count_++);
}

uint64_t Digest::value() const {
    // The total keeps inputs apart that differ only in zero bytes at the end, which leave pending_
    // the same.
    uint64_t h = rotate(state_ ^ (pending_ * kPrime2), 31) * kPrime1 ^ total_;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime1;
    return h ^ (h >> 32);
}

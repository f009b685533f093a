// The digest that tells whether a file's bytes are still those read.
#include "digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t digest_of(const std::string &bytes) {
    Digest d;
    d.add(bytes.data(), bytes.size());
    return d.value();
}

}  // namespace

// XXH64 with seed 0, as published for these inputs: the lanes (32 bytes and
// more), the eight, four and one byte steps of the tail.
TEST(Digest, KnownValues) {
    EXPECT_EQ(digest_of(""), 0xEF46DB3751D8E999ull);
    EXPECT_EQ(digest_of("a"), 0xD24EC4F1A98C6E5Bull);
    EXPECT_EQ(digest_of("abc"), 0x44BC2CF5AD770999ull);
}

// However the bytes are cut into pieces, the digest is the same; one byte
// changed, dropped or added anywhere changes it.
TEST(Digest, PiecesOfAnySizeAndEveryByteCounts) {
    std::mt19937 random(7);
    std::string bytes(5000, '\0');
    for (char &c : bytes) c = static_cast<char>(random());
    const uint64_t whole = digest_of(bytes);
    for (const size_t most : {size_t{1}, size_t{3}, size_t{31}, size_t{32}, size_t{33}, size_t{100}, size_t{4096}}) {
        SCOPED_TRACE(most);
        Digest d;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % most);
            d.add(bytes.data() + at, n);
            at += n;
        }
        EXPECT_EQ(d.value(), whole);
    }
    std::vector<uint64_t> seen = {whole};
    for (const size_t at : {size_t{0}, size_t{31}, size_t{32}, size_t{2500}, bytes.size() - 1}) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 1);
        std::string shorter = bytes;
        shorter.erase(at, 1);
        std::string longer = bytes;
        longer.insert(at, 1, '\0');
        for (const std::string *other : {&flipped, &shorter, &longer}) {
            const uint64_t value = digest_of(*other);
            for (const uint64_t before : seen) EXPECT_NE(value, before) << "byte " << at;
            seen.push_back(value);
        }
    }
}

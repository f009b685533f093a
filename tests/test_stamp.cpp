// What tells a run that a file is still the one it read: the digest of its
// bytes and the stamp of a file on disk.
#include "character.h"
#include "stamp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cuts are ascending offsets into the bytes, not lengths: each piece runs from the cut before
// it to this one, and the add behind the loop takes the rest. With cuts 3 and 11 on 1000 bytes the
// pieces are 3, 8 and 989 bytes long. A repeated offset gives an empty piece; an offset below the
// one before it would wrap the unsigned length around.
uint64_t digest_of(const std::string &bytes, const std::vector<size_t> &cuts) {
    Digest digest;
    size_t at = 0;
    for (size_t cut : cuts) {
        digest.add(bytes.data() + at, cut - at);
        at = cut;
    }
    digest.add(bytes.data() + at, bytes.size() - at);
    return digest.value();
}

// Byte i is (i * 131 + 7) mod 256, so the string starts 7, 138, 13. As 131 is odd, all 256 values
// come up before the pattern repeats, NUL among them, and neighbours differ.
std::string bytes_of(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

}  // namespace

TEST(Digest, TheSameBytesGiveTheSameValueHoweverTheyAreCut) {
    const std::string bytes = bytes_of(1000);
    const uint64_t whole = digest_of(bytes, {});
    // No offset exceeds the 1000 bytes. The list 0, 0, 8, 8, 16 mixes in empty pieces, which must
    // not alter the value.
    const std::vector<std::vector<size_t>> cuts = {
        {1}, {7}, {8}, {9}, {1, 2, 3, 4, 5, 6, 7}, {3, 11, 12, 500, 999}, {0, 0, 8, 8, 16}, {999},
    };
    for (const std::vector<size_t> &c : cuts) EXPECT_EQ(digest_of(bytes, c), whole) << testing::PrintToString(c);
    std::vector<size_t> every;
    for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(digest_of(bytes, every), whole);
}

TEST(Digest, AnyChangeOfTheBytesChangesTheValue) {
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        const std::string bytes = bytes_of(n);
        const uint64_t value = digest_of(bytes, {});
        EXPECT_NE(digest_of(bytes + '\0', {}), value);  // a NUL behind: another length
        for (size_t i = 0; i < n; ++i) {
            std::string changed = bytes;
            // Flipping the lowest bit makes the byte differ whatever it was.
            changed[i] = static_cast<char>(changed[i] ^ 1);
            EXPECT_NE(digest_of(changed, {}), value) << i;
            // Swapping two equal bytes would give the same string, and the digests would rightly
            // be equal.
            if (i + 1 < n && bytes[i] != bytes[i + 1]) {
                std::string swapped = bytes;
                std::swap(swapped[i], swapped[i + 1]);
                EXPECT_NE(digest_of(swapped, {}), value) << i;
            }
        }
    }
}

TEST(ReadStamp, AFileItsIdentitySizeTimeAndDigest) {
    char folder[] = "/tmp/hitscale-stamp-XXXXXX";
    // mkdtemp writes the name it chose over the Xs, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/a.cns";
    const std::string bytes = bytes_of(3 << 20);  // more than one read
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing flushes what stdio still buffers; the stamp has to be taken after this to see all
    // 3145728 bytes.
    ASSERT_EQ(std::fclose(f), 0);

    FileStamp stamp;
    ASSERT_EQ(read_stamp(file, stamp), 0);
    std::string identity;
    ASSERT_TRUE(file_identity(file, identity));
    EXPECT_EQ(stamp.identity, identity);
    EXPECT_EQ(stamp.size, bytes.size());
    EXPECT_EQ(stamp.digest, digest_of(bytes, {}));
    FileStamp again;
    ASSERT_EQ(read_stamp(file, again), 0);
    EXPECT_EQ(again, stamp);

    // A new time alone is a change; so is another file in its place.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(read_stamp(file, again), 0);
    EXPECT_NE(again, stamp);
    EXPECT_EQ(again.digest, stamp.digest);

    EXPECT_EQ(read_stamp(std::string(folder) + "/none.cns", again), ENOENT);
    EXPECT_EQ(read_stamp(folder, again), -1);  // a folder is no regular file
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_stamp(fifo, again), -1);  // and does not wait for a writer
    // rmdir removes only an empty folder, so what was made in it goes first.
    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(folder);
}

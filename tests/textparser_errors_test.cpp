// Why a call failed: the reason each failing call leaves for tp_last_error,
// and the system's text for it.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::File;

std::string new_folder() {
    std::string name = "/tmp/hitscale-errors-XXXXXX";
    return mkdtemp(&name[0]) ? name : std::string();
}

// A folder holding the file t.cns, the folder "folder" and the FIFO "fifo".
class Errors : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dir_, "");
        put("t.cns", "[State 1]\r\nvalue = 1\r\n");
        ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    void put(const std::string &name, const std::string &bytes) const {
        FILE *f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    const std::string dir_ = new_folder();
};

struct StreamCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

}  // namespace

// Each failing call sets the code of its own failure, whatever an earlier
// call left.
TEST_F(Errors, EachFailureKeepsItsOwnReason) {
    const File loaded(tp_open_edit(path("t.cns").c_str()));
    ASSERT_NE(loaded, nullptr);
    const File clean_only = test::load("[State 1]\n", 0);
    struct Row {
        const char *what;
        std::function<bool()> fails;  // true when the call failed
        int code;
    };
    const std::vector<Row> rows = {
        {"open a missing file", [&] { return tp_open_edit(path("none.cns").c_str()) == nullptr; }, ENOENT},
        {"open in a missing folder", [&] { return tp_open_edit_options(path("no/t.cns").c_str(), 1) == nullptr; },
         ENOENT},
        {"open a folder", [&] { return tp_open_edit(path("folder").c_str()) == nullptr; }, EISDIR},
        {"open a file as a folder", [&] { return tp_open_edit(path("t.cns/x").c_str()) == nullptr; }, ENOTDIR},
        // Opened without waiting for a writer, and not read: no system error.
        {"open a FIFO", [&] { return tp_open_edit(path("fifo").c_str()) == nullptr; }, 0},
        {"open a device", [&] { return tp_open_edit("/dev/zero") == nullptr; }, 0},
        {"save into a missing folder", [&] { return tp_save(loaded.get(), path("no/t.cns").c_str()) == 0; }, ENOENT},
        {"save over a folder", [&] { return tp_save(loaded.get(), path("folder").c_str()) == 0; }, EISDIR},
        {"begin a save over a folder",
         [&] { return tp_save_begin(loaded.get(), path("folder").c_str(), 1) == nullptr; }, EISDIR},
        {"save without raw view", [&] { return tp_save(clean_only.get(), path("t.cns").c_str()) == 0; }, 0},
        {"finish nothing", [&] { return tp_save_finish(nullptr) == 0; }, 0},
        {"write to a full device",
         [&] {
             Stream full(std::fopen("/dev/full", "wb"));
             return full && tp_write_stream(loaded.get(), full.get()) == 0;
         },
         ENOSPC},
        {"read a stream open for writing",
         [&] {
             Stream out(std::fopen(path("w.cns").c_str(), "wb"));
             return out && tp_read_stream(out.get(), 1) == nullptr;
         },
         EBADF},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (const int before : {0, EPERM}) {
            // An earlier failure with another reason, or none.
            if (before) {
                ASSERT_EQ(tp_open_edit(path("folder").c_str()), nullptr);
                ASSERT_EQ(tp_last_error(), EISDIR);
            }
            ASSERT_TRUE(row.fails());
            EXPECT_EQ(tp_last_error(), row.code);
        }
    }
}

// A call that succeeds leaves the reason of the last failure in place; the
// reason is the calling thread's own.
TEST_F(Errors, SuccessLeavesTheLastFailureAndThreadsHaveTheirOwn) {
    ASSERT_EQ(tp_open_edit(path("none.cns").c_str()), nullptr);
    const File loaded(tp_open_edit(path("t.cns").c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(tp_save(loaded.get(), path("t.cns").c_str()), 1);
    EXPECT_NE(File(test::load("x")), nullptr);
    EXPECT_EQ(tp_last_error(), ENOENT);

    int other = -1;
    std::thread([&] { other = tp_last_error(); }).join();
    EXPECT_EQ(other, 0);
    std::thread([&] {
        tp_open_edit(path("folder").c_str());
        other = tp_last_error();
    }).join();
    EXPECT_EQ(other, EISDIR);
    EXPECT_EQ(tp_last_error(), ENOENT);
}

// The text is the system's own, never NULL, also for codes it does not know.
TEST(ErrorText, IsTheSystemsMessage) {
    for (const int code : {ENOENT, EACCES, EISDIR, ENAMETOOLONG, ENOSPC, ENOMEM}) {
        SCOPED_TRACE(code);
        const std::string expected = std::strerror(code);
        EXPECT_EQ(tp_error_text(code), expected);
    }
    const char *unknown = tp_error_text(987654);
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(std::string(unknown), "");
    EXPECT_NE(tp_error_text(0), nullptr);
}

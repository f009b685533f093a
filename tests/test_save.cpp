// Saving: what tp_save writes and what it leaves in the folder.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::File;

// The tests write a small file, load it with tp_open_edit, save it and compare the bytes on disk,
// and often the folder's list of names, with what is expected. Some rewrite a value before the
// save, after the walk has entered the section that holds it. SetUp makes a fresh folder for each
// test, and path, entries and TearDown all work on it through dir_. Several fixtures use bare line
// feeds, so a completed save shows as CR LF while a refused one leaves the bytes as they were.
class Save : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the template has to be a writable array and not a
        // string literal.
        char templ[] = "/tmp/hitscale-save-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The names are collected and the folder closed before the first unlink. rmdir takes an
        // empty folder, so the files go first; unlink removes a symbolic link itself, not its
        // target.
        for (const std::string &name : entries()) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    static void write(const std::string &p, const std::string &bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        // The length is passed so that NUL bytes are written too. The stream closes on return, so
        // the file is complete before a test loads it.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened also reads as an empty string, so this alone does not tell a
    // missing file from an empty one; entries does.
    static std::string read(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir_.c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                // Other names that begin with a dot are kept, so a hidden file left behind by a
                // save would show up.
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        // readdir promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

}  // namespace

// An untouched file comes back line for line, every line ending in CR LF.
TEST_F(Save, UntouchedFileComesBackLineForLine) {
    struct Row {
        std::string before;
        std::string after;
    };
    const std::string long_line(1000, 'x');
    const std::string long_tail(3 << 20, 'z');
    const std::string dos = "[State 1]\r\ntype = S\r\n";
    // The count of 28 is needed because the second byte is a NUL, at which a plain literal would
    // end. Behind the lines of dos the leading Ctrl-Z ends the input, so the bare line feed after
    // "damage = 1" must not become CR LF.
    const std::string junk("\x1a\0\xff\r\n[State 2]\r\ndamage = 1\n\x1a", 28);
    // A Ctrl-Z right behind a carriage return is text: "a\r\x1a\r\n\x1a\x1a" is one line and a
    // tail of two bytes. One in the middle of a line cuts it, and the part in front gets a CR LF
    // of its own.
    const std::vector<Row> rows = {
        {"", ""},
        {"[S]\r\nk = 1 ; c\r\n", "[S]\r\nk = 1 ; c\r\n"},
        {"[S]\nk = 1\n", "[S]\r\nk = 1\r\n"},
        {"no line end", "no line end\r\n"},
        {"\r\n\r\n  ; only comments\r\n\t\r\n", "\r\n\r\n  ; only comments\r\n\t\r\n"},
        {long_line + "\r\n" + long_line, long_line + "\r\n" + long_line + "\r\n"},
        {std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
        {"a\rb\r\n", "a\rb\r\n"},
        {"\xEF\xBB\xBF[S]\r\n\xE9t\xE9\r\n", "\xEF\xBB\xBF[S]\r\n\xE9t\xE9\r\n"},
        // The bytes from the Ctrl-Z that ends the input come back as they were.
        {dos + "\x1a", dos + "\x1a"},
        {dos + junk, dos + junk},
        {"[S]\r\nk = 30 ; old\x1a" "k = 99\r\n", "[S]\r\nk = 30 ; old\r\n\x1a" "k = 99\r\n"},
        {"[S]\nk = 1\n; end \x1a", "[S]\r\nk = 1\r\n; end \r\n\x1a"},
        {"\x1a" "a\r\n", "\x1a" "a\r\n"},
        {"a\r\x1a\r\n\x1a\x1a", "a\r\x1a\r\n\x1a\x1a"},
        {"a\r\n\x1a" + long_tail, "a\r\n\x1a" + long_tail},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.before.substr(0, 80)));
        const std::string p = path("t.cns");
        // Each row truncates and reuses the same name, so the single entry expected below holds
        // for every row.
        write(p, row.before);
        File f(tp_open_edit(p.c_str()));
        ASSERT_TRUE(f);
        ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
        EXPECT_EQ(read(p), row.after);
        EXPECT_EQ(entries(), std::vector<std::string>{"t.cns"});
    }
}

TEST_F(Save, RewrittenValueReachesTheFileAndNothingElseChanges) {
    const std::string p = path("t.cns");
    write(p, "; head\n[State 1]\ntype = HitDef\ndamage = 30, 10   ; hit\n\n");
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    // "45, 15" is as long as "30, 10", so the three spaces in front of the comment stay.
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i, %i", 45, 15), 1);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    EXPECT_EQ(read(p), "; head\r\n[State 1]\r\ntype = HitDef\r\ndamage = 45, 15   ; hit\r\n\r\n");
    // Each save writes the raw view as it stands.
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i", 7), 1);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    // "7" is five characters shorter than "45, 15", so eight spaces follow it instead of three and
    // the comment keeps its column.
    EXPECT_EQ(read(p), "; head\r\n[State 1]\r\ntype = HitDef\r\ndamage = 7        ; hit\r\n\r\n");
}

TEST_F(Save, TailBehindACtrlZFollowsARewrittenLastLine) {
    const std::string p = path("t.cns");
    const std::string tail = "\x1a; was 30, 10\r\n\x1a";
    write(p, "[State 1]\r\ndamage = 30, 10 ; hit" + tail);
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
    // "450, 150" is two characters longer than "30, 10" but there is one space to use up, so the
    // comment touches the value and moves right by one.
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i, %i", 450, 150), 1);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    EXPECT_EQ(read(p), "[State 1]\r\ndamage = 450, 150; hit\r\n" + tail);
}

TEST_F(Save, KeepsPermissionBits) {
    const std::string p = path("t.cns");
    write(p, "a\n");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(p), "a\r\n");
}

TEST_F(Save, SymbolicLinkKeepsPointingAtItsFileWhichIsReplaced) {
    const std::string target = path("real.cns");
    const std::string link = path("link.cns");
    write(target, "a\n");
    // The relative target is resolved from the link's own folder, not from the working directory.
    ASSERT_EQ(symlink("real.cns", link.c_str()), 0);
    File f(tp_open_edit(link.c_str()));
    ASSERT_TRUE(f);
    ASSERT_EQ(tp_save(f.get(), link.c_str()), 1);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a regular file even with the
    // link intact.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(target), "a\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.cns", "real.cns"}));
}

TEST_F(Save, MissingFileIsCreated) {
    const std::string p = path("t.cns");
    write(p, "a\n");
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    const std::string other = path("new.cns");
    ASSERT_EQ(tp_save(f.get(), other.c_str()), 1);
    EXPECT_EQ(read(other), "a\r\n");
}

TEST_F(Save, FailuresLeaveEverythingAsItWas) {
    const std::string p = path("t.cns");
    write(p, "a\n");
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    EXPECT_EQ(tp_save(f.get(), path("no/such/folder.cns").c_str()), 0);
    EXPECT_EQ(tp_save(f.get(), dir_.c_str()), 0);  // a folder is no file to replace
    // The bare line feed proves that nothing was written, as a completed save would have made it
    // CR LF.
    EXPECT_EQ(read(p), "a\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.cns"});
    EXPECT_EQ(tp_save(nullptr, p.c_str()), 0);
}

TEST_F(Save, ReadOnlyFileIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any file; the end-to-end tests cover this as another user";
    const std::string p = path("t.cns");
    write(p, "a\n");
    // The folder stays writable, so the system would still let a new file be renamed over this
    // one; the refusal has to come from the file's own mode.
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    EXPECT_EQ(tp_save(f.get(), p.c_str()), 0);
    EXPECT_EQ(read(p), "a\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.cns"});
}

TEST_F(Save, WriteStream) {
    const std::string p = path("t.cns");
    write(p, "x\ny");
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    FILE *out = std::fopen(path("copy").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(tp_write_stream(f.get(), out), 1);
    // Closing flushes the stream's buffer, so it must come before the copy is read.
    std::fclose(out);
    EXPECT_EQ(read(path("copy")), "x\r\ny\r\n");
}

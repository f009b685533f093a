// Saving: what tp_save and the save in two steps write, what they leave in
// the folder, and the backup.
#include "atomic_save.h"
#include "file_error.h"
#include "parsed_file.h"
#include "save.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While not 0, link() and linkat() (but the naming of an open file) fail
// with this error, as on a file system without hard links, and opendir()
// and fdopendir() with their own; the library's calls reach these
// definitions before the C library's.
int link_error = 0;
int opendir_error = 0;

}  // namespace

extern "C" int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) {
    if (link_error && !(flags & AT_SYMLINK_FOLLOW)) {
        errno = link_error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

extern "C" int link(const char *from, const char *to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

extern "C" DIR *fdopendir(int fd) {
    if (opendir_error) {
        errno = opendir_error;
        return nullptr;
    }
    using Real = DIR *(*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdopendir"));
    return real ? real(fd) : nullptr;
}

extern "C" DIR *opendir(const char *name) {
    if (opendir_error) {
        errno = opendir_error;
        return nullptr;
    }
    const int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? nullptr : fdopendir(fd);
}

namespace {

using test::File;

class Save : public testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/hitscale-save-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        link_error = 0;
        opendir_error = 0;
        chmod(dir_.c_str(), 0700);
        for (const std::string &name : entries())
            if (unlink((dir_ + "/" + name).c_str()) != 0) rmdir((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    static void write(const std::string &p, const std::string &bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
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
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every name in the folder with the bytes of its file ("<folder>" for a
    // folder).
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> all;
        for (const std::string &name : entries()) {
            struct stat st;
            const bool folder = lstat(path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            all[name] = folder ? "<folder>" : read(path(name));
        }
        return all;
    }

    std::string dir_;
};

struct SaveDeleter {
    void operator()(TpSave *s) const { tp_save_cancel(s); }
};
// A pending save that is cancelled unless finished.
using Pending = std::unique_ptr<TpSave, SaveDeleter>;

int finish(Pending &save) { return tp_save_finish(save.release()); }

// The file at `p` loaded for editing, with its value in the first section
// doubled from 7 to 14.
File changed(const std::string &p) {
    File f(tp_open_edit(p.c_str()));
    if (f && (!tp_first_section(f.get()) || tp_set_value(f.get(), "value", "%i", 14) != 1)) f.reset();
    return f;
}

bool signal_held(int sig) {
    sigset_t now;
    sigemptyset(&now);
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

bool size_signal_ignored() {
    struct sigaction now = {};
    sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler == SIG_IGN;
}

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
    const std::string junk("\x1a\0\xff\r\n[State 2]\r\ndamage = 1\n\x1a", 28);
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
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i, %i", 45, 15), 1);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    EXPECT_EQ(read(p), "; head\r\n[State 1]\r\ntype = HitDef\r\ndamage = 45, 15   ; hit\r\n\r\n");
    // Each save writes the raw view as it stands.
    ASSERT_EQ(tp_set_value(f.get(), "damage", "%i", 7), 1);
    ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
    EXPECT_EQ(read(p), "; head\r\n[State 1]\r\ntype = HitDef\r\ndamage = 7        ; hit\r\n\r\n");
}

TEST_F(Save, TailBehindACtrlZFollowsARewrittenLastLine) {
    const std::string p = path("t.cns");
    const std::string tail = "\x1a; was 30, 10\r\n\x1a";
    write(p, "[State 1]\r\ndamage = 30, 10 ; hit" + tail);
    File f(tp_open_edit(p.c_str()));
    ASSERT_TRUE(f);
    ASSERT_NE(tp_first_section(f.get()), nullptr);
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
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(p), "a\r\n");
}

TEST_F(Save, SymbolicLinkKeepsPointingAtItsFileWhichIsReplaced) {
    const std::string target = path("real.cns");
    const std::string link = path("link.cns");
    write(target, "a\n");
    ASSERT_EQ(symlink("real.cns", link.c_str()), 0);
    File f(tp_open_edit(link.c_str()));
    ASSERT_TRUE(f);
    ASSERT_EQ(tp_save(f.get(), link.c_str()), 1);
    struct stat st;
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
    EXPECT_EQ(read(p), "a\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.cns"});
    EXPECT_EQ(tp_save(nullptr, p.c_str()), 0);
}

// Bytes saved as they are: line ends of any kind, NUL, Ctrl-Z, short and
// long runs; over a file, which keeps its mode, through a link, or anew.
TEST_F(Save, BytesAreWrittenAsTheyAre) {
    std::string large;
    for (int i = 0; large.size() < (3u << 20); ++i) large += "row " + std::to_string(i) + ",\"x\ny\"\r\n\r\x1a\n";
    const std::vector<std::string> cases = {
        "",
        "a",
        std::string("\0", 1),
        "sixteen bytes..!",
        "seventeen bytes..",
        "x\ny\r\nz\r",
        std::string("\x1a\r\r\x1a\0\n", 6),
        "\r\n\r\n\n\n\r",
        large,
    };
    const std::string p = path("t.csv");
    write(p, "old\n");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    ASSERT_EQ(symlink("t.csv", path("link.csv").c_str()), 0);
    for (const std::string &bytes : cases) {
        SCOPED_TRACE(bytes.size());
        ASSERT_EQ(tp_save_bytes(bytes.data(), bytes.size(), p.c_str()), 1);
        EXPECT_EQ(read(p), bytes);
        ASSERT_EQ(tp_save_bytes(bytes.data(), bytes.size(), path("link.csv").c_str()), 1);
        EXPECT_EQ(read(p), bytes);
        struct stat st;
        ASSERT_EQ(lstat(path("link.csv").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(entries(), (std::vector<std::string>{"link.csv", "t.csv"}));
    }
    ASSERT_EQ(tp_save_bytes(nullptr, 0, path("new.csv").c_str()), 1);
    EXPECT_EQ(read(path("new.csv")), "");
}

TEST_F(Save, BytesThatCannotBeSavedLeaveEverythingAsItWas) {
    const std::string p = path("t.csv");
    write(p, "old\n");
    EXPECT_EQ(tp_save_bytes("a", 1, path("no/such/folder.csv").c_str()), 0);
    EXPECT_EQ(tp_last_error(), ENOENT);
    EXPECT_EQ(tp_save_bytes("a", 1, dir_.c_str()), 0);
    EXPECT_EQ(tp_last_error(), EISDIR);
    EXPECT_EQ(tp_save_bytes("a", 1, nullptr), 0);
    EXPECT_EQ(tp_save_bytes(nullptr, 1, p.c_str()), 0);
    EXPECT_EQ(read(p), "old\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.csv"});
}

// Bytes cut into pieces of any size come back whole, none read past its
// end (each input is a block of its own size).
TEST(BytesAsLines, PiecesOfAnySizeComeBackWhole) {
    auto append = [](void *context, const char *data, size_t size) {
        static_cast<std::string *>(context)->append(data, size);
        return true;
    };
    for (size_t size = 0; size <= 40; ++size) {
        std::unique_ptr<char[]> data(new char[size ? size : 1]);
        for (size_t i = 0; i < size; ++i) data[i] = "a\r\n\0\x1a"[i % 5];
        for (size_t piece : {size_t{1}, size_t{5}, size_t{16}, size_t{17}, size_t{1} << 30}) {
            SCOPED_TRACE(testing::Message() << size << " bytes in pieces of " << piece);
            const tp_detail::BytesAsLines lines(data.get(), size, piece);
            EXPECT_EQ(lines.raw().raw_count, static_cast<int>((size + piece - 1) / piece));
            EXPECT_EQ(lines.raw().tail_length, 0);
            std::string out;
            ASSERT_TRUE(tp_detail::write_raw_lines(lines.raw(), append, &out));
            EXPECT_EQ(out, std::string(data.get(), size));
        }
    }
}

TEST_F(Save, ReadOnlyFileIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any file; the end-to-end tests cover this as another user";
    const std::string p = path("t.cns");
    write(p, "a\n");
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
    std::fclose(out);
    EXPECT_EQ(read(path("copy")), "x\r\ny\r\n");
}

// Large files are written in large chunks: every byte comes back, lines
// longer than a chunk, rewritten lines and the tail behind a Ctrl-Z too.
TEST_F(Save, LargeFilesComeBackByteForByte) {
    const std::string huge_line(2 << 20, 'h');  // longer than any chunk
    std::string in;
    std::string out_crlf;
    std::string out_kept;
    for (int i = 0; i < 1200000; ++i) {
        std::string line = i % 3 ? "k = " + std::to_string(i) : "exactly sixteen.";
        if (i == 5 || i == 700000 || i == 1199999) line = huge_line;
        const bool lf_only = i % 7 == 0;
        in += line + (lf_only ? "\n" : "\r\n");
        out_crlf += line + "\r\n";
        out_kept += line + (lf_only ? "\n" : "\r\n");
    }
    in += "[State 1]\r\nvalue = 5\r\nlast line";
    out_crlf += "[State 1]\r\nvalue = 12345678901\r\nlast line\r\n";
    out_kept += "[State 1]\r\nvalue = 12345678901\r\nlast line";
    const std::string tail = std::string("\x1a") + "tail\r\n";
    in += tail;
    out_crlf += tail;
    out_kept += tail;
    const std::string p = path("big.cns");
    for (const int options : {0, TP_KEEP_LINE_ENDS}) {
        write(p, in);
        File f(tp_open_edit_options(p.c_str(), options));
        ASSERT_TRUE(f);
        ASSERT_NE(tp_first_section(f.get()), nullptr);
        ASSERT_EQ(tp_set_value(f.get(), "value", "%s", "12345678901"), 1);
        ASSERT_EQ(tp_save(f.get(), p.c_str()), 1);
        ASSERT_GE(in.size(), size_t{16} << 20);
        const std::string saved = read(p);
        EXPECT_TRUE(saved == (options ? out_kept : out_crlf)) << "options " << options << ": " << saved.size()
                                                              << " bytes saved";
        // A write that fails on the way is a failure, whichever chunk it hits.
        FILE *full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(tp_write_stream(f.get(), full), 0);
        std::fclose(full);
    }
}

// ---- The save in two steps ---------------------------------------------

const char kOld[] = "[State 1]\r\nvalue = 7 ; v\r\n";
const char kNew[] = "[State 1]\r\nvalue = 14; v\r\n";

// Begin writes the new file beside the target and leaves the target alone
// (with or without a backup); cancel then leaves the folder as it was, an
// older backup included.
TEST_F(Save, CancelLeavesTheTargetAndTheFolderAsTheyWere) {
    for (const int backup : {0, 1}) {
        for (const bool older_backup : {false, true}) {
            SCOPED_TRACE(testing::Message() << "backup " << backup << ", older backup " << older_backup);
            write(path("t.cns"), kOld);
            if (older_backup) write(path("t.cns.bak"), "older");
            const std::map<std::string, std::string> before = contents();
            File f = changed(path("t.cns"));
            ASSERT_TRUE(f);
            Pending save(tp_save_begin(f.get(), path("t.cns").c_str(), backup));
            ASSERT_TRUE(save);
            EXPECT_EQ(read(path("t.cns")), kOld);
            EXPECT_GT(entries().size(), before.size()) << "the new file is not beside the target";
            save.reset();
            EXPECT_EQ(contents(), before);
            unlink(path("t.cns.bak").c_str());
        }
    }
}

// Finish puts the new bytes in place; with a backup the old bytes become
// NAME.bak beside the file replaced (behind a link too), or NAME.bak2 beside
// an older backup, which stays, with the old file's permission bits. Where the
// file system makes no hard links, the backup is a copy. Without a backup an
// older one stays.
TEST_F(Save, FinishPutsTheNewFileInPlaceAndTheOldOneAsItsBackup) {
    struct Row {
        const char *what;
        const char *given;     // the path given to the save
        int backup;
        const char *older;     // an older real.cns.bak, or nullptr
        int link_failure;      // errno of link(), 0: links work
        std::map<std::string, std::string> after;
    };
    const std::string link = "-> real.cns";
    const std::vector<Row> rows = {
        {"no backup", "real.cns", 0, nullptr, 0, {{"real.cns", kNew}}},
        {"no backup, older one kept", "real.cns", 0, "older", 0, {{"real.cns", kNew}, {"real.cns.bak", "older"}}},
        {"backup", "real.cns", 1, nullptr, 0, {{"real.cns", kNew}, {"real.cns.bak", kOld}}},
        {"backup beside an older one", "real.cns", 1, "older", 0,
         {{"real.cns", kNew}, {"real.cns.bak", "older"}, {"real.cns.bak2", kOld}}},
        {"backup of the file behind a link", "link.cns", 1, "older", 0,
         {{"link.cns", kNew}, {"real.cns", kNew}, {"real.cns.bak", "older"}, {"real.cns.bak2", kOld}}},
        {"copied backup, no hard links", "real.cns", 1, "older", EPERM,
         {{"real.cns", kNew}, {"real.cns.bak", "older"}, {"real.cns.bak2", kOld}}},
        {"copied backup, links not supported", "real.cns", 1, nullptr, EOPNOTSUPP,
         {{"real.cns", kNew}, {"real.cns.bak", kOld}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string &name : entries()) unlink(path(name).c_str());
        write(path("real.cns"), kOld);
        ASSERT_EQ(chmod(path("real.cns").c_str(), 0640), 0);
        if (row.older) write(path("real.cns.bak"), row.older);
        std::map<std::string, std::string> after = row.after;
        if (after.count("link.cns")) {
            ASSERT_EQ(symlink("real.cns", path("link.cns").c_str()), 0);
        }
        File f = changed(path(row.given));
        ASSERT_TRUE(f);
        link_error = row.link_failure;
        Pending save(tp_save_begin(f.get(), path(row.given).c_str(), row.backup));
        link_error = 0;
        ASSERT_TRUE(save);
        f.reset();  // the pending save needs the loaded file no more
        EXPECT_EQ(finish(save), 1);
        EXPECT_EQ(contents(), after);
        for (const char *name : {"real.cns", row.older ? "real.cns.bak2" : "real.cns.bak"}) {
            struct stat st;
            if (lstat(path(name).c_str(), &st) == 0 && (row.backup || std::string(name) == "real.cns")) {
                EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
            }
        }
        struct stat st;
        if (after.count("link.cns")) {
            EXPECT_TRUE(lstat(path("link.cns").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        }
    }
}

// A backup that cannot be made fails the save as a whole in its first step:
// the target, an older backup and the folder as they were.
TEST_F(Save, BackupThatCannotBeMadeFailsTheSave) {
    struct Row {
        const char *what;
        bool backup_is_folder;
        int link_failure;
        bool read_only_folder;
        int listing_failure;  // errno of opendir(), 0: it works
    };
    const std::vector<Row> rows = {
        {"NAME.bak is a folder and the folder cannot be listed", true, 0, false, EACCES},
        {"the link fails", false, EIO, false, 0},
        {"a read-only folder", false, 0, true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.read_only_folder && geteuid() == 0) continue;  // root writes there; the end-to-end tests cover it
        chmod(dir_.c_str(), 0700);
        for (const std::string &name : entries())
            if (unlink(path(name).c_str()) != 0) rmdir(path(name).c_str());
        write(path("t.cns"), kOld);
        if (row.backup_is_folder) {
            ASSERT_EQ(mkdir(path("t.cns.bak").c_str(), 0755), 0);
        }
        File f = changed(path("t.cns"));
        ASSERT_TRUE(f);
        const std::map<std::string, std::string> before = contents();
        if (row.read_only_folder) {
            ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
        }
        link_error = row.link_failure;
        opendir_error = row.listing_failure;
        EXPECT_EQ(tp_save_begin(f.get(), path("t.cns").c_str(), 1), nullptr);
        EXPECT_EQ(tp_last_error(), row.read_only_folder ? EACCES : row.link_failure | row.listing_failure);
        link_error = 0;
        opendir_error = 0;
        chmod(dir_.c_str(), 0700);
        EXPECT_EQ(contents(), before);
        // Without a backup the same file saves.
        if (!row.read_only_folder) {
            Pending save(tp_save_begin(f.get(), path("t.cns").c_str(), 0));
            ASSERT_TRUE(save);
            EXPECT_EQ(finish(save), 1);
            EXPECT_EQ(read(path("t.cns")), kNew);
        }
    }
}

// Several saves pending at once, each finished or cancelled on its own; the
// signals that end a run stay held from the first begin until the last of
// them ends, and a file size limit is no signal meanwhile.
TEST_F(Save, SeveralPendingSavesHoldTheSignalsUntilTheLastEnds) {
    const std::vector<std::string> names = {"a.cns", "b.cns", "c.cns"};
    std::vector<File> files;
    for (const std::string &name : names) {
        write(path(name), kOld);
        files.push_back(changed(path(name)));
        ASSERT_TRUE(files.back());
    }
    const bool ignored_before = size_signal_ignored();
    ASSERT_FALSE(signal_held(SIGTERM));
    std::vector<Pending> saves;
    for (size_t i = 0; i < names.size(); ++i) {
        saves.emplace_back(tp_save_begin(files[i].get(), path(names[i]).c_str(), 1));
        ASSERT_TRUE(saves.back());
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) EXPECT_TRUE(signal_held(sig)) << sig;
    EXPECT_TRUE(size_signal_ignored());
    EXPECT_EQ(finish(saves[0]), 1);
    saves[1].reset();
    EXPECT_TRUE(signal_held(SIGTERM)) << "released while a save is still pending";
    EXPECT_EQ(finish(saves[2]), 1);
    EXPECT_FALSE(signal_held(SIGTERM));
    EXPECT_EQ(size_signal_ignored(), ignored_before);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"a.cns", kNew},
                                                              {"a.cns.bak", kOld},
                                                              {"b.cns", kOld},
                                                              {"c.cns", kNew},
                                                              {"c.cns.bak", kOld}}));
}

TEST_F(Save, TwoStepsRefuseWhatCannotBeSaved) {
    write(path("t.cns"), kOld);
    File f(tp_open_edit(path("t.cns").c_str()));
    ASSERT_TRUE(f);
    File clean(tp_load_bytes(kOld, sizeof kOld - 1, 0));
    ASSERT_TRUE(clean);
    EXPECT_EQ(tp_save_begin(nullptr, path("t.cns").c_str(), 1), nullptr);
    EXPECT_EQ(tp_save_begin(f.get(), nullptr, 1), nullptr);
    EXPECT_EQ(tp_save_begin(clean.get(), path("t.cns").c_str(), 1), nullptr);  // no raw view
    EXPECT_EQ(tp_save_begin(f.get(), dir_.c_str(), 1), nullptr);
    EXPECT_EQ(tp_save_begin(f.get(), path("no/such/folder.cns").c_str(), 1), nullptr);
    EXPECT_EQ(tp_save_finish(nullptr), 0);
    tp_save_cancel(nullptr);
    EXPECT_FALSE(signal_held(SIGTERM));
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"t.cns", kOld}}));
}

// A backup name taken between the two steps is never replaced: the backup
// takes the next number when it is put in place.
TEST_F(Save, BackupNameTakenMeanwhileIsLeftAlone) {
    for (const int link_failure : {0, EPERM}) {
        SCOPED_TRACE(link_failure);
        for (const std::string &name : entries()) unlink(path(name).c_str());
        write(path("t.cns"), kOld);
        File f = changed(path("t.cns"));
        ASSERT_TRUE(f);
        link_error = link_failure;
        Pending save(tp_save_begin(f.get(), path("t.cns").c_str(), 1));
        link_error = 0;
        ASSERT_TRUE(save);
        write(path("t.cns.bak"), "meanwhile");
        EXPECT_EQ(finish(save), 1);
        EXPECT_EQ(contents(), (std::map<std::string, std::string>{
                                  {"t.cns", kNew}, {"t.cns.bak", "meanwhile"}, {"t.cns.bak2", kOld}}));
    }
}

// Temporary names are short whatever the file's name: a name of the longest
// length saves, and with a backup so does one whose backup name is of that
// length; a longer backup name fails the save before anything is written.
TEST_F(Save, LongNamesSaveWhileTheBackupNameFits) {
    struct Row {
        size_t length;     // of the file's name
        int backup;
        bool older;        // NAME.bak exists, so the backup is NAME.bak2
        bool saved;
        const char *backup_suffix;  // of the backup made
    };
    const std::vector<Row> rows = {
        {255, 0, false, true, nullptr},  {251, 1, false, true, ".bak"},
        {252, 1, false, false, nullptr}, {255, 1, false, false, nullptr}, {250, 1, true, true, ".bak2"},
        {251, 1, true, false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.length << (row.backup ? " with backup" : "")
                                        << (row.older ? ", NAME.bak taken" : ""));
        for (const std::string &name : entries()) unlink(path(name).c_str());
        const std::string name(row.length, 'n');
        write(path(name), kOld);
        if (row.older) write(path(name + ".bak"), "older");
        File f = changed(path(name));
        ASSERT_TRUE(f);
        const std::map<std::string, std::string> before = contents();
        Pending save(tp_save_begin(f.get(), path(name).c_str(), row.backup));
        if (!row.saved) {
            EXPECT_FALSE(save);
            EXPECT_EQ(tp_last_error(), ENAMETOOLONG);
            EXPECT_EQ(contents(), before);
            continue;
        }
        ASSERT_TRUE(save);
        EXPECT_EQ(finish(save), 1);
        std::map<std::string, std::string> after = before;
        after[name] = kNew;
        if (row.backup_suffix) after[name + row.backup_suffix] = kOld;
        EXPECT_EQ(contents(), after);
    }
}

namespace {

// tp_check_save's result and tp_last_error, in a child process that runs as
// the user nobody when `as_nobody` (the parent being root).
std::pair<int, int> checked(const std::string &path, int keep_backup, bool as_nobody) {
    if (!as_nobody) {
        const int ok = tp_check_save(path.c_str(), keep_backup);
        return {ok, ok ? 0 : tp_last_error()};
    }
    int fds[2];
    if (pipe(fds) != 0) return {-1, errno};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        int out[2] = {-1, -1};
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            out[0] = tp_check_save(path.c_str(), keep_backup);
            out[1] = out[0] ? 0 : tp_last_error();
        }
        const ssize_t sent = write(fds[1], out, sizeof out);
        _exit(sent == sizeof out ? 0 : 1);
    }
    close(fds[1]);
    int in[2] = {-1, -1};
    const ssize_t got = read(fds[0], in, sizeof in);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == sizeof in ? std::make_pair(in[0], in[1]) : std::make_pair(-1, -1);
}

}  // namespace

// The check before a save: what would make the save fail, found without
// writing anything, and its reason.
TEST_F(Save, CheckFindsWhatWouldMakeTheSaveFail) {
    struct Row {
        const char *what;
        std::string path;  // in the folder
        int keep_backup;
        bool as_nobody;    // root may write anywhere
        int ok;
        int error;
    };
    const std::string long_name(252, 'n');
    const std::vector<Row> rows = {
        {"a file that may be written", "t.cns", 1, false, 1, 0},
        {"a new file", "new.cns", 1, false, 1, 0},
        {"a missing folder", "none/t.cns", 0, false, 0, ENOENT},
        {"a folder", "sub", 0, false, 0, EISDIR},
        {"NAME.bak taken and the folder cannot be listed", "b.cns", 1, false, 0, EACCES},
        {"the same without a backup", "b.cns", 0, false, 1, 0},
        {"a backup name too long", long_name, 1, false, 0, ENAMETOOLONG},
        {"a long name without a backup", long_name, 0, false, 1, 0},
        {"a file of another user", "root.cns", 0, true, 0, EACCES},
        {"a file of nobody's", "nobody.cns", 1, true, 1, 0},
        {"a file in a read-only folder", "ro/nobody.cns", 0, true, 0, EACCES},
        {"a link to a file in a read-only folder", "to-ro.cns", 0, true, 0, EACCES},
        {"another user's file in a sticky folder", "sticky/root.cns", 0, true, 0, EPERM},
        {"nobody's file in a sticky folder", "sticky/nobody.cns", 0, true, 1, 0},
    };
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    for (const char *folder : {"sub", "ro", "sticky"}) ASSERT_EQ(mkdir(path(folder).c_str(), 0777), 0);
    for (const char *name : {"t.cns", "b.cns", "b.cns.bak", "root.cns", "nobody.cns", "ro/nobody.cns",
                             "sticky/root.cns", "sticky/nobody.cns"})
        write(path(name), kOld);
    write(path(long_name), kOld);
    for (const char *name : {"sticky/root.cns"}) ASSERT_EQ(chmod(path(name).c_str(), 0666), 0);
    const bool root = geteuid() == 0;
    if (root) {
        for (const char *name : {"nobody.cns", "ro/nobody.cns", "sticky/nobody.cns"})
            ASSERT_EQ(chown(path(name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink("ro/nobody.cns", path("to-ro.cns").c_str()), 0);
    ASSERT_EQ(chmod(path("ro").c_str(), 0555), 0);
    ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
    const std::map<std::string, std::string> before = contents();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.as_nobody && !root) continue;  // the files cannot be given to another user
        opendir_error = row.error == EACCES && !row.as_nobody ? EACCES : 0;
        EXPECT_EQ(checked(path(row.path), row.keep_backup, row.as_nobody), std::make_pair(row.ok, row.error));
        opendir_error = 0;
    }
    EXPECT_EQ(contents(), before);
    chmod(path("ro").c_str(), 0700);
    chmod(path("sticky").c_str(), 0700);
    for (const char *name : {"ro/nobody.cns", "sticky/root.cns", "sticky/nobody.cns"}) unlink(path(name).c_str());
}

namespace {

// The entries below `dir`, each with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> tree_of(const std::string &dir) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = it->path().string().substr(dir.size() + 1);
        if (it->is_symlink())
            found[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            found[rel] = "<folder>";
        else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            found[rel] = s.str();
        }
    }
    return found;
}

}  // namespace

// A save given the folder as it was read is made in that folder only: a
// folder moved out and a link put in its place, or another folder put under
// its name, before the save or between its two steps, saves nothing
// (error_changed) and leaves nothing in the folder moved out.
TEST(SaveInside, AFolderNoLongerTheOneReadSavesNothing) {
    enum class When { before_begin, before_finish };
    struct Row {
        const char *what;
        When when;
        bool link;  // a link to the moved folder in its place, else a new folder
    };
    const Row rows[] = {
        {"swapped for a link before the save", When::before_begin, true},
        {"swapped for a link between the steps", When::before_finish, true},
        {"another folder under its name before the save", When::before_begin, false},
        {"another folder under its name between the steps", When::before_finish, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        char templ[] = "/tmp/hitscale-inside-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        const std::string top = templ, chr = top + "/game/chr", moved = top + "/moved";
        ASSERT_TRUE(std::filesystem::create_directories(chr));
        const std::string file = chr + "/t.cns";
        { std::ofstream(file, std::ios::binary) << "old"; }
        files::FolderAsRead read;
        ASSERT_TRUE(files::folder_as_read(file.c_str(), read));
        EXPECT_EQ(read.real_path, chr);
        auto swap = [&] {
            ASSERT_EQ(rename(chr.c_str(), moved.c_str()), 0);
            if (row.link) {
                ASSERT_EQ(symlink(moved.c_str(), chr.c_str()), 0);
            } else {
                ASSERT_EQ(mkdir(chr.c_str(), 0755), 0);
                ASSERT_EQ(link((moved + "/t.cns").c_str(), file.c_str()), 0);
            }
        };
        if (row.when == When::before_begin) swap();
        files::Save *save = files::begin_save_bytes("new", 3, file.c_str(), true, &read);
        if (row.when == When::before_begin) {
            EXPECT_EQ(save, nullptr);
            EXPECT_EQ(files::last_error, files::error_changed);
            if (save) files::cancel_save(save);
        } else {
            ASSERT_NE(save, nullptr);
            swap();
            EXPECT_FALSE(files::finish_save(save));
            EXPECT_EQ(files::last_error, files::error_changed);
        }
        EXPECT_EQ(tree_of(moved), (std::map<std::string, std::string>{{"t.cns", "old"}})) << "written outside";
        std::filesystem::remove_all(top);
    }
}

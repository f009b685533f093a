// End-to-end: what a run reads and what its save writes over. Only regular
// files are read, and a FIFO or a device never holds a run up; at the save,
// every file must still be the file that was read, or nothing is written.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

namespace {

const char kFile[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -7 ; poke\r\n";
const char kSaved[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = -14; poke\r\n";
const char kOther[] = "[State 2]\r\ntype = LifeAdd\r\nvalue = -9\r\n";
const char kOtherSaved[] = "[State 2]\r\ntype = LifeAdd\r\nvalue = -18\r\n";

// Every entry below `root` with its bytes, a link as "-> TARGET".
void collect(const std::string &root, const std::string &rel, std::map<std::string, std::string> &all) {
    for (const std::string &name : cli::folder_entries(root + "/" + rel)) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (lstat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink((root + "/" + path).c_str(), target, sizeof target);
            all[path] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            collect(root, path, all);
        } else if (S_ISREG(st.st_mode)) {
            all[path] = cli::read_bytes(root + "/" + path);
        } else {
            all[path] = "(special)";
        }
    }
}

std::map<std::string, std::string> tree(const cli::TempDir &dir) {
    std::map<std::string, std::string> all;
    collect(dir.path(), "", all);
    return all;
}

// Waits for the run, at most ten seconds: a run that waits for a FIFO's
// writer would never end.
cli::Result finished(cli::Process &p) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (!p.done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!p.done()) {
        ADD_FAILURE() << "the run waits";
        p.kill(SIGKILL);
    }
    return p.wait();
}

cli::Result run_in(const cli::TempDir &dir, const Args &args) {
    cli::Options options;
    options.cwd = dir.path();
    cli::Process p(args, options);
    return finished(p);
}

std::string not_regular(const std::string &name) {
    return cli::console("hitscale: " + name + ": not a regular file\n");
}

// ---- Only regular files are read --------------------------------------------

// What stands where a file is named.
enum class Kind {
    fifo,              // a FIFO that no one writes to
    fifo_with_writer,  // a FIFO that holds bytes
    device,            // a character device (made where the user may, else skipped)
    device_link,       // a link to /dev/zero
};

struct Special {
    const char *what;
    Kind kind;
};

const std::vector<Special> kSpecials = {
    {"a FIFO", Kind::fifo},
    {"a FIFO with a writer", Kind::fifo_with_writer},
    {"a device", Kind::device},
    {"a link to /dev/zero", Kind::device_link},
};

// Makes `name` in `dir` as `kind` has it; false when it cannot be made here.
// A writer's descriptor goes to `writer`.
bool make_special(const cli::TempDir &dir, const std::string &name, Kind kind, int &writer) {
    const std::string path = dir.file(name);
    switch (kind) {
    case Kind::fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case Kind::fifo_with_writer:
        if (mkfifo(path.c_str(), 0644) != 0) return false;
        writer = open(path.c_str(), O_RDWR | O_NONBLOCK);  // opens at once, as a writer and a reader
        return writer >= 0 && write(writer, kFile, sizeof kFile - 1) == static_cast<ssize_t>(sizeof kFile - 1);
    case Kind::device:
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // /dev/zero's numbers
    case Kind::device_link:
        return symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
}

// The bytes still waiting in the FIFO that `writer` holds open.
std::string left_in_fifo(int writer) {
    std::string bytes;
    char buf[256];
    for (ssize_t n; (n = read(writer, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

}  // namespace

// A FIFO, a device or a link to one, given directly, named in a .def (with
// -n) or standing as the .def itself: "Can't read" at once, the reason, status
// 1, and nothing of it read. A link to /dev/zero named in a .def leads out of
// the character's folder and is left alone.
TEST(RegularFiles, NothingButARegularFileIsRead) {
    if (cli::on_windows()) GTEST_SKIP() << "FIFOs and devices of a POSIX system";
    for (const Special &special : kSpecials) {
        for (const char *where : {"given directly", "named in a .def", "as the .def"}) {
            SCOPED_TRACE(testing::Message() << special.what << " " << where);
            cli::TempDir dir;
            const std::string in_def = "named in a .def";
            const bool as_def = std::string(where) == "as the .def";
            const std::string name = as_def ? "x.def" : "x.cns";
            int writer = -1;
            if (!make_special(dir, name, special.kind, writer)) {
                if (special.kind == Kind::device) {
                    std::printf("no device can be made here (%s): that row is left out\n", std::strerror(errno));
                    continue;
                }
                FAIL() << "cannot make " << name;
            }
            cli::write_bytes(dir.file("chr.def"), "[Files]\ncns = x.cns\nst = a.cns\n");
            cli::write_bytes(dir.file("a.cns"), kFile);
            const auto before = tree(dir);
            const cli::Result r = in_def == where ? run_in(dir, {"-n", "chr.def", "2"})
                                                  : run_in(dir, {"-y", name, "2"});
            EXPECT_EQ(r.signal, 0);
            if (in_def == where && special.kind == Kind::device_link) {
                cli::expect_run(r, 0,
                                "x.cns: outside the character's folder, left alone\na.cns:\n"
                                "   3: [State 1] LifeAdd: value (-7) -> (-14)\n"
                                "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\n"
                                "Dry run: nothing saved.\n\n");
                EXPECT_EQ(r.err, "");
            } else {
                cli::expect_run(r, 1, (in_def == where ? "x.cns:\n" : "") + std::string("Can't read ") + name + "\n");
                EXPECT_EQ(r.err, not_regular(name));
            }
            EXPECT_EQ(tree(dir), before);
            if (writer >= 0) {
                EXPECT_EQ(left_in_fifo(writer), kFile) << "the FIFO was read";
                close(writer);
            }
        }
    }
}

// A folder keeps its own reason, and the device NUL under Windows is no file.
TEST(RegularFiles, AFolderAndTheNullDevice) {
    cli::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("d.cns").c_str(), 0755), 0);
    const std::string folder = cli::on_windows() ? "Access denied." : std::strerror(EISDIR);
    cli::Result r = run_in(dir, {"-y", "d.cns", "2"});
    cli::expect_run(r, 1, "Can't read d.cns\n");
    EXPECT_EQ(r.err, cli::console("hitscale: d.cns: " + folder + "\n"));
    const std::string device = cli::on_windows() ? "NUL" : "/dev/null";
    r = run_in(dir, {"-y", device, "2"});
    cli::expect_run(r, 1, "Can't read " + device + "\n");
    EXPECT_EQ(r.err, not_regular(device));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"d.cns"});
}

// ---- The save writes only over the files it read ------------------------------

namespace {

struct Change {
    const char *what;
    std::function<void(const cli::TempDir &)> make;  // done to chr/own.cns while the prompt waits
    bool posix_only;  // links, which the Windows program is not tested with
};

void set_mtime(const std::string &path, const struct stat &from) {
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file whose bytes, or whose file, are no longer those read.
const std::vector<Change> kChanges = {
    {"rewritten with other bytes", [](const cli::TempDir &d) { cli::write_bytes(d.file("chr/own.cns"), kOther); },
     false},
    {"rewritten with as many bytes and its old modification time",
     [](const cli::TempDir &d) {
         struct stat st;
         ASSERT_EQ(stat(d.file("chr/own.cns").c_str(), &st), 0);
         std::string same_size = kFile;
         same_size[same_size.find('7')] = '8';
         cli::write_bytes(d.file("chr/own.cns"), same_size);
         set_mtime(d.file("chr/own.cns"), st);
     },
     false},
    {"replaced by a copy with its modification time",
     [](const cli::TempDir &d) {
         struct stat st;
         ASSERT_EQ(stat(d.file("chr/own.cns").c_str(), &st), 0);
         cli::write_bytes(d.file("chr/copy"), kFile);
         set_mtime(d.file("chr/copy"), st);
         ASSERT_EQ(rename(d.file("chr/copy").c_str(), d.file("chr/own.cns").c_str()), 0);
     },
     false},
    {"removed", [](const cli::TempDir &d) { ASSERT_EQ(unlink(d.file("chr/own.cns").c_str()), 0); }, false},
    {"swapped for a link to a copy elsewhere",
     [](const cli::TempDir &d) {
         cli::write_bytes(d.file("elsewhere/own.cns"), kFile);
         ASSERT_EQ(unlink(d.file("chr/own.cns").c_str()), 0);
         ASSERT_EQ(symlink("../elsewhere/own.cns", d.file("chr/own.cns").c_str()), 0);
     },
     true},
};

// Changes that leave the file the one read.
const std::vector<Change> kNoChanges = {
    {"given a new hard link",
     [](const cli::TempDir &d) { ASSERT_EQ(link(d.file("chr/own.cns").c_str(), d.file("elsewhere/own.cns").c_str()), 0); },
     false},
    {"given a new change time alone",
     [](const cli::TempDir &d) {
         struct stat st;
         ASSERT_EQ(stat(d.file("chr/own.cns").c_str(), &st), 0);
         ASSERT_EQ(chmod(d.file("chr/own.cns").c_str(), st.st_mode & 07777), 0);
     },
     false},
};

// The file itself, reached from inside the folder through a link to a second
// name of it elsewhere: the same file, but not inside the character's folder.
const Change kLinkToItself = {
    "swapped for a link to a second name of it elsewhere",
    [](const cli::TempDir &d) {
        ASSERT_EQ(link(d.file("chr/own.cns").c_str(), d.file("elsewhere/own.cns").c_str()), 0);
        ASSERT_EQ(unlink(d.file("chr/own.cns").c_str()), 0);
        ASSERT_EQ(symlink("../elsewhere/own.cns", d.file("chr/own.cns").c_str()), 0);
    },
    true};

struct Ran {
    cli::Result result;
    std::map<std::string, std::string> before_answer;  // the folder once the change is made
    std::map<std::string, std::string> after;
};

// Runs hitscale -q with `args` in a folder holding chr/chr.def (naming
// own.cns and other.st), chr/own.cns, chr/other.st and an empty folder
// elsewhere; makes `change` once the prompt is shown, then answers y.
Ran run_with_change(const Args &args, const Change &change) {
    cli::TempDir dir;
    EXPECT_EQ(mkdir(dir.file("chr").c_str(), 0755), 0);
    EXPECT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    cli::write_bytes(dir.file("chr/chr.def"), "[Files]\ncns = own.cns\nst = other.st\n");
    cli::write_bytes(dir.file("chr/own.cns"), kFile);
    cli::write_bytes(dir.file("chr/other.st"), kOther);
    cli::Options options;
    options.cwd = dir.path();
    options.answer_later = true;
    cli::Process p(args, options);
    Ran ran;
    EXPECT_TRUE(p.shows_at_end(cli::console("Save (y/n)? "))) << "no prompt";
    change.make(dir);
    ran.before_answer = tree(dir);
    p.answer("y");
    ran.result = finished(p);
    ran.after = tree(dir);
    return ran;
}

}  // namespace

// A file changed while the prompt waits: "Can't write NAME", why, status 1,
// and no file written, neither that one nor any other of the character.
TEST(ChangedSinceRead, AFileChangedWhileThePromptWaitsStopsTheSave) {
    std::vector<Change> changes = kChanges;
    changes.push_back(kLinkToItself);  // the same file, but out of the folder: for the character only
    for (const Change &change : changes) {
        if (change.posix_only && cli::on_windows()) continue;
        for (const bool character : {false, true}) {
            if (!character && change.what == kLinkToItself.what) continue;
            SCOPED_TRACE(testing::Message() << change.what << (character ? ", a character" : ", one file"));
            const Ran ran = run_with_change({"-q", character ? "chr/chr.def" : "chr/own.cns", "2"}, change);
            cli::expect_run(ran.result, 1, "Save (y/n)? y\nCan't write chr/own.cns\n");
            EXPECT_EQ(ran.result.err, cli::console("hitscale: chr/own.cns: changed since it was read\n"));
            EXPECT_EQ(ran.after, ran.before_answer);
        }
    }
}

// A new hard link or change time alone is no change; nor, for a file given
// directly, a link that leads to the same file.
TEST(ChangedSinceRead, TheSameFileIsSaved) {
    std::vector<Change> changes = kNoChanges;
    changes.push_back(kLinkToItself);
    for (const Change &change : changes) {
        if (change.posix_only && cli::on_windows()) continue;
        for (const bool character : {false, true}) {
            if (character && change.what == kLinkToItself.what) continue;
            SCOPED_TRACE(testing::Message() << change.what << (character ? ", a character" : ", one file"));
            const Ran ran = run_with_change({"-q", character ? "chr/chr.def" : "chr/own.cns", "2"}, change);
            cli::expect_run(ran.result, 0, "Save (y/n)? y\nSaved.\n\n");
            EXPECT_EQ(ran.result.err, "");
            std::map<std::string, std::string> saved = ran.before_answer;
            const bool through_link = change.what == kLinkToItself.what;
            saved[through_link ? "elsewhere/own.cns" : "chr/own.cns"] = kSaved;
            if (character) saved["chr/other.st"] = kOtherSaved;
            // The new file is a name of its own; a second name keeps the old bytes.
            EXPECT_EQ(ran.after, saved);
        }
    }
}

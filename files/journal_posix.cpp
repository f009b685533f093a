// The journal's files on POSIX systems (journal.h).
#include "journal.h"

#include "file_error.h"
#include "file_seam.h"
#include "handle.h"
#include "journal_text.h"
#include "real_folder.h"
#include "temp_name.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Keeps journals as files whose flock tells whether the run that wrote them still lives.
// write_journal fills and locks a temporary file before renaming it to a journal's name;
// list_journals finds those names, and open_journal reads one and tries for its lock. A
// HeldJournal carries the locked descriptor from either of them until remove_journal deletes the
// file or the object goes. The helpers for renaming, removing and flushing leave the reason of a
// system call's failure in last_error, so callers can simply pass false on.
constexpr char kJournalSuffix[] = ".journal";

// The size is compared first, since the subtraction would wrap round for a string shorter than
// `end`.
bool ends_with(const std::string &s, const char *end) {
    const size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Makes `folder` and the folders above it that are missing, for this user only.
bool make_folders(const std::string &folder) {
    struct stat st;
    // Something there that is not a folder fails with ENOTDIR.
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || fail(ENOTDIR);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(folder.substr(0, slash))) return false;
    // EEXIST is taken as success: another run may have made the folder since the stat above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST || fail();
}

bool write_all(int fd, const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // error from the seam arrives in errno like a real one, and EINTR leads to another try.
        const ssize_t n = seam::fails("write") ? -1 : ::write(fd, text.data() + at, text.size() - at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

// A name no other run is likely to pick: PID and random digits.
std::string unique_name(const char *suffix) {
    static thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(std::time(nullptr)));
    return "save-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000) + suffix;
}

}  // namespace

std::string journal_folder() {
    const char *state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is passed over: a relative one would make the folder depend on the
    // working directory, and runs would miss each other's journals.
    if (state && state[0] == '/') return std::string(state) + "/hitscale";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/hitscale";
    return std::string();
}

HeldJournal::HeldJournal(HeldJournal &&other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // Else both objects would close the same descriptor, and the first to go would drop the lock.
    other.handle_ = -1;
}

HeldJournal &HeldJournal::operator=(HeldJournal &&other) noexcept {
    if (this != &other) {
        // Closing the descriptor held until now also lets go of its lock, which is how
        // remove_journal ends its hold.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

HeldJournal::~HeldJournal() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
}

bool write_journal(const std::string &folder, const Journal &journal, HeldJournal &held) {
    if (!make_folders(folder)) return false;
    const std::string text = journal_text::text_of(journal);
    // The leading dot and .tmp are what list_journals looks for when it clears away leftovers;
    // both places must agree on them.
    const std::string temp = folder + "/." + unique_name(".tmp");
    Fd fd(seam::fails("create") ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail();
    // Locked from the start: a run that finds it under either name sees a live save.
    bool ok = (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 || fail()) && write_all(fd.get(), text) &&
              ((seam::fails("flush") ? -1 : ::fsync(fd.get())) == 0 || fail());
    const std::string path = folder + "/" + unique_name(kJournalSuffix);
    // The rename comes after the file's own flush, so that the journal's name does not reach the
    // disk ahead of its bytes. Flushing the folder then makes the name itself last.
    ok = ok && rename_entry(temp, path, false) && flush_folder(folder);
    if (!ok) {
        const int why = last_error;
        ::unlink(temp.c_str());
        ::unlink(path.c_str());
        return fail(why);
    }
    HeldJournal made;
    // Released from the Fd, whose destructor would otherwise close the descriptor and drop the
    // lock on return.
    made.handle_ = fd.release();
    made.path_ = path;
    held = std::move(made);
    return true;
}

std::vector<std::string> list_journals(const std::string &folder) {
    std::vector<std::string> found;
    DIR *listing = ::opendir(folder.c_str());
    if (!listing) return found;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // A journal under its temporary name was never in force; one whose run
        // is gone is removed here.
        if (name[0] == '.' && name.compare(0, 6, ".save-") == 0 && ends_with(name, ".tmp")) {
            const std::string path = folder + "/" + name;
            Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            // Getting the lock without waiting shows that no live run holds the file; a run still
            // writing its journal keeps it.
            if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
            continue;
        }
        if (name[0] != '.' && ends_with(name, kJournalSuffix)) found.push_back(folder + "/" + name);
    }
    ::closedir(listing);
    return found;
}

JournalOpen open_journal(const std::string &path, Journal &journal, HeldJournal &held) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    // fail() stores errno first; the comma then gives the result to return.
    if (fd.get() < 0) return errno == ENOENT ? journal_gone : (fail(), journal_failed);
    // Written whole under another name before it got this one, a journal
    // can be read while a live run holds it.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(), journal_failed;
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // Parsed before the lock is tried, so that the caller also gets the contents of a journal
    // another run holds.
    const bool whole = journal_text::read_text(text, journal);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? journal_locked : (fail(), journal_failed);
    // Locked: it may have been removed meanwhile by the run that held it.
    struct stat open_st, path_st;
    if (::fstat(fd.get(), &open_st) != 0) return fail(), journal_failed;
    // The descriptor still leads to the old file after its name is removed, so the lock alone
    // proves nothing. The path must still name the same inode on the same device.
    if (::stat(path.c_str(), &path_st) != 0 || path_st.st_ino != open_st.st_ino || path_st.st_dev != open_st.st_dev)
        return journal_gone;
    // Judged with the lock held, so the file removed here is not one a live run holds.
    if (!whole) {
        journal = Journal();
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? journal_invalid : (fail(), journal_failed);
    }
    HeldJournal opened;
    opened.handle_ = fd.release();
    opened.path_ = path;
    held = std::move(opened);
    return journal_ok;
}

bool remove_journal(HeldJournal &held) {
    if (!held.held()) return true;
    // Removed while still locked: let go first, it could be opened by another run, which would
    // take up a save already done. On failure `held` keeps both journal and lock.
    if (!remove_entry(held.path_)) return false;
    flush_folder(folder_of(held.path_));
    held = HeldJournal();
    return true;
}

std::vector<std::string> temp_copies_in(const std::string &folder) {
    std::vector<std::string> found;
    DIR *listing = ::opendir(folder.c_str());
    if (!listing) return found;
    // For "." the names stay bare, "x" and not "./x".
    const std::string prefix = folder == "." ? std::string() : folder + "/";
    while (const dirent *entry = ::readdir(listing))
        if (is_temp_name(entry->d_name)) found.push_back(prefix + entry->d_name);
    ::closedir(listing);
    return found;
}

bool rename_entry(const std::string &from, const std::string &to, bool replace) {
    if (seam::fails("rename")) return fail();
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 || fail();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These errors mean that the system or file system does not know the flag; others, such as
    // EEXIST, are real failures.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail();
    // A file system that cannot refuse to replace: a second name does.
    if (::link(from.c_str(), to.c_str()) != 0) return fail();
    return ::unlink(from.c_str()) == 0 || fail();
}

bool rename_in_folder(const std::string &folder, const std::string &from, const std::string &to, bool replace) {
    Fd dir(open_real_folder(folder));
    if (dir.get() < 0) return false;
    if (seam::fails("rename")) return fail();
    // Both names are looked up from this open folder, so a change to the folder's path after the
    // opening does not send the rename elsewhere.
    const int d = dir.get();
    if (replace) return ::renameat(d, from.c_str(), d, to.c_str()) == 0 || fail();
    if (::renameat2(d, from.c_str(), d, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail();
    // With no flags a symbolic link is linked itself, not its target, just as a rename would move
    // the link.
    if (::linkat(d, from.c_str(), d, to.c_str(), 0) != 0) return fail();
    return ::unlinkat(d, from.c_str(), 0) == 0 || fail();
}

bool remove_entry(const std::string &path) {
    if (seam::fails("remove")) return fail();
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || fail();
}

bool flush_folder(const std::string &folder) {
    // O_DIRECTORY makes the opening fail when the path names something other than a folder.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (fd.get() < 0) return fail();
    return ::fsync(fd.get()) == 0 || fail();
}

std::string real_path_of(const std::string &path) {
    // Given no buffer, realpath allocates one, which is freed here once copied.
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string whole = real;
    std::free(real);
    return whole;
}

// Only the folder has to exist, not the entry itself; a bare name such as "x" gives the real path
// of the working directory.
std::string real_folder_of(const std::string &path) { return real_path_of(folder_of(path)); }

unsigned long link_count(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<unsigned long>(st.st_nlink) : 0;
}

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/a" gives "/", where cutting at the slash would leave nothing;
    // "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace files

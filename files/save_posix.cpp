// Saving on POSIX systems.
#include "atomic_save.h"
#include "backup_name.h"
#include "file_error.h"
#include "file_seam.h"
#include "handle.h"
#include "real_folder.h"
#include "signal_hold.h"
#include "temp_name.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace files {
namespace {

// The save path's system calls, each through the seam (see seam.h), every
// name relative to the descriptor of the save's folder.
int create_in(int dir, const char *name, int flags, mode_t mode) {
    return seam::fails("create") ? -1 : ::openat(dir, name, flags, mode);
}
ssize_t write_some(int fd, const void *data, size_t size) {
    return seam::fails("write") ? -1 : ::write(fd, data, size);
}
int flush_to_disk(int fd) { return seam::fails("flush") ? -1 : ::fsync(fd); }
int rename_in(int dir, const char *from, const char *to) {
    return seam::fails("rename") ? -1 : ::renameat(dir, from, dir, to);
}
// A rename that fails with EEXIST rather than replace an entry.
int rename_to_new_in(int dir, const char *from, const char *to) {
    return seam::fails("rename") ? -1 : ::renameat2(dir, from, dir, to, RENAME_NOREPLACE);
}
int remove_in(int dir, const char *name) { return seam::fails("remove") ? -1 : ::unlinkat(dir, name, 0); }
int link_in(int dir, const char *from, const char *to) {
    return seam::fails("link") ? -1 : ::linkat(dir, from, dir, to, 0);
}
// Names the open file `self` (a /proc/self/fd entry) `to` in `dir`.
int link_open_file(const char *self, int dir, const char *to) {
    return seam::fails("link") ? -1 : ::linkat(AT_FDCWD, self, dir, to, AT_SYMLINK_FOLLOW);
}
ssize_t read_to_copy(int fd, void *data, size_t size) { return seam::fails("copy") ? -1 : ::read(fd, data, size); }

bool write_all(int fd, const char *data, size_t size) {
    while (size) {
        ssize_t n = write_some(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file a save really replaces: a symbolic link is followed to its file.
bool resolve_target(const char *path, std::string &target) {
    struct stat st;
    if (::lstat(path, &st) != 0) {
        if (errno != ENOENT) return fail();
        target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char *real = ::realpath(path, nullptr);
    if (!real) return fail();
    target = real;
    std::free(real);
    return true;
}

#if defined(O_PATH)
constexpr int kPathOnly = O_PATH;
#else
constexpr int kPathOnly = O_RDONLY;
#endif

// Opens the folder `name` relative to `at`: for reading where the user may
// (so that it can be flushed and listed), else for naming only (a folder
// with write and search rights only). `flags` adds O_NOFOLLOW, say.
int open_folder_at(int at, const char *name, int flags) {
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0 && errno == EACCES) fd = ::openat(at, name, kPathOnly | O_DIRECTORY | O_CLOEXEC | flags);
    return fd;
}

}  // namespace

int open_real_folder(const std::string &real) {
    if (real.empty() || real[0] != '/') return fail(error_changed), -1;
    Fd at(::open("/", kPathOnly | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return fail(), -1;
    bool any = false;
    for (size_t i = 1; i < real.size();) {
        size_t end = real.find('/', i);
        if (end == std::string::npos) end = real.size();
        const std::string part = real.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return fail(error_changed), -1;
        const bool last = real.find_first_not_of('/', end) == std::string::npos;
        const int fd = last ? open_folder_at(at.get(), part.c_str(), O_NOFOLLOW)
                            : ::openat(at.get(), part.c_str(), kPathOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int why = errno;
            return fail(why == ELOOP || why == ENOTDIR || why == ENOENT ? error_changed : why), -1;
        }
        at.reset(fd);
        any = true;
    }
    if (!any) at.reset(open_folder_at(AT_FDCWD, "/", 0));
    struct stat st;
    if (at.get() < 0 || ::fstat(at.get(), &st) != 0) return fail(), -1;
    if (!S_ISDIR(st.st_mode)) return fail(error_changed), -1;
    return at.release();
}

namespace {

bool same_entry(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder of a save as it was checked: how to open it again and what it was.
struct FolderRef {
    std::string path;   // empty: none
    bool real = false;  // `path` is its real path, opened following no link
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens the folder `ref` again as it was opened at the check: -1, with the
// reason kept, when it cannot be, error_changed when it is no longer that
// folder.
int reopen(const FolderRef &ref) {
    Fd fd(ref.real ? open_real_folder(ref.path) : open_folder_at(AT_FDCWD, ref.path.c_str(), 0));
    if (fd.get() < 0) return ref.real ? -1 : (fail(), -1);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(), -1;
    if (st.st_dev != ref.device || st.st_ino != ref.inode) return fail(error_changed), -1;
    return fd.release();
}

// `ref` for the folder open as `fd`, reached by `path`.
bool refer(int fd, const std::string &path, bool real, FolderRef &ref) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail();
    ref = FolderRef{path, real, st.st_dev, st.st_ino};
    return true;
}

}  // namespace

// Where a save stands between begin_save and its end: the complete new
// file and, for a backup, a second name of the old one, both in the
// target's folder under temporary names that no other file has. Every
// name but `shown` is relative to `dir`. The first saves pending at once
// (folders_to_hold) keep their folder open from the check on; the others
// (a game's save has thousands pending, more than a process may hold open)
// open it again for each step. Each step opens it again as it was checked
// and goes on only when it is still that folder.
struct Save {
    SignalHold hold;
    Fd dir;                   // the target's folder: held, or while a step runs
    bool holds = false;       // `dir` counts among the folders held
    FolderRef folder;         // the target's folder as checked
    FolderRef named;          // with `inside`, for a target named through a link: the link's folder
    std::string real_folder;  // with `inside`: the real path of the folder named
    std::string shown;        // the folder as named, "" or with its '/', for names_of
    std::string name;         // the target's name in the folder
    std::string temp;         // the new content
    std::string backup_temp;  // the old content, or empty without a backup
    std::string backup;       // the backup's name, or empty without a backup
    bool kept = false;        // keep_copy: a failed finish leaves the temporary names

    Save() = default;
    Save(const Save &) = delete;
    Save &operator=(const Save &) = delete;
    // Removes whatever temporary name is still there, unless kept: in the
    // folder as checked, else (moved since) by the name it had.
    ~Save() {
        if (!kept && (!temp.empty() || !backup_temp.empty())) {
            if (dir.get() < 0) dir.reset(reopen(folder));
            const int at = dir.get() >= 0 ? dir.get() : AT_FDCWD;
            const std::string prefix = dir.get() >= 0 ? std::string() : folder.path + "/";
            if (!temp.empty()) remove_in(at, (prefix + temp).c_str());
            if (!backup_temp.empty()) remove_in(at, (prefix + backup_temp).c_str());
        }
        release_folder();
    }
    // Lets go of `dir`'s place among the folders held.
    void release_folder();
};

int system_error() { return errno; }

namespace {

// How many pending saves hold their folder open at most (256, or a quarter
// of the descriptors the process may open when that is less), and how many do.
int folders_to_hold() {
    static const int most = [] {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
        return static_cast<int>(std::min<rlim_t>(256, limit.rlim_cur / 4));
    }();
    return most;
}
std::atomic<int> held_folders{0};

}  // namespace

void Save::release_folder() {
    if (holds) --held_folders;
    holds = false;
}

namespace {

// A new name in a folder that is short whatever the file's name:
// .hs-XXXXXXXX.tmp, eight random letters and digits.
std::string temp_name() {
    static thread_local std::mt19937_64 random(std::random_device{}() ^
                                               (static_cast<uint64_t>(::getpid()) << 32) ^
                                               static_cast<uint64_t>(std::time(nullptr)));
    return files::temp_name(std::string(), random());
}

// Makes a complete, durable file under a new temporary name in the folder
// `dir`: `fill` writes its content into the descriptor; the file then gets
// `owner` (where the user may) and `mode`, and is flushed to disk. Returns
// false, with nothing left behind, when any step fails.
template <class Fill>
bool make_file(int dir, mode_t mode, const struct stat *owner, Fill fill, std::string &name) {
    auto finish = [&](int fd) {
        if (!fill(fd)) return false;
        if (owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
            const int kept = ::fchown(fd, owner->st_uid, owner->st_gid);
            (void)kept;  // a failure leaves ours
        }
        return (::fchmod(fd, mode) == 0 && flush_to_disk(fd) == 0) || fail();
    };
#if defined(O_TMPFILE)
    // A file without a name until it is complete: a run killed while writing
    // leaves nothing in the folder.
    {
        Fd fd(create_in(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.get() >= 0) {
            if (!finish(fd.get())) return false;
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            for (unsigned attempt = 0; attempt < 100; ++attempt) {
                std::string candidate = temp_name();
                if (link_open_file(self.c_str(), dir, candidate.c_str()) == 0) {
                    if (::close(fd.release()) == 0) {
                        name = std::move(candidate);
                        return true;
                    }
                    fail();
                    remove_in(dir, candidate.c_str());
                    return false;
                }
                if (errno != EEXIST) break;
            }
        }
    }
#endif
    // No unnamed files here (or no way to name one): a named temporary file.
    std::string temp;
    Fd fd;
    for (unsigned attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temp = temp_name();
        fd.reset(create_in(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (fd.get() < 0 && errno != EEXIST) return fail();
    }
    if (fd.get() < 0) return fail();
    bool ok = finish(fd.get());
    if (::close(fd.release()) != 0 && ok) ok = fail();
    if (!ok) {
        remove_in(dir, temp.c_str());
        return false;
    }
    name = std::move(temp);
    return true;
}

// A second name for the file `target` in `dir` under a new temporary name:
// a hard link, or where the file system has none, a durable copy of its
// content with its mode.
bool second_name(int dir, const std::string &target, const struct stat &st, std::string &name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temp_name();
        if (link_in(dir, target.c_str(), candidate.c_str()) == 0) {
            name = std::move(candidate);
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return fail();
        break;
    }
    Fd old(::openat(dir, target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (old.get() < 0) return fail();
    auto copy = [&](int fd) {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = read_to_copy(old.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail();
            if (n == 0) return true;
            if (!write_all(fd, buffer.data(), static_cast<size_t>(n))) return false;
        }
    };
    return make_file(dir, st.st_mode & 07777, &st, copy, name);
}

// The name for the backup of the file `name` in the folder `dir`: NAME.bak
// when no entry has that name, else NAME.bakN (see BackupNumber). False
// when the folder cannot be listed or the name would be too long for it.
bool name_backup(int dir, const std::string &name, std::string &backup) {
    const std::string plain = name + ".bak";
    if (plain.size() > NAME_MAX) return fail(error_name_too_long);
    struct stat st;
    if (::fstatat(dir, plain.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return fail();
        backup = plain;
        return true;
    }
    const int listed_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed_fd < 0) return fail();
    DIR *listing = ::fdopendir(listed_fd);
    if (!listing) {
        const int why = errno;
        ::close(listed_fd);
        return fail(why);
    }
    BackupNumber number;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(listing);
        if (!entry) break;
        if (std::strncmp(entry->d_name, plain.c_str(), plain.size()) == 0)
            number.see(entry->d_name + plain.size(), std::strlen(entry->d_name) - plain.size());
    }
    const int listed = errno;
    ::closedir(listing);
    if (listed) return fail(listed);
    const std::string numbered = plain + number.next();
    if (numbered.size() > NAME_MAX) return fail(error_name_too_long);
    backup = numbered;
    return true;
}

// Gives the backup's temporary name its final one, which no entry may
// have: a backup that appeared meanwhile is never replaced, the name is made
// again instead.
bool put_backup(Save &save) {
    const int dir = save.dir.get();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (rename_to_new_in(dir, save.backup_temp.c_str(), save.backup.c_str()) == 0) return true;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // A file system that cannot refuse to replace: a second name
            // does, else the name as made.
            if (link_in(dir, save.backup_temp.c_str(), save.backup.c_str()) == 0) {
                remove_in(dir, save.backup_temp.c_str());
                return true;
            }
            if (errno != EEXIST && rename_in(dir, save.backup_temp.c_str(), save.backup.c_str()) == 0) return true;
        }
        if (errno != EEXIST) return fail();
        if (!name_backup(dir, save.name, save.backup)) return false;
    }
    return fail(EEXIST);
}

// The file a save of `path` replaces, and its folder.
struct Target {
    std::string path;    // the file, behind any symbolic link
    std::string folder;  // "." or the folder with its '/'
    std::string prefix;  // "" or the folder with its '/', to put in front of a name in it
    std::string name;    // the file's name in the folder
    bool exists = false;
    struct stat st;      // when it exists
};

// Finds the target of a save of `path` and checks that it is a regular file
// or none. False, with the reason kept, when not.
bool find_target(const char *path, Target &target) {
    if (!resolve_target(path, target.path)) return false;
    target.exists = ::stat(target.path.c_str(), &target.st) == 0;
    if (!target.exists && errno != ENOENT) return fail();
    if (target.exists && !S_ISREG(target.st.st_mode)) return fail(S_ISDIR(target.st.st_mode) ? error_is_folder : 0);
    const size_t slash = target.path.rfind('/');
    target.folder = slash == std::string::npos ? std::string(".") : target.path.substr(0, slash + 1);
    target.prefix = slash == std::string::npos ? std::string() : target.folder;
    target.name = target.path.substr(slash + 1);
    return true;
}

// Opens the folder of `target` (the save of `path`) for `save`: without
// `inside` by the path as named. With it, the folder of `path` as named is
// opened by the real path of `inside` and must be that folder with the
// entry of `path` in it: the target itself, or a symbolic link to it, whose
// folder is then opened by its path.
bool open_save_folder(Save &save, const char *path, const Target &target, const FolderAsRead *inside) {
    if (!inside || inside->real_path.empty()) {
        save.dir.reset(open_folder_at(AT_FDCWD, target.folder.c_str(), 0));
        return (save.dir.get() >= 0 || fail()) && refer(save.dir.get(), target.folder, false, save.folder);
    }
    save.dir.reset(open_real_folder(inside->real_path));
    if (save.dir.get() < 0) return false;
    struct stat folder, entry;
    if (::fstat(save.dir.get(), &folder) != 0) return fail();
    if (folder.st_dev != inside->device || folder.st_ino != inside->inode) return fail(error_changed);
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const bool there = ::fstatat(save.dir.get(), name, &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) return fail();
    save.real_folder = inside->real_path;
    if (there && S_ISLNK(entry.st_mode)) {
        // A link keeps pointing at its file, wherever that lies.
        if (!refer(save.dir.get(), inside->real_path, true, save.named)) return false;
        save.dir.reset(open_folder_at(AT_FDCWD, target.folder.c_str(), 0));
        if (save.dir.get() < 0 || !refer(save.dir.get(), target.folder, false, save.folder)) return fail();
        const bool found = ::fstatat(save.dir.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        return (found == target.exists && (!found || same_entry(entry, target.st))) || fail(error_changed);
    }
    if (there != target.exists || (there && !same_entry(entry, target.st))) return fail(error_changed);
    return refer(save.dir.get(), inside->real_path, true, save.folder);
}

}  // namespace

bool folder_as_read(const char *path, FolderAsRead &folder) {
    folder = FolderAsRead();
    const char *slash = std::strrchr(path, '/');
    const std::string named = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
    char *real = ::realpath(named.c_str(), nullptr);
    if (!real) return fail();
    const std::string whole = real;
    std::free(real);
    struct stat st;
    if (::stat(whole.c_str(), &st) != 0) return fail();
    folder.real_path = whole;
    folder.device = static_cast<uint64_t>(st.st_dev);
    folder.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

Save *begin_save(const char *path, Fill fill, const void *content, bool keep_backup, const FolderAsRead *inside) {
    std::unique_ptr<Save> save(new Save);
    Target target;
    if (!find_target(path, target)) return nullptr;
    if (!open_save_folder(*save, path, target, inside)) return nullptr;
    save->shown = target.prefix;
    save->name = target.name;
    const int dir = save->dir.get();
    // The rename would replace a file that the user may not write to, so ask
    // the file itself first.
    if (target.exists) {
        Fd probe(::openat(dir, target.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (probe.get() < 0) return fail(), nullptr;
    }
    // The backup is named before anything is written, so that a name that
    // cannot be had leaves nothing behind.
    if (keep_backup && target.exists && !name_backup(dir, target.name, save->backup)) return nullptr;

    mode_t mode;
    if (target.exists) {
        mode = target.st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    auto write_content = [fill, content](int fd) {
        auto sink = [](void *context, const char *data, size_t size) {
            return write_all(*static_cast<int *>(context), data, size);
        };
        return fill(content, sink, &fd);
    };
    const struct stat *owner = target.exists ? &target.st : nullptr;
    if (!make_file(dir, mode, owner, write_content, save->temp)) return nullptr;
    if (!save->backup.empty() && !second_name(dir, target.name, target.st, save->backup_temp)) return nullptr;
    if (++held_folders <= folders_to_hold())
        save->holds = true;
    else {
        --held_folders;
        save->dir.reset(-1);  // opened again for each later step
    }
    return save.release();
}

bool check_save(const char *path, bool keep_backup) {
    Target target;
    if (!find_target(path, target)) return false;
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    // The new file is made in the folder and renamed over the target there.
    if (::faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return fail();
    struct statvfs volume;
    if (::statvfs(target.folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) return fail(EROFS);
    // In a sticky folder only the owner of the file or of the folder may
    // replace the file.
    struct stat folder;
    if (target.exists && ::stat(target.folder.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX)) {
        const uid_t me = ::geteuid();
        if (me != 0 && me != target.st.st_uid && me != folder.st_uid) return fail(EPERM);
    }
    if (!keep_backup || !target.exists) return true;
    Fd dir(open_folder_at(AT_FDCWD, target.folder.c_str(), 0));
    if (dir.get() < 0) return fail();
    std::string backup;
    return name_backup(dir.get(), target.name, backup);
}

bool finish_save(Save *pending, const Stamp *expected) {
    std::unique_ptr<Save> save(pending);
    // The folders opened again as checked: a folder moved (out of the game,
    // say) since is no longer the one at its real path.
    if (!save->named.path.empty() && Fd(reopen(save->named)).get() < 0) return false;
    Fd again(reopen(save->folder));
    if (again.get() < 0) return false;
    if (save->dir.get() < 0) save->dir.reset(again.release());
    const int dir = save->dir.get();
    if (expected) {
        struct stat st;
        if (::fstatat(dir, save->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno == ENOENT ? error_changed : errno);
        const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_dev) != expected->device ||
            static_cast<uint64_t>(st.st_ino) != expected->file || static_cast<uint64_t>(st.st_size) != expected->size ||
            modified != expected->modified)
            return fail(error_changed);
    }
    if (!save->backup_temp.empty()) {
        if (!put_backup(*save)) return false;
        save->backup_temp.clear();
    }
    if (rename_in(dir, save->temp.c_str(), save->name.c_str()) != 0) return fail();
    save->temp.clear();
    flush_to_disk(dir);  // a folder opened for naming only is not flushed
    return true;
}

void cancel_save(Save *save) {
    save->kept = false;
    delete save;
}

namespace {

std::string absolute(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char *here = ::getcwd(nullptr, 0);
    if (!here) return path;
    std::string whole = std::string(here) + "/" + path;
    std::free(here);
    return whole;
}

}  // namespace

SaveNames names_of(const Save *save) {
    std::string folder = save->real_folder.empty() || !save->named.path.empty()
                             ? absolute(save->shown.empty() ? "." : save->shown)
                             : save->real_folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    auto in_folder = [&](const std::string &name) { return name.empty() ? name : folder + name; };
    return SaveNames{in_folder(save->name), in_folder(save->temp), in_folder(save->backup_temp), in_folder(save->backup)};
}

bool keep_copy(Save *save) {
    save->kept = true;
    return true;
}

void abandon_save(Save *save) {
    save->kept = true;
    delete save;
}

}  // namespace files

namespace files {
namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// fills the buffer.
[[maybe_unused]] const char *error_text_of(const char *text, const char *) { return text; }
[[maybe_unused]] const char *error_text_of(int result, const char *buffer) { return result == 0 ? buffer : nullptr; }

}  // namespace

const char *error_text(int code) {
    static thread_local char buffer[256];
    buffer[0] = '\0';
    const char *text = error_text_of(::strerror_r(code, buffer, sizeof buffer), buffer);
    if (!text || !*text) {
        std::snprintf(buffer, sizeof buffer, "Unknown error %d", code);
        text = buffer;
    }
    return text;
}

}  // namespace files

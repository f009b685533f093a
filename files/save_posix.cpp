// Saving on POSIX systems.
#include "atomic_save.h"
#include "backup_name.h"
#include "file_error.h"
#include "file_seam.h"
#include "handle.h"
#include "signal_hold.h"
#include "temp_name.h"

#include <cerrno>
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
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace files {
namespace {

// The save path's system calls, each through the seam (see seam.h).
int create_file(const char *path, int flags, mode_t mode) {
    return seam::fails("create") ? -1 : ::open(path, flags, mode);
}
ssize_t write_some(int fd, const void *data, size_t size) {
    return seam::fails("write") ? -1 : ::write(fd, data, size);
}
int flush_to_disk(int fd) { return seam::fails("flush") ? -1 : ::fsync(fd); }
int rename_file(const char *from, const char *to) { return seam::fails("rename") ? -1 : ::rename(from, to); }
// A rename that fails with EEXIST rather than replace an entry.
int rename_to_new(const char *from, const char *to) {
    return seam::fails("rename") ? -1 : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int remove_file(const char *path) { return seam::fails("remove") ? -1 : ::unlink(path); }
int link_file(const char *from, const char *to) { return seam::fails("link") ? -1 : ::link(from, to); }
// Names the open file `self` (a /proc/self/fd entry) `to`.
int link_open_file(const char *self, const char *to) {
    return seam::fails("link") ? -1 : ::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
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

}  // namespace

// Where a save stands between begin_save and its end: the complete new
// file and, for a backup, a second name of the old one, both in the
// target's folder under temporary names that no other file has.
struct Save {
    SignalHold hold;
    std::string folder;
    std::string target;
    std::string temp;         // the new content
    std::string backup_temp;  // the old content, or empty without a backup
    std::string backup;       // the backup's name, or empty without a backup
    bool kept = false;        // keep_copy: a failed finish leaves the temporary names

    Save() = default;
    Save(const Save &) = delete;
    Save &operator=(const Save &) = delete;
    // Removes whatever temporary name is still there, unless kept.
    ~Save() {
        if (kept) return;
        if (!temp.empty()) remove_file(temp.c_str());
        if (!backup_temp.empty()) remove_file(backup_temp.c_str());
    }
};

int system_error() { return errno; }

namespace {

// A new name in the folder `prefix` begins with ("" or ending in '/') that
// is short whatever the file's name: .hs-XXXXXXXX.tmp, eight random letters
// and digits.
std::string temp_name(const std::string &prefix) {
    static thread_local std::mt19937_64 random(std::random_device{}() ^
                                               (static_cast<uint64_t>(::getpid()) << 32) ^
                                               static_cast<uint64_t>(std::time(nullptr)));
    return files::temp_name(prefix, random());
}

// Makes a complete, durable file under a new temporary name in `folder`
// (`prefix` is "" or the folder with its '/'): `fill` writes its content
// into the descriptor; the file then gets `owner` (where the user may) and
// `mode`, and is flushed to disk. Returns false, with nothing left behind,
// when any step fails.
template <class Fill>
bool make_file(const std::string &folder, const std::string &prefix, mode_t mode, const struct stat *owner,
               Fill fill, std::string &name) {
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
        Fd fd(create_file(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.get() >= 0) {
            if (!finish(fd.get())) return false;
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            for (unsigned attempt = 0; attempt < 100; ++attempt) {
                std::string candidate = temp_name(prefix);
                if (link_open_file(self.c_str(), candidate.c_str()) == 0) {
                    if (::close(fd.release()) == 0) {
                        name = std::move(candidate);
                        return true;
                    }
                    fail();
                    remove_file(candidate.c_str());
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
        temp = temp_name(prefix);
        fd.reset(create_file(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (fd.get() < 0 && errno != EEXIST) return fail();
    }
    if (fd.get() < 0) return fail();
    bool ok = finish(fd.get());
    if (::close(fd.release()) != 0 && ok) ok = fail();
    if (!ok) {
        remove_file(temp.c_str());
        return false;
    }
    name = std::move(temp);
    return true;
}

// A second name for the file `target` under a new temporary name: a hard
// link, or where the file system has none, a durable copy of its content
// with its mode.
bool second_name(const std::string &target, const std::string &folder, const std::string &prefix,
                 const struct stat &st, std::string &name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temp_name(prefix);
        if (link_file(target.c_str(), candidate.c_str()) == 0) {
            name = std::move(candidate);
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return fail();
        break;
    }
    Fd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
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
    return make_file(folder, prefix, st.st_mode & 07777, &st, copy, name);
}

// The name for the backup of the file `name` in `folder` (`prefix` is "" or
// the folder with its '/'): NAME.bak when no entry has that name, else
// NAME.bakN (see BackupNumber). False when the folder cannot be listed or
// the name would be too long for the folder.
bool name_backup(const std::string &folder, const std::string &prefix, const std::string &name,
                 std::string &backup) {
    const std::string plain = name + ".bak";
    if (plain.size() > NAME_MAX) return fail(error_name_too_long);
    struct stat st;
    if (::lstat((prefix + plain).c_str(), &st) != 0) {
        if (errno != ENOENT) return fail();
        backup = prefix + plain;
        return true;
    }
    DIR *listing = ::opendir(folder.c_str());
    if (!listing) return fail();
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
    backup = prefix + numbered;
    return true;
}

// Gives the backup's temporary name its final one, which no entry may
// have: a backup that appeared meanwhile is never replaced, the name is made
// again instead.
bool put_backup(Save &save) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (rename_to_new(save.backup_temp.c_str(), save.backup.c_str()) == 0) return true;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // A file system that cannot refuse to replace: a second name
            // does, else the name as made.
            if (link_file(save.backup_temp.c_str(), save.backup.c_str()) == 0) {
                remove_file(save.backup_temp.c_str());
                return true;
            }
            if (errno != EEXIST && rename_file(save.backup_temp.c_str(), save.backup.c_str()) == 0) return true;
        }
        if (errno != EEXIST) return fail();
        const size_t slash = save.target.rfind('/');
        const std::string prefix = slash == std::string::npos ? std::string() : save.folder;
        if (!name_backup(save.folder, prefix, save.target.substr(slash + 1), save.backup)) return false;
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

}  // namespace

Save *begin_save(const char *path, Fill fill, const void *content, bool keep_backup) {
    std::unique_ptr<Save> save(new Save);
    Target target;
    if (!find_target(path, target)) return nullptr;
    save->target = target.path;
    save->folder = target.folder;
    // The rename would replace a file that the user may not write to, so ask
    // the file itself first.
    if (target.exists) {
        Fd probe(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.get() < 0) return fail(), nullptr;
    }
    // The backup is named before anything is written, so that a name that
    // cannot be had leaves nothing behind.
    if (keep_backup && target.exists && !name_backup(target.folder, target.prefix, target.name, save->backup))
        return nullptr;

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
    if (!make_file(target.folder, target.prefix, mode, owner, write_content, save->temp)) return nullptr;
    if (!save->backup.empty() && !second_name(target.path, target.folder, target.prefix, target.st, save->backup_temp))
        return nullptr;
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
    std::string backup;
    return !keep_backup || !target.exists || name_backup(target.folder, target.prefix, target.name, backup);
}

bool finish_save(Save *pending) {
    std::unique_ptr<Save> save(pending);
    if (!save->backup_temp.empty()) {
        if (!put_backup(*save)) return false;
        save->backup_temp.clear();
    }
    if (rename_file(save->temp.c_str(), save->target.c_str()) != 0) return fail();
    save->temp.clear();
    Fd folder(::open(save->folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (folder.get() >= 0) flush_to_disk(folder.get());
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
    return SaveNames{absolute(save->target), absolute(save->temp), absolute(save->backup_temp), absolute(save->backup)};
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

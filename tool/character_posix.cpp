/*
 * Answers questions about paths through POSIX calls: whether an entry exists, what a folder holds,
 * and whether a file really lies under a folder. Failures are sorted by errno, so that a caller
 * can tell a missing name from one that could not be checked. locate compares paths with their
 * links resolved and takes the file's identity from identify.
 */
#include "character_fs.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace character_fs {
namespace {

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

bool real_path(const std::string &path, std::string &out, int &error) {
    std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) {
        error = errno;
        return false;
    }
    out = resolved.get();
    return true;
}

bool absent_error(int error) { return error == ENOENT || error == ENOTDIR; }

// A name too long for its folder, or one the file system cannot store.
bool refused_error(int error) { return error == ENAMETOOLONG || error == EILSEQ || error == EINVAL; }

}  // namespace

std::vector<std::string> name_readings(const std::string &name) { return {name}; }

Probe probe(const std::string &path) {
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still exists here, while
    // locate, which follows links, reports it absent.
    if (lstat(path.c_str(), &st) == 0) return Probe::exists;
    const int error = errno;
    if (absent_error(error)) return Probe::absent;
    return refused_error(error) ? Probe::refused : Probe::unknown;
}

bool list_folder(const std::string &folder, std::vector<std::string> &names) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    names.clear();
    // readdir returns null both at the end and on an error; errno, cleared beforehand, tells them
    // apart.
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return errno == 0;
}

Place locate(const std::string &folder, const std::string &path, std::string &identity) {
    std::string real_file;
    std::string real_folder;
    int error = 0;
    if (!real_path(path, real_file, error)) return absent_error(error) ? Place::absent : Place::unknown;
    if (!real_path(folder, real_folder, error) || !identify(real_file, identity)) return Place::unknown;
    // The slash keeps a sibling out: /c/kfm2/a must not match /c/kfm. The second test below lets
    // the folder itself count as inside.
    if (real_folder.back() != '/') real_folder += '/';
    const bool inside = real_file.compare(0, real_folder.size(), real_folder) == 0 || real_file + "/" == real_folder;
    return inside ? Place::inside : Place::outside;
}

bool identify(const std::string &path, std::string &identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return true;
}

}  // namespace character_fs

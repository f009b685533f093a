/*
 * Answers questions about names and paths through the POSIX file calls: whether an entry exists,
 * what a folder holds, which file a path leads to and whether that lies inside a given folder. A
 * name is plain bytes here, so its first reading is the name itself, and iconv supplies the
 * readings in two further code pages. The probe looks at the entry itself while locate follows
 * links, so the two together tell a dangling link from a file that can be reached.
 */
#include "character_fs.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <iconv.h>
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
    // Given a null buffer, realpath allocates the result with malloc, hence the deleter that calls
    // free.
    std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) {
        error = errno;
        return false;
    }
    out = resolved.get();
    return true;
}

// ENOTDIR counts as absent too: a file stands where the path needs a folder, so nothing can exist
// below it.
bool absent_error(int error) { return error == ENOENT || error == ENOTDIR; }

// A name too long for its folder, or one the file system cannot store.
bool refused_error(int error) { return error == ENAMETOOLONG || error == EILSEQ || error == EINVAL; }

struct IconvCloser {
    iconv_t cd;
    ~IconvCloser() { iconv_close(cd); }
};

// `bytes` read as text in the C library's character set `from`, as UTF-8;
// false when they are not text in it or there is no such converter.
bool decode(const char *from, const std::string &bytes, std::string &out) {
    const iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    const IconvCloser closer{cd};
    // A byte becomes at most four of UTF-8 in these code pages.
    std::string text(bytes.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t in_left = bytes.size();
    char *put = &text[0];
    size_t out_left = text.size();
    // Bytes left over in in_left mean the text was not consumed whole, so the reading is rejected
    // as well.
    if (iconv(cd, &in, &in_left, &put, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
    // A call without input flushes what the converter still holds back; without it the end of the
    // text could be lost.
    if (iconv(cd, nullptr, nullptr, &put, &out_left) == static_cast<size_t>(-1)) return false;
    text.resize(text.size() - out_left);
    out = std::move(text);
    return true;
}

}  // namespace

std::vector<std::string> name_readings(const std::string &name) { return {name}; }

std::vector<std::string> other_code_page_readings(const std::string &name) {
    std::vector<std::string> readings;
    for (const char *code_page : {"CP936", "CP932"}) {
        std::string reading;
        if (!name.empty() && decode(code_page, name, reading)) readings.push_back(std::move(reading));
    }
    return readings;
}

bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Probe probe(const std::string &path) {
    struct stat st;
    // With lstat a link whose target is gone still exists; locate then reports it absent, because
    // realpath follows the link.
    if (lstat(path.c_str(), &st) == 0) return Probe::exists;
    const int error = errno;
    if (absent_error(error)) return Probe::absent;
    return refused_error(error) ? Probe::refused : Probe::unknown;
}

// False lets the caller keep the spelling it already has.
bool name_on_disk(const std::string &, std::string &) { return false; }

bool list_folder(const std::string &folder, std::vector<std::string> &names) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    names.clear();
    // A null from readdir means either the end or an error, and only errno tells which, so it must
    // be zero before the loop.
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return errno == 0;
}

Place locate(const std::string &folder, const std::string &path, std::string &identity, std::string *rest) {
    std::string real_file;
    std::string real_folder;
    int error = 0;
    if (!real_path(path, real_file, error)) return absent_error(error) ? Place::absent : Place::unknown;
    if (!real_path(folder, real_folder, error) || !identify(real_file, identity)) return Place::unknown;
    // The separator at the end keeps "/c/kfm2/a" from passing as inside "/c/kfm".
    if (real_folder.back() != '/') real_folder += '/';
    // The second test accepts the folder itself, whose real path lacks the added separator; `rest`
    // is then empty.
    const bool inside = real_file.compare(0, real_folder.size(), real_folder) == 0 || real_file + "/" == real_folder;
    if (inside && rest) *rest = real_file.size() > real_folder.size() ? real_file.substr(real_folder.size()) : "";
    return inside ? Place::inside : Place::outside;
}

bool identify(const std::string &path, std::string &identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // Device and inode together name one file, so hard links to it share an identity.
    identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return true;
}

}  // namespace character_fs

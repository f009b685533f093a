/*
 * Keeps the record of a balance on disk: a text ledger with the digest and size of each file's
 * original and of what was written, and beside it the copies of the originals. Reading splits the
 * text into entries and then checks that every path stays inside the chars folder and crosses no
 * link; writing sorts the entries and replaces the ledger in one step. The functions share nothing
 * but the disk, so order is up to the caller: originals are kept and their folders flushed before
 * a ledger that relies on them is written.
 */
#include "ledger.h"

#include "digest.h"
#include "source.h"
#include "textparser.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Compared whole when a ledger is read, so any change to it makes existing ledgers unreadable.
constexpr char kFirstLine[] = "hitscale ledger 1";
constexpr char kLedgerName[] = "ledger.txt";

std::string sized_text(const Sized &s) {
    // The longest text is 16 hex digits, a colon, 20 digits and the closing null, 38 in all.
    char text[64];
    std::snprintf(text, sizeof text, "%016" PRIx64 ":%" PRIu64, s.digest, s.size);
    return text;
}

bool read_sized(const std::string &text, Sized &s) {
    const size_t colon = text.find(':');
    // Sixteen digest digits, the colon and at least one size digit make 18.
    // "00000000000000ff:1200" reads as digest 255 and size 1200.
    if (colon != 16 || text.size() < 18) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    // The loop before lets hex digits through on both sides of the colon; this one holds the size
    // to decimal.
    for (size_t i = colon + 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    s.digest = std::strtoull(text.substr(0, 16).c_str(), nullptr, 16);
    s.size = std::strtoull(text.substr(17).c_str(), nullptr, 10);
    return true;
}

// Keeps empty parts, so the result has one part more than there are separators and is never empty:
// "a,,b" split by ',' gives "a", "" and "b".
std::vector<std::string> split(const std::string &line, char by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(by, from);
        parts.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// True when `path` is relative, its parts neither empty nor "." nor "..".
bool plain_relative(const std::string &path) {
    // Backslashes and colons are refused as well, so a path can't hold a Windows separator or
    // drive that the split by '/' would miss.
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
        return false;
    for (const std::string &part : split(path, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// True when no part of `base + path` from `base` on is a symbolic link
// (nor `base` itself); a part that does not exist ends the walk.
bool no_links(const std::string &base, const std::string &path) {
    fs::path at = fs::u8path(base.empty() ? "." : base);
    std::error_code e;
    if (fs::is_symlink(fs::symlink_status(at, e))) return false;
    for (const std::string &part : split(path, '/')) {
        at /= fs::u8path(part);
        // symlink_status tells of the link itself; status would follow it and hide it.
        const fs::file_status status = fs::symlink_status(at, e);
        if (e || !fs::exists(status)) return true;
        if (fs::is_symlink(status)) return false;
    }
    return true;
}

// Flushes the folder `folder` to disk, so that the names made in it last.
void flush_folder(const fs::path &folder) {
#ifndef _WIN32
    // The parent of a one-part path is empty, which here means the current folder. A folder that
    // can't be opened or flushed is passed over without word to the caller.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

bool make_folders(const fs::path &folder, std::string &reason) {
    std::error_code e;
    // Folders that exist already are no error.
    fs::create_directories(folder, e);
    if (e) {
        reason = e.message();
        return false;
    }
    return true;
}

std::string reason_of_library() {
    // Has to be called right after the library call that failed, as it asks for the last error.
    const int code = tp_last_error();
    return code ? tp_error_text(code) : "the system gave no reason";
}

}  // namespace

Sized sized_of(const std::string &bytes) {
    Digest digest;
    digest.add(bytes.data(), bytes.size());
    return Sized{digest.value(), bytes.size()};
}

LedgerEntry *Ledger::find(const std::string &path) {
    for (LedgerEntry &e : entries)
        if (e.path == path) return &e;
    return nullptr;
}

// The cast is sound only as long as the other overload changes nothing.
const LedgerEntry *Ledger::find(const std::string &path) const { return const_cast<Ledger *>(this)->find(path); }

std::string ledger_text(const Ledger &ledger) {
    std::string text = std::string(kFirstLine) + "\n";
    // Sorting pointers leaves the ledger's own order alone, and the same entries give the same
    // text in whatever order they were added.
    std::vector<const LedgerEntry *> sorted;
    for (const LedgerEntry &e : ledger.entries) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const LedgerEntry *a, const LedgerEntry *b) { return a->path < b->path; });
    for (const LedgerEntry *e : sorted) {
        // Six fields parted by tabs, with "-" when no `becoming` is set. Nothing is escaped, so no
        // field may hold a tab or a line break.
        text += e->path + "\t" + sized_text(e->original) + "\t" + sized_text(e->written) + "\t" +
                (e->becoming_set ? sized_text(e->becoming) : std::string("-")) + "\t" + e->factors + "\t" + e->date +
                "\n";
    }
    return text;
}

bool read_ledger_text(const std::string &text, Ledger &ledger, std::string &error) {
    std::vector<std::string> lines = split(text, '\n');
    // A text that ends in a line break leaves an empty last part. Without one the ledger was cut
    // short, and it is refused.
    if (lines.empty() || lines[0] != kFirstLine || !lines.back().empty()) {
        error = "line 1: not a hitscale ledger";
        return false;
    }
    lines.pop_back();
    // Filled apart and moved over only at the end, so a bad line leaves the caller's ledger as it
    // was.
    Ledger read;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], '\t');
        LedgerEntry e;
        bool ok = f.size() == 6 && read_sized(f[1], e.original) && read_sized(f[2], e.written);
        if (ok && f[3] != "-") ok = e.becoming_set = read_sized(f[3], e.becoming);
        // A path given twice is refused, since find would only ever reach the first of the two.
        if (!ok || read.find(f[0])) {
            error = "line " + std::to_string(i + 1) + ": not a ledger line";
            return false;
        }
        e.path = f[0];
        e.factors = f[4];
        e.date = f[5];
        read.entries.push_back(std::move(e));
    }
    ledger = std::move(read);
    return true;
}

std::string ledger_path(const std::string &originals) { return originals + "/" + kLedgerName; }

bool read_ledger(const std::string &game, const std::string &chars_name, const std::string &originals,
                 Ledger &ledger, bool &exists, std::string &error) {
    exists = false;
    std::error_code e;
    const fs::path folder = fs::u8path(originals);
    const fs::file_status status = fs::symlink_status(folder, e);
    // No folder, or below no ledger in it, is a success with `exists` false and `ledger`
    // untouched: nothing has been recorded yet.
    if (!fs::exists(status)) return true;
    if (fs::is_symlink(status) || !fs::is_directory(status)) {
        error = originals + " is not a folder (a link is not followed)";
        return false;
    }
    const std::string path = ledger_path(originals);
    if (!fs::exists(fs::symlink_status(fs::u8path(path), e))) return true;
    exists = true;
    if (!no_links(originals, kLedgerName)) {
        error = path + " is a link, not followed";
        return false;
    }
    std::string text, reason;
    if (!read_whole(path, text, reason)) {
        error = path + ": " + reason;
        return false;
    }
    if (!read_ledger_text(text, ledger, reason)) {
        error = path + ": " + reason;
        return false;
    }
    // These paths are later joined to both folders to write and remove files, so each must lie
    // under the chars folder and cross no link on either side. By now `ledger` is already filled,
    // so after a false the caller must not use it.
    for (const LedgerEntry &entry : ledger.entries) {
        const bool in_chars = plain_relative(entry.path) && entry.path.compare(0, chars_name.size() + 1, chars_name + "/") == 0;
        if (!in_chars || !no_links(game, entry.path) || !no_links(originals, entry.path)) {
            error = path + ": " + entry.path + " does not lie in the game's chars folder and the originals folder";
            return false;
        }
    }
    return true;
}

bool write_ledger(const std::string &originals, const Ledger &ledger, std::string &reason) {
    const fs::path folder = fs::u8path(originals);
    const std::string path = ledger_path(originals);
    std::error_code e;
    // An empty ledger is stored as no file. The folder goes too, but only when nothing else is in
    // it, and the parent is flushed so that the removal lasts.
    if (ledger.entries.empty()) {
        fs::remove(fs::u8path(path), e);
        if (e) {
            reason = e.message();
            return false;
        }
        if (fs::is_empty(folder, e)) fs::remove(folder, e);
        flush_folder(folder.parent_path());
        return true;
    }
    if (!make_folders(folder, reason)) return false;
    const std::string text = ledger_text(ledger);
    // tp_save_bytes: a new file beside it, flushed, renamed over it.
    if (tp_save_bytes(text.data(), text.size(), path.c_str()) != 1) {
        reason = reason_of_library();
        return false;
    }
    flush_folder(folder);
    return true;
}

bool keep_original(const std::string &game, const std::string &originals, const std::string &path,
                   std::string &reason) {
    const fs::path from = fs::u8path(game + path);
    const fs::path to = fs::u8path(originals + "/" + path);
    if (!make_folders(to.parent_path(), reason)) return false;
    std::error_code e;
    // A hard link can't be made over an existing name, so an older copy has to go first.
    fs::remove(to, e);
    // The link shares the file's data and costs no copy. It keeps the old bytes only because a
    // save renames a new file over the game's name; writing into the file in place would change
    // the original too.
    fs::create_hard_link(from, to, e);
    // Links fail between file systems and where they aren't supported, so the bytes are copied
    // instead.
    if (e) {
        std::string bytes;
        if (!read_whole(game + path, bytes, reason)) return false;
        if (tp_save_bytes(bytes.data(), bytes.size(), (originals + "/" + path).c_str()) != 1) {
            reason = reason_of_library();
            return false;
        }
    }
    return true;
}

void flush_folders(const std::string &originals, const std::vector<std::string> &paths) {
    std::vector<fs::path> folders;
    const fs::path top = fs::u8path(originals);
    for (const std::string &path : paths)
        for (fs::path folder = fs::u8path(originals + "/" + path).parent_path();; folder = folder.parent_path()) {
            folders.push_back(folder);
            if (folder == top || folder.empty() || folder == folder.parent_path()) break;
        }
    // The name of the originals folder itself is stored in its parent.
    folders.push_back(top.parent_path());
    std::sort(folders.begin(), folders.end());
    // Files in the same folder add it again and again; each is flushed once.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path &folder : folders) flush_folder(folder);
}

void drop_original(const std::string &originals, const std::string &path) {
    std::error_code e;
    fs::path at = fs::u8path(originals + "/" + path);
    fs::remove(at, e);
    const fs::path top = fs::u8path(originals);
    // Climbs while the folders are empty and stops below the originals folder, which is left in
    // place. Errors are not reported.
    for (at = at.parent_path(); !at.empty() && at != top && fs::is_empty(at, e); at = at.parent_path()) fs::remove(at, e);
}

bool read_whole(const std::string &path, std::string &bytes, std::string &reason) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    // The extra parentheses keep this from being parsed as the declaration of a function. `bytes`
    // is swapped in only after the read, so a failure leaves it unchanged.
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "read failed";
        return false;
    }
    bytes.swap(read);
    return true;
}

std::string ledger_date() {
    std::time_t now = std::time(nullptr);
    // SOURCE_DATE_EPOCH, in seconds, replaces the clock, so runs can give identical ledgers: 86400
    // gives 1970-01-02T00:00:00Z. Text that is no number counts as 0.
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH")) now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    std::tm utc{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

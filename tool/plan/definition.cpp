/*
 * Splits the lines of a .def into headers, keys and values, and finds the files its names stand
 * for below one folder. A name goes through its possible readings, and each is resolved part by
 * part: as written first, then by a listing of the folder without regard to ASCII case. Only a
 * path built whole goes to character_fs::locate, which follows links and decides whether it is
 * inside. The listings are kept in the Names object, so a folder changed after its first listing
 * is still matched against the old one.
 */
#include "definition.h"

#include "ascii.h"
#include "character_fs.h"
#include "source.h"

#include <algorithm>

namespace definition {
namespace {

using ascii::equals_nocase;
using ascii::is_blank;

#ifdef _WIN32
constexpr bool kWindows = true;
constexpr char kJoin = '\\';
#else
constexpr bool kWindows = false;
constexpr char kJoin = '/';
#endif

bool has_drive(const std::string &path) { return path.size() >= 2 && path[1] == ':' && ascii::is_letter(path[0]); }

std::vector<std::string> name_parts(const std::string &name) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are dropped, so "a//b/" gives "a" and "b". The `<=` allows a last round at the
    // end of the text, which adds nothing.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when some ".." of the parts climbs above the folder they start in.
bool climbs_out(const std::vector<std::string> &parts) {
    // The depth is checked after each part, not just at the end: "a/../../b" goes 1, 0, -1 and
    // climbs out, though it ends at depth 0.
    int depth = 0;
    for (const std::string &part : parts) {
        if (part == "..")
            --depth;
        else if (part != ".")
            ++depth;
        if (depth < 0) return true;
    }
    return false;
}

}  // namespace

bool is_folder_separator(char c) { return c == '/' || (kWindows && c == '\\'); }

LoadedFile open(const std::string &path, std::string &reason) {
    Identity identity;
    return LoadedFile(load_source(path, TP_TAB_IS_SPACE, identity, reason));
}

std::string trimmed(std::string_view s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return std::string(s.substr(begin, end - begin));
}

bool is_header(const char *header, std::string_view name) {
    const std::string_view h(header);
    // The length test comes first because size() - 2 would wrap around for a shorter header.
    return h.size() >= 2 && equals_nocase(trimmed(h.substr(1, h.size() - 2)), name);
}

bool split_key_line(const char *line, std::string &key, std::string &value) {
    const std::string text = trimmed(line);
    // The key ends at the first blank, but the '=' may come later: "anim time = 5" gives the key
    // "anim" and the value "5". A line that starts with '=' gives an empty key and still returns
    // true.
    const size_t key_end = text.find_first_of(" \t=");
    if (key_end == std::string::npos) return false;
    const size_t equals = text.find('=', key_end);
    if (equals == std::string::npos) return false;
    key = text.substr(0, key_end);
    value = trimmed(std::string_view(text).substr(equals + 1));
    return true;
}

std::string unquoted(const std::string &value) {
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

bool is_absolute(const std::string &name) { return has_drive(name) || (!name.empty() && name[0] == '/'); }

FolderOf folder_of(const std::string &path) {
    size_t cut = path.size();
    while (cut > 0 && !is_folder_separator(path[cut - 1])) --cut;
    // "X:NAME" has no separator, yet its folder is the current one of drive X, so the cut goes
    // behind the colon.
    if (cut == 0 && kWindows && has_drive(path)) cut = 2;
    FolderOf of;
    of.folder = path.substr(0, cut);
    if (cut > 0 && is_folder_separator(path[cut - 1]))
        of.shown = path.substr(0, cut - 1) + "/";
    else
        of.shown = of.folder;
    return of;
}

// A drive-relative folder ("X:", Windows only) takes a name right behind it.
std::string joined(const std::string &folder, const std::string &name) {
    std::string path = folder;
    append_joined(path, name);
    return path;
}

void append_joined(std::string &folder, const std::string &name) {
    if (!folder.empty()) {
        const char last = folder.back();
        // A separator behind "X:" would turn the drive's current folder into its root, so none is
        // added there. An empty folder gets none either, which keeps the name relative.
        if (!is_folder_separator(last) && !(kWindows && last == ':')) folder += kJoin;
    }
    folder += name;
}

std::string Names::slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::vector<std::string> Names::all_readings(const std::string &written, std::vector<std::string> &own) {
    own = character_fs::name_readings(written);
    // The readings of `own` stay in front and in order, because Names::find compares its index
    // with own.size() to tell them from the others.
    std::vector<std::string> readings = own;
    for (std::string &other : character_fs::other_code_page_readings(written))
        if (std::find(readings.begin(), readings.end(), other) == readings.end()) readings.push_back(std::move(other));
    return readings;
}

std::string Names::relative(const std::string &path) const {
    std::string rest = path.compare(0, folder_.size(), folder_) == 0 ? path.substr(folder_.size()) : path;
    // A folder without a separator at its end leaves one at the front of the rest: "chars" and
    // "chars/kfm.cns" give "/kfm.cns", which becomes "kfm.cns".
    if (!rest.empty() && is_folder_separator(rest.front()) && !folder_.empty() && !is_folder_separator(folder_.back()))
        rest.erase(0, 1);
    return slashed(rest);
}

// Of the entries of `folder` that match `part` without regard to ASCII
// case, sets `match` to the first in byte order, or to empty when there is
// none. False when the folder cannot be listed.
bool Names::case_match(const std::string &folder, const std::string &part, std::string &match) {
    // A failed listing is stored as well, so a folder that cannot be listed is not tried again by
    // this object.
    auto listed = listings_.find(folder);
    if (listed == listings_.end()) {
        Listing listing;
        listing.ok = character_fs::list_folder(folder.empty() ? "." : folder, listing.names);
        // The system lists entries in no fixed order; sorting makes the choice between "A.cns" and
        // "a.cns" the same on every run, here "A.cns".
        std::sort(listing.names.begin(), listing.names.end());
        listed = listings_.emplace(folder, std::move(listing)).first;
    }
    match.clear();
    if (!listed->second.ok) return false;
    for (const std::string &name : listed->second.names) {
        if (equals_nocase(name, part)) {
            match = name;
            break;
        }
    }
    return true;
}

// Builds `path` from the folder one part at a time, with the spelling found on disk where that is
// known. An early return appends the parts not yet resolved, so the caller still has a full path
// to show. Those returns leave `identity` untouched; Names::find passes in an empty one.
Where Names::resolve(const std::string &name, std::string &path, std::string &identity) {
    using Where = Where;
    const std::vector<std::string> parts = name_parts(name);
    path = folder_;
    // Appended in place: a name of many parts is joined in time that grows
    // with its length.
    auto rest = [&](size_t from) {
        for (size_t j = from; j < parts.size(); ++j) append_joined(path, parts[j]);
    };
    // This check looks at the text alone and comes before any part is probed. It also ensures that
    // each ".." in the loop has an earlier part to take back.
    if (climbs_out(parts)) {
        rest(0);
        return Where::outside;
    }
    // On Windows "." and ".." are resolved here, as the system would
    // resolve them in any path but a \\?\ one; the path in front of each
    // part is kept for "..".
    std::vector<size_t> before;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string &part = parts[i];
        if (kWindows && part == ".") continue;
        if (kWindows && part == "..") {
            path.resize(before.back());  // never empty: the parts do not climb out
            before.pop_back();
            continue;
        }
        std::string next;
        // Elsewhere than on Windows the system resolves these parts itself, since ".." behind a
        // link leads to the parent of the link's target, not back along the text.
        if (part == "." || part == "..") {
            // Nothing to look up: the part is appended to the path in place.
            before.push_back(path.size());
            append_joined(path, part);
            continue;
        }
        next = joined(path, part);
        {
            const character_fs::Probe probe = character_fs::probe(next);
            if (probe == character_fs::Probe::unknown) {
                rest(i);
                return Where::unknown;
            }
            if (probe == character_fs::Probe::refused) {
                rest(i);
                return Where::missing;
            }
            std::string on_disk;
            // The part exists, perhaps under another case, so the stored spelling replaces the
            // written one where the system can tell it.
            if (probe == character_fs::Probe::exists && character_fs::name_on_disk(next, on_disk))
                next = joined(path, on_disk);
            if (probe == character_fs::Probe::absent) {
                std::string match;
                if (!case_match(path, part, match)) {
                    // A file where a folder must be (kfm.zss/...): nothing of that name.
                    const bool file_in_the_way = i > 0 && character_fs::probe(path) == character_fs::Probe::exists &&
                                                 !character_fs::is_folder(path);
                    // A listing that fails because a file stands where a folder is needed is a
                    // definite miss; for other reasons the answer stays unknown.
                    rest(i);
                    return file_in_the_way ? Where::missing : Where::unknown;
                }
                if (match.empty()) {
                    rest(i);
                    return Where::missing;
                }
                next = joined(path, match);
            }
        }
        // The length before the part is kept so that ".." can cut back to it: with "c\" in `path`,
        // 2 is stored, the part "a" makes "c\a", and ".." resizes to 2 again.
        before.push_back(path.size());
        path = std::move(next);
    }
    identity.clear();
    // Existence is not enough: a link can lead out of the folder without any ".." in the name, or
    // to nothing at all, and locate follows it to find out. For inside and outside the identity is
    // kept; otherwise it is cleared.
    switch (character_fs::locate(folder_.empty() ? "." : folder_, path, identity)) {
    case character_fs::Place::outside:
        return Where::outside;
    case character_fs::Place::absent:
        identity.clear();
        return Where::missing;
    case character_fs::Place::inside:
        return Where::inside;
    case character_fs::Place::unknown:
        break;
    }
    identity.clear();
    return Where::unknown;
}

}  // namespace definition

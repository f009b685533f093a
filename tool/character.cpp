#include "character.h"

#include "ascii.h"
#include "character_fs.h"
#include "source.h"
#include "textparser.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct FileDeleter {
    void operator()(TpFile *f) const { tp_free(f); }
};
using LoadedFile = std::unique_ptr<TpFile, FileDeleter>;

// The one place where a .def is loaded, as a run's every file is
// (source.h); `reason` says why it cannot be. A .def is read the way the game
// reads it, with a tab as white space.
LoadedFile open_definition(const std::string &path, std::string &reason) {
    Identity identity;
    return LoadedFile(load_source(path, TP_TAB_IS_SPACE, identity, reason));
}

using ascii::equals_nocase;
using ascii::is_blank;
using ascii::lower;

std::string trimmed(const std::string &s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

bool is_files_header(const char *header) {
    const size_t n = std::strlen(header);
    return n >= 2 && equals_nocase(trimmed(std::string(header + 1, n - 2)), "files");
}

// st, st followed by digits, or stcommon: a key whose file holds states.
bool is_states_key(const std::string &key) {
    if (equals_nocase(key, "stcommon")) return true;
    if (key.size() < 2 || lower(key[0]) != 's' || lower(key[1]) != 't') return false;
    return std::all_of(key.begin() + 2, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_state_file_key(const std::string &key) {
    return equals_nocase(key, "cmd") || equals_nocase(key, "cns") || is_states_key(key);
}

// Splits a clean line into its key (the text up to the first space, tab or
// '=') and the text behind the first '=' that follows. False when the line
// has no '=' behind its key.
bool split_key_line(const char *line, std::string &key, std::string &value) {
    const std::string text = trimmed(line);
    const size_t key_end = text.find_first_of(" \t=");
    if (key_end == std::string::npos) return false;
    const size_t equals = text.find('=', key_end);
    if (equals == std::string::npos) return false;
    key = text.substr(0, key_end);
    value = trimmed(text.substr(equals + 1));
    return true;
}

// The value without the quotes around it.
std::string unquoted(const std::string &value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// A name with '\\' as '/'.
std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool has_drive(const std::string &path) { return path.size() >= 2 && path[1] == ':' && ascii::is_letter(path[0]); }

bool is_absolute(const std::string &name) { return has_drive(name) || (!name.empty() && name[0] == '/'); }

#ifdef _WIN32
constexpr bool kWindows = true;
constexpr char kJoin = '\\';
#else
constexpr bool kWindows = false;
constexpr char kJoin = '/';
#endif

bool is_folder_separator(char c) { return c == '/' || (kWindows && c == '\\'); }

std::vector<std::string> name_parts(const std::string &name) {
    std::vector<std::string> parts;
    size_t start = 0;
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

// A drive-relative folder ("X:", Windows only) takes a name right behind it.
std::string joined(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (is_folder_separator(last) || (kWindows && last == ':')) return folder + name;
    return folder + kJoin + name;
}

// The character's folder of the .def at `def_path`, with its last separator
// ("X:" for "X:NAME.def" on Windows); empty for the current folder.
std::string folder_of(const std::string &def_path) {
    size_t cut = def_path.size();
    while (cut > 0 && !is_folder_separator(def_path[cut - 1])) --cut;
    if (cut == 0 && kWindows && has_drive(def_path)) cut = 2;
    return def_path.substr(0, cut);
}

class Reader {
public:
    explicit Reader(const std::string &def_path) : folder_(folder_of(def_path)) {
        const size_t cut = folder_.size();
        if (cut > 0 && is_folder_separator(def_path[cut - 1]))
            shown_prefix_ = def_path.substr(0, cut - 1) + "/";
        else
            shown_prefix_ = folder_;
    }

    // Adds the file that `value`, named under `key`, names, unless it names
    // none or one already listed.
    void add(const std::string &key, const std::string &value) {
        const std::string written = unquoted(value);
        const std::string name = slashed(written);
        if (name.empty()) return;
        CharacterFile file{CharacterFile::Where::missing, shown_prefix_ + name, std::string(), is_states_key(key)};
        std::string identity;
        if (is_absolute(name)) {
            file.shown = name;
            file.path = name;
            file.where = CharacterFile::Where::outside;
        } else {
            find(written, name, file, identity);
            if (file.where == CharacterFile::Where::missing) {
                CharacterFile zss = file;
                std::string zss_identity;
                find(written + ".zss", name + ".zss", zss, zss_identity);
                if (zss.where != CharacterFile::Where::missing) {
                    file = std::move(zss);
                    identity = std::move(zss_identity);
                }
            }
        }
        if (identity.empty()) identity = "path:" + file.path;
        const auto seen = seen_.emplace(identity, files_.size());
        if (seen.second)
            files_.push_back(std::move(file));
        else if (file.holds_states)
            files_[seen.first->second].holds_states = true;
    }

    std::vector<CharacterFile> &files() { return files_; }

private:
    // Resolves the name `written` (its bytes as the .def writes them; `name`
    // as slashed) into `file`'s where, path and shown path: the first reading
    // that finds something decides. A name found by none goes as far as the
    // first reading went, and is shown as the last (UTF-8 where the bytes
    // are UTF-8).
    void find(const std::string &written, const std::string &name, CharacterFile &file, std::string &identity) {
        const std::vector<std::string> readings = character_fs::name_readings(written);
        file.path = joined(folder_, name);
        for (size_t i = 0; i < readings.size(); ++i) {
            std::string path;
            const std::string read = slashed(readings[i]);
            const CharacterFile::Where where = resolve(read, path, identity);
            if (i == 0 || where != CharacterFile::Where::missing) file.path = path;
            file.shown = shown_prefix_ + read;
            if (where == CharacterFile::Where::missing) continue;
            file.where = where;
            break;
        }
    }

    // Of the entries of `folder` that match `part` without regard to ASCII
    // case, sets `match` to the first in byte order, or to empty when there
    // is none. False when the folder cannot be listed. Each folder is listed
    // once per .def.
    bool case_match(const std::string &folder, const std::string &part, std::string &match) {
        auto listed = listings_.find(folder);
        if (listed == listings_.end()) {
            Listing listing;
            listing.ok = character_fs::list_folder(folder.empty() ? "." : folder, listing.names);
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

    CharacterFile::Where resolve(const std::string &name, std::string &path, std::string &identity) {
        using Where = CharacterFile::Where;
        const std::vector<std::string> parts = name_parts(name);
        path = folder_;
        auto rest = [&](size_t from) {
            for (size_t j = from; j < parts.size(); ++j) path = joined(path, parts[j]);
        };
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
            std::string next = joined(path, part);
            if (part != "." && part != "..") {
                const character_fs::Probe probe = character_fs::probe(next);
                if (probe == character_fs::Probe::unknown) {
                    rest(i);
                    return Where::unknown;
                }
                if (probe == character_fs::Probe::refused) {
                    rest(i);
                    return Where::missing;
                }
                if (probe == character_fs::Probe::absent) {
                    std::string match;
                    if (!case_match(path, part, match)) {
                        rest(i);
                        return Where::unknown;
                    }
                    if (match.empty()) {
                        rest(i);
                        return Where::missing;
                    }
                    next = joined(path, match);
                }
            }
            before.push_back(path.size());
            path = std::move(next);
        }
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

    struct Listing {
        bool ok = false;
        std::vector<std::string> names;
    };

    std::string folder_;        // the .def's folder as given, with its last separator; empty for the current one
    std::string shown_prefix_;  // what stands in front of a name when shown
    std::vector<CharacterFile> files_;
    std::map<std::string, size_t> seen_;  // the identity of each file listed, and its index
    std::map<std::string, Listing> listings_;
};

}  // namespace

bool still_inside(const std::string &def_path, const std::string &path) {
    const std::string folder = folder_of(def_path);
    std::string identity;
    return character_fs::locate(folder.empty() ? "." : folder, path, identity) == character_fs::Place::inside;
}

bool is_character_path(const std::string &path) {
    return path.size() >= 4 && equals_nocase(path.substr(path.size() - 4), ".def");
}

int read_character(const std::string &def_path, std::vector<CharacterFile> &files, std::string *why) {
    std::string reason;
    try {
        const LoadedFile def = open_definition(def_path, reason);
        if (!def) {
            if (why) *why = reason;
            return 0;
        }
        Reader reader(def_path);
        for (const char *header = tp_first_section(def.get()); header; header = tp_next_section(def.get())) {
            if (!is_files_header(header)) continue;
            for (int i = def->body_start; i < def->line_count && def->lines[i][0] != '['; ++i) {
                std::string key;
                std::string value;
                if (split_key_line(def->lines[i], key, value) && is_state_file_key(key)) reader.add(key, value);
            }
            break;
        }
        files.swap(reader.files());
        return 1;
    } catch (...) {  // lack of memory
        if (why) *why = no_memory_reason();
        return 0;
    }
}

/*
 * Lists the state files a character's .def names. read_character opens the .def, goes to its first
 * [Files] section and hands each state key to Reader::add, which resolves the name in the
 * character's folder and merges names that lead to one file. The Reader keeps the list and the
 * identities seen together, so flags from several keys gather on one entry. The remaining
 * functions compare files or recheck where one lies through character_fs.
 */
#include "character.h"

#include "ascii.h"
#include "character_fs.h"
#include "definition.h"
#include "source.h"

#include <algorithm>
#include <map>

namespace {

using ascii::equals_nocase;
using ascii::lower;

// st, st followed by digits, or stcommon: a key whose file holds states.
bool is_states_key(const std::string &key) {
    // "st" alone passes below as well, because all_of is true for an empty range; "st12" passes
    // and "stx" does not.
    if (equals_nocase(key, "stcommon")) return true;
    if (key.size() < 2 || lower(key[0]) != 's' || lower(key[1]) != 't') return false;
    return std::all_of(key.begin() + 2, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_state_file_key(const std::string &key) {
    return equals_nocase(key, "cmd") || equals_nocase(key, "cns") || is_states_key(key);
}

// Serves one .def: the list, the identities seen and the cns flag all build up over the calls to
// add, so the calls must come in file order.
class Reader {
public:
    explicit Reader(const std::string &def_path)
        : folder_(definition::folder_of(def_path)), names_(folder_.folder) {}

    // Adds the file that `value`, named under `key`, names, unless it names
    // none or one already listed.
    void add(const std::string &key, const std::string &value) {
        const std::string written = definition::unquoted(value);
        // Returns before the cns bookkeeping, so an empty cns line doesn't use up the place of the
        // first cns key.
        if (written.empty()) return;
        CharacterFile file;
        file.holds_states = is_states_key(key);
        std::string identity;
        std::string name = written;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (definition::is_absolute(name)) {
            file.shown = name;
            file.path = name;
            // An absolute name is never looked up on disk.
            file.where = CharacterFile::Where::outside;
        } else {
            find(written, file, identity);
            if (file.where == CharacterFile::Where::missing) {
                // Tried on a copy, so that when NAME.zss is missing too the entry still shows the
                // name as written.
                CharacterFile zss = file;
                std::string zss_identity;
                find(written + ".zss", zss, zss_identity);
                if (zss.where != CharacterFile::Where::missing) {
                    file = std::move(zss);
                    identity = std::move(zss_identity);
                }
            }
        }
        // A file without an identity is told apart by its path; the prefix keeps such keys
        // distinct from real identities.
        if (identity.empty()) identity = "path:" + file.path;
        const bool constants = equals_nocase(key, "cns") && !cns_named_;
        cns_named_ = cns_named_ || equals_nocase(key, "cns");
        // files_.size() is the index the new entry will get, so it must be taken before the push.
        // If the identity is known, emplace changes nothing and seen.first points to the earlier
        // entry.
        const auto seen = seen_.emplace(identity, files_.size());
        if (seen.second)
            files_.push_back(std::move(file));
        else if (file.holds_states)
            files_[seen.first->second].holds_states = true;
        // The flag may land on an entry listed under another key: "cmd = a.cns" followed by "cns =
        // a.cns" gives one entry, marked here.
        if (constants) files_[seen.first->second].constants = true;
    }

    std::vector<CharacterFile> &files() { return files_; }

private:
    // Finds the name `written` (its bytes as the .def writes them) for
    // `file`'s where, path and shown path (definition::Names::find).
    void find(const std::string &written, CharacterFile &file, std::string &identity) {
        definition::Found found = names_.find(written, [](const std::string &read) { return read; });
        file.where = found.where;
        file.shown = folder_.shown + found.read;
        file.path = std::move(found.path);
        identity = std::move(found.identity);
    }

    // Must stay declared before names_, whose constructor reads folder_.folder; members are
    // initialised in order of declaration.
    definition::FolderOf folder_;
    definition::Names names_;
    std::vector<CharacterFile> files_;
    std::map<std::string, size_t> seen_;  // the identity of each file listed, and its index
    bool cns_named_ = false;              // a cns key was read
};

}  // namespace

bool is_character_path(const std::string &path) {
    return path.size() >= 4 && equals_nocase(path.substr(path.size() - 4), ".def");
}

bool file_identity(const std::string &path, std::string &identity) { return character_fs::identify(path, identity); }

bool still_inside(const std::string &def_path, const std::string &path) {
    // An empty folder means the .def was given by name alone, so "." is passed as the folder to
    // locate in.
    const std::string folder = definition::folder_of(def_path).folder;
    std::string identity;
    return character_fs::locate(folder.empty() ? "." : folder, path, identity) == character_fs::Place::inside;
}

int read_character(const std::string &def_path, std::vector<CharacterFile> &files, std::string *why) {
    std::string reason;
    try {
        const definition::LoadedFile def = definition::open(def_path, reason);
        if (!def) {
            if (why) *why = reason;
            return 0;
        }
        Reader reader(def_path);
        for (const char *header = tp_first_section(def.get()); header; header = tp_next_section(def.get())) {
            // The break after the first match means that later [Files] sections are never read.
            if (!definition::is_header(header, "files")) continue;
            definition::each_body_line(*def, [&](const char *line) {
                std::string key;
                std::string value;
                if (definition::split_key_line(line, key, value) && is_state_file_key(key)) reader.add(key, value);
            });
            break;
        }
        // Swapped only once everything has succeeded, so a failure on the way leaves the caller's
        // list as it was.
        files.swap(reader.files());
        return 1;
    } catch (...) {  // lack of memory
        if (why) *why = no_memory_reason();
        return 0;
    }
}

bool same_file(const std::string &a, const std::string &b) {
    std::string identity_a, identity_b;
    // If either file can't be identified, the decision falls back to comparing the texts, where
    // two spellings of one path count as different.
    if (character_fs::identify(a, identity_a) && character_fs::identify(b, identity_b))
        return identity_a == identity_b;
    return a == b;
}

#include "roster.h"

#include "ascii.h"
#include "character_fs.h"
#include "definition.h"
#include "journal.h"
#include "source.h"

#include <algorithm>
#include <set>

namespace {

using ascii::equals_nocase;

bool ends_in_def(const std::string &name) {
    return name.size() >= 4 && equals_nocase(std::string_view(name).substr(name.size() - 4), ".def");
}

// The .def a field names, '\' as '/' already: the field itself when it ends
// in ".def", else the .def named as the folder's last part inside it.
std::string def_of(const std::string &field) {
    if (ends_in_def(field)) return field;
    std::string folder = field;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t cut = folder.rfind('/');
    const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
    return folder + "/" + last + ".def";
}

// True when the absolute name `slashed` ('\\' as '/') is one this system
// opens as absolute: on POSIX a drive letter is a name like any other.
bool absolute_here(const std::string &slashed) {
#ifdef _WIN32
    (void)slashed;
    return true;
#else
    return !slashed.empty() && slashed[0] == '/';
#endif
}

// The name of the chars folder in `game` (a FolderOf::folder form), or
// empty when there is none.
std::string chars_in(const std::string &game) {
    std::vector<std::string> names;
    if (!character_fs::list_folder(game.empty() ? "." : game, names)) names = {"chars"};
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (equals_nocase(name, "chars") && character_fs::is_folder(definition::joined(game, name))) return name;
    return std::string();
}

// The parent of the folder `of`, in the same forms.
definition::FolderOf parent_of(const definition::FolderOf &of) {
    std::string folder = of.folder;
    if (folder.empty() || folder.back() == ':') return {definition::joined(folder, "../"), of.shown + "../"};
    while (!folder.empty() && definition::is_folder_separator(folder.back())) folder.pop_back();
    if (folder.empty() || folder.back() == ':') return of;  // a root is its own parent
    const definition::FolderOf inner = definition::folder_of(folder);
    const std::string last = folder.substr(inner.folder.size());
    if (last == "." || last == "..") return {of.folder + "../", of.shown + "../"};
    return inner;
}

// Sets `fields` to the first fields of the lines of the first [Characters]
// section of `def`, and tells whether `def` is a roster.
bool read_fields(TpFile &def, std::vector<std::string> &fields) {
    bool characters = false;
    bool files = false;
    for (const char *header = tp_first_section(&def); header; header = tp_next_section(&def)) {
        if (definition::is_header(header, "files")) files = true;
        if (!definition::is_header(header, "characters") || characters) continue;
        characters = true;
        definition::each_body_line(def, [&](const char *line) {
            const std::string text = line;
            fields.push_back(definition::unquoted(definition::trimmed(text.substr(0, text.find(',')))));
        });
    }
    return characters && !files;
}

}  // namespace

RosterRead read_roster(const std::string &def_path, std::vector<RosterEntry> &entries, std::string &why,
                       std::string *chars_shown) {
    try {
        std::string reason;
        const definition::LoadedFile def = definition::open(def_path, reason);
        if (!def) {
            why = reason;
            return RosterRead::unreadable;
        }
        std::vector<std::string> fields;
        if (!read_fields(*def, fields)) return RosterRead::not_roster;
        definition::FolderOf game = definition::folder_of(def_path);
        std::string chars = chars_in(game.folder);
        if (chars.empty()) {
            game = parent_of(game);
            chars = chars_in(game.folder);
        }
        if (chars.empty()) return RosterRead::no_chars_folder;
        const std::string chars_folder = definition::joined(game.folder, chars + "/");
        const std::string shown_prefix = game.shown + chars + "/";
        definition::Names names(chars_folder);
        std::vector<RosterEntry> read;
        std::set<std::string> seen;
        for (const std::string &field : fields) {
            if (field.empty() || equals_nocase(field, "randomselect")) continue;
            RosterEntry entry;
            std::string slashed = field;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            std::string identity;
            std::string real;  // the real path of the .def, inside
            if (definition::is_absolute(slashed)) {
                entry.where = Where::outside;
                entry.shown = def_of(slashed);
                std::string rest;
                if (absolute_here(slashed) &&
                    character_fs::locate(chars_folder, entry.shown, identity, &rest) == character_fs::Place::inside) {
                    entry.where = Where::inside;
                    real = files::real_path_of(entry.shown);
                    entry.shown = shown_prefix + rest;
                } else {
                    identity.clear();
                }
            } else {
                const definition::Found found = names.find(field, def_of);
                entry.where = found.where;
                entry.shown = shown_prefix + names.relative(found.path);
                identity = found.identity;
                if (found.where == Where::inside) real = files::real_path_of(found.path);
            }
            entry.field = field;
            entry.chars_shown = shown_prefix;
            if (entry.where == Where::inside) {
                entry.identity = identity;
                entry.under_chars = entry.shown.substr(shown_prefix.size());
            }
            // Entries are one character when they reach one directory entry
            // (links followed); hard links to one .def are characters of their own.
            if (entry.where == Where::inside && !real.empty()) identity = "real:" + real;
            if (identity.empty()) identity = "path:" + entry.shown;
            if (seen.insert(identity).second) read.push_back(std::move(entry));
        }
        entries.swap(read);
        if (chars_shown) *chars_shown = shown_prefix;
        return RosterRead::roster;
    } catch (...) {  // lack of memory
        why = no_memory_reason();
        return RosterRead::unreadable;
    }
}

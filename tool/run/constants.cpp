/*
 * Finds a character's display name in its .def and its life, attack and defence in a loaded data
 * file. Both readers use the same walk, which hands the key lines of the first section of a given
 * name to a callback, and the callback keeps the first value it can use. A name always comes out,
 * if need be from the path, while a constant that isn't found stays unset.
 */
#include "constants.h"

#include "ascii.h"
#include "definition.h"
#include "numbers.h"

namespace {

using ascii::equals_nocase;

// Calls `line(key, value)` for each key line of the first section of `file`
// named `section`.
template <typename F>
void each_key_of(TpFile *file, std::string_view section, F line) {
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (!definition::is_header(header, section)) continue;
        definition::each_body_line(*file, [&](const char *text) {
            std::string key, value;
            if (definition::split_key_line(text, key, value)) line(key, value);
        });
        // Later sections of the same name are not read, even when the first lacks the wanted key.
        return;
    }
}

// The last part of the folder of `def_path`, or its name without the extension.
std::string folder_name(const std::string &def_path) {
    std::string folder = definition::folder_of(def_path).shown;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Walks back to the last separator or drive colon, so "chars/kfm" gives "kfm". A part that is
    // empty, "." or ".." names nothing, and the file's name is used instead.
    size_t start = folder.size();
    while (start > 0 && !definition::is_folder_separator(folder[start - 1]) && folder[start - 1] != ':') --start;
    if (start < folder.size() && folder.substr(start) != "." && folder.substr(start) != "..")
        return folder.substr(start);
    std::string name = def_path.substr(definition::folder_of(def_path).folder.size());
    // Cuts four characters, the length of ".def": "kfm.def" gives "kfm". A name of four characters
    // or fewer is kept whole.
    return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

std::optional<int> leading_int(const std::string &value) {
    int number = 0;
    if (!read_int(value.c_str(), &number)) return std::nullopt;
    return number;
}

}  // namespace

void read_name(const std::string &def_path, CharacterConstants &constants) {
    std::string reason;
    std::string display, name;
    if (const definition::LoadedFile def = definition::open(def_path, reason)) {
        each_key_of(def.get(), "info", [&](const std::string &key, const std::string &value) {
            // An empty value doesn't count as found, so a later line with the same key can still
            // give the name.
            if (equals_nocase(key, "displayname") && display.empty()) display = definition::unquoted(value);
            if (equals_nocase(key, "name") && name.empty()) name = definition::unquoted(value);
        });
    }
    constants.name = !display.empty() ? display : !name.empty() ? name : folder_name(def_path);
}

void read_data(TpFile *file, CharacterConstants &constants) {
    each_key_of(file, "data", [&](const std::string &key, const std::string &value) {
        // A field is filled only while it has no value, so the first readable line wins and a
        // value set before the call is kept. A 0 counts as a value.
        for (auto [word, field] : {std::pair{"life", &constants.life}, {"attack", &constants.attack},
                                   {"defence", &constants.defence}})
            if (equals_nocase(key, word) && !*field) *field = leading_int(value);
    });
}

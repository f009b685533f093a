// What a balance page tells of a character besides its damage: its name
// and the constants of its [Data] section.
#ifndef HITSCALE_CONSTANTS_H
#define HITSCALE_CONSTANTS_H

#include <optional>
#include <string>

struct CharacterConstants {
    std::string name;  // [Info] displayname, else name (quotes dropped), else the folder
    std::optional<int> life, attack, defence;  // empty when not known
};

// Reads the .def at `def_path` as the run reads it: the name from its first
// [Info] section (the folder's name when that names none; the .def's name
// without its extension when it has no folder), and life, attack and
// defence from the first [Data] section of the file its first [Files]
// section names under cns (found in the character's folder as the state
// files are), each read as a leading decimal integer. What cannot be read
// is not known. Throws nothing but std::bad_alloc.
CharacterConstants read_constants(const std::string &def_path);

#endif

// What a balance page tells of a character besides its damage: its name
// and the constants of its [Data] section.
#ifndef HITSCALE_CONSTANTS_H
#define HITSCALE_CONSTANTS_H

#include "page.h"
#include "textparser.h"

#include <string>

// Sets `constants.name` from the first [Info] section of the .def at
// `def_path`, read as the run reads a .def: its displayname, else its name,
// else (none, or a .def that cannot be read) the name of the .def's folder,
// or the .def's name without its extension when it has no folder. Throws
// nothing but std::bad_alloc.
void read_name(const std::string &def_path, CharacterConstants &constants);

// Sets life, attack and defence of `constants`, each read as a leading
// decimal integer, from the first [Data] section of the loaded `file` (the
// one the character's .def names under cns); those it has not stay as they
// are. Moves the walk of `file`'s sections. Throws nothing but std::bad_alloc.
void read_data(TpFile *file, CharacterConstants &constants);

#endif

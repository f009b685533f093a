// A character definition file (NAME.def): the state files its [Files]
// section names, each resolved inside the character's folder.
#ifndef HITSCALE_CHARACTER_H
#define HITSCALE_CHARACTER_H

#include "where.h"

#include <string>
#include <vector>

// The lines the caller prints for a file it leaves alone; %s is the file's
// shown path.
inline constexpr char kCharacterOutsideFormat[] = "%s: outside the character's folder, left alone\n";
inline constexpr char kCharacterMissingFormat[] = "%s: not in the character's folder, left alone\n";
inline constexpr char kCharacterUnknownFormat[] = "%s: can't tell whether it is in the character's folder, left alone\n";

// True when `path` ends in ".def", letters in any case.
bool is_character_path(const std::string &path);

// One state file that a .def names.
struct CharacterFile {
    using Where = ::Where;
    Where where = Where::missing;
    // The path as printed: the .def's folder as given (what stands before its
    // last '/', or '\' on Windows too), '/', the name as written with its
    // quotes dropped and '\' as '/'. Only the name when the .def was given
    // without a folder, or when the name is absolute (a leading '/' or '\',
    // or a drive letter and ':'). On Windows: "X:" and the name for a .def
    // given as "X:NAME.def"; the name in UTF-8 as the reading of it that
    // found the file (see below), for `missing` as the UTF-8 reading where
    // the bytes are UTF-8, else the code page's (as written when neither
    // can be made).
    std::string shown;
    // The path to open (UTF-8 on Windows): the .def's folder as given joined
    // to the name, each part of which that does not exist as written is
    // replaced by the first entry in byte order that matches it without
    // regard to ASCII case. On Windows names are joined with '\', "." and ".."
    // are resolved in the name, and the name is read first in the system's
    // ANSI code page, then, where no file has that reading, as UTF-8; on POSIX
    // the name's bytes are used as they are. For `outside`, `missing` and
    // `unknown`, the path as far as it was resolved.
    std::string path;
    // Named under st, st followed by digits, or stcommon (by any of the
    // names that lead to it): a file that exists to hold states.
    bool holds_states = false;
    // Named under the first cns key: the file of the character's constants.
    bool constants = false;
};

// Reads the [Files] section of the .def at `def_path` (its header in any
// case; the first such section only) and sets `files` to the state files
// it names under the keys cmd, cns, st, st followed by digits, and stcommon
// (any case), in the order first named and each once: two names that lead
// to the same file (the same file on disk, or the same path where there is
// none) give one entry. An empty value names nothing. A name NAME that is
// missing from the folder, by every reading of it, while NAME.zss is not
// (in any letter case, by the same readings) names NAME.zss, as the open
// engine loads it: shown as NAME's shown path followed by ".zss". A directory named as a
// file is `inside`, so that loading it fails as for any unreadable file.
// The .def itself is listed only when it names itself. The character's
// folder is the .def's path up to its last folder separator, on Windows
// "X:" (drive X's current folder) for "X:NAME.def"; a root ("/", "X:\",
// "\\server\share\") holds every file on that drive or share.
// The .def is read as every file of a run is (source.h): only a regular file.
// Returns 1 when the .def was read (also when it has no [Files] section),
// 0 when it cannot be read or memory runs out (`files` is then untouched,
// and `why`, when given, is set to the reason). Throws nothing but what
// setting `why` may.
int read_character(const std::string &def_path, std::vector<CharacterFile> &files, std::string *why = nullptr);

// Whether the file at `path`, which read_character found inside the folder
// of the .def at `def_path`, still is there: its path, links and ".."
// resolved, leads to an entry inside that folder. False also when it leads
// nowhere or that cannot be told. Throws nothing but std::bad_alloc.
bool still_inside(const std::string &def_path, const std::string &path);

// Sets `identity` to a text that is the same for two paths exactly when
// they reach the same file, links followed (on POSIX its device and inode,
// on Windows its volume serial and file index). False when the file cannot
// be reached; `identity` is then untouched.
bool file_identity(const std::string &path, std::string &identity);

// True when `a` and `b` reach the same file (links followed): the same
// device and inode, on Windows volume and file index; where either names
// no file that can be told, when they are the same text.
bool same_file(const std::string &a, const std::string &b);

#endif

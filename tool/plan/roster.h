// A game's roster (its select.def): the characters it lists, each found as
// a .def under the game's chars folder.
#ifndef HITSCALE_ROSTER_H
#define HITSCALE_ROSTER_H

#include "where.h"

#include <string>
#include <vector>

// The lines the caller prints for an entry it leaves alone; %s is the
// entry's shown path.
inline constexpr char kRosterOutsideFormat[] = "%s: outside the game's chars folder, left alone\n";
inline constexpr char kRosterUnknownFormat[] = "%s: can't tell whether it is in the game's chars folder, left alone\n";
inline constexpr char kRosterMissingFormat[] = "%s: no such character, left alone\n";

// One character a roster lists.
struct RosterEntry {
    // inside: a .def in the chars folder (reading it may still fail);
    // outside, missing and unknown as for CharacterFile, with respect to the
    // chars folder.
    Where where = Where::missing;
    // The .def's path as printed and as it is read (a character's .def path
    // for read_character): the game's folder as given (the roster's folder,
    // or that folder's parent: "a/b/" for "a/b/c/select.def", "" for
    // "c/select.def", "../" for "select.def" or "./select.def"), the chars
    // folder's name as it is on disk, '/', then the entry's .def as found
    // (each part that exists as the entry found it, '\' as '/'); for
    // `missing` and `unknown`, the parts from the first not found on as the
    // entry writes them. On Windows the parts behind the chars folder are
    // UTF-8 and "." and ".." are resolved in them.
    std::string shown;
    // For `inside`: the same text for two entries that reach one .def (see
    // character_fs::locate); else empty.
    std::string identity;
    // The entry's field as written (quotes and white space around it off).
    std::string field = std::string();
    // For `inside`: `shown` behind the chars folder (`chars_shown`), the
    // .def's path under it.
    std::string under_chars = std::string();
    std::string chars_shown = std::string();  // the game's folder as given, the chars folder's name, '/'
};

enum class RosterRead {
    roster,           // a roster: `entries` is set
    not_roster,       // a .def that is no roster (it has [Files], or no [Characters])
    unreadable,       // the .def cannot be read (`why` tells why)
    no_chars_folder,  // a roster with no chars folder in its folder nor in the parent
};

// Reads the .def at `def_path`. It is a roster when one of its sections is
// [Characters] and none is [Files] (headers in any case). Each line of its
// first [Characters] section, up to its first ';', names a character by its
// first comma-separated field without the white space and the double quotes
// around it; an empty field and "randomselect" (any case) name none. A field
// ending in ".def" (any case) is that file under the chars folder; any
// other is a folder there holding a .def named as its last part ("team/kfm"
// is team/kfm/kfm.def). '\' is read as '/', and a name is found as a
// character's .def finds its files: each part in other letter case where it
// does not exist as written, by every reading of definition::Names, inside
// the chars folder by its real path. An absolute field (definition::is_absolute;
// on POSIX only one with a leading '/') names the .def it leads to, as
// written, `inside` when that lies in the chars folder by its real path, and
// is then shown as the game's folder, the chars folder's name and the rest
// of the .def's real path; else it is `outside`, shown as written. The chars folder is the entry named
// "chars" in any letter case (the first in byte order where several are)
// that is a folder, in the roster's own folder or, where there is none, in
// its parent. Entries come in the order listed, each once: two that lead to
// one .def (or to one path, where there is none) give one entry.
// The .def is read as every file of a run is (source.h: a regular file
// only). Throws nothing but what setting `why` may; `entries` is untouched
// unless the result is `roster`, `why` unless it is `unreadable`.
// With `chars_shown`, a roster also sets it to its chars folder as
// RosterEntry::chars_shown gives it.
RosterRead read_roster(const std::string &def_path, std::vector<RosterEntry> &entries, std::string &why,
                       std::string *chars_shown = nullptr);

#endif

// What the reading of a .def (and the run's check of its table) asks of the
// file system, one implementation per platform. Paths are UTF-8 on Windows and may use '/' there too.
#ifndef HITSCALE_CHARACTER_FS_H
#define HITSCALE_CHARACTER_FS_H

#include <string>
#include <vector>

namespace character_fs {

// The ways to read `name`, bytes as a .def writes them, as a path to try, in
// the order to try them: on Windows the system's ANSI code page's reading
// (how the game's narrow file calls read it), then the UTF-8 one where the
// bytes are UTF-8 and read otherwise; on POSIX the bytes as they are. A
// reading that cannot be made is left out, so the result may be empty.
std::vector<std::string> name_readings(const std::string &name);

// The readings of `name` as text in code page 936 (GBK) and then 932
// (Shift-JIS), each decoded whole and given in the system's form for names
// (UTF-8; on Windows too, as every path here), for names that no reading of
// name_readings finds: a file named in those bytes and unpacked on another
// system holds its name converted. A reading that cannot be made (bytes that
// are not text in that code page, a converter the system lacks) is left out.
std::vector<std::string> other_code_page_readings(const std::string &name);

// True when `path`, links followed, is a folder.
bool is_folder(const std::string &path);

enum class Probe {
    exists,   // an entry of that name is there (a link counts, whatever it points at)
    absent,   // nothing of that name, or a part in front of it is no folder
    refused,  // no entry can have that name (a part too long, a character not allowed)
    unknown   // cannot tell (no permission, links in a loop)
};

// Whether `path` names an entry, taken exactly as written.
Probe probe(const std::string &path);

// For an entry that probe() found: sets `name` to its last part as the
// folder holds it, where the system finds names in other letter case too
// (Windows), and returns true; false where a name found is as written
// (POSIX) or the folder does not say.
bool name_on_disk(const std::string &path, std::string &name);

// Sets `names` to the entries of the folder `folder`, without "." and "..".
// Returns false when the folder cannot be listed.
bool list_folder(const std::string &folder, std::vector<std::string> &names);

enum class Place {
    inside,   // its real path lies in the real path of the folder, or is it
    outside,  // its real path lies elsewhere
    absent,   // it is not there (also a link that leads nowhere)
    unknown   // cannot tell (no real path for it or for the folder)
};

// Where the entry at `path`, with every link and ".." resolved, lies with
// respect to the folder `folder`. For inside and outside, `identity` is set
// to a text that is the same for two paths exactly when they reach the same
// file (on POSIX its device and inode). For inside, `rest`, when given, is
// set to the part of the entry's real path behind the folder's real path,
// with '/' between its parts (empty for the folder itself).
Place locate(const std::string &folder, const std::string &path, std::string &identity,
             std::string *rest = nullptr);

// Sets `identity` as locate does for the file `path` reaches, every link
// followed. False when there is no such file or it cannot be told.
bool identify(const std::string &path, std::string &identity);

}  // namespace character_fs

#endif

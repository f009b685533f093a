// What the readings of a character's .def and of a game's roster share: the
// loading of a .def, its header and key lines, and names written in it
// found in a folder as the game finds them.
#ifndef HITSCALE_DEFINITION_H
#define HITSCALE_DEFINITION_H

#include "where.h"
#include "source.h"
#include "textparser.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace definition {

using ::LoadedFile;

// Loads the .def at `path` as the game reads it, with a tab as white space,
// as every file of a run is read (source.h: a regular file only); nullptr,
// with `reason` set, when it cannot be read.
LoadedFile open(const std::string &path, std::string &reason);

// True when the clean header line `header` ("[...]") names `name`, white
// space inside the brackets aside, letters in any case.
bool is_header(const char *header, std::string_view name);

// Calls `line(text)` for each clean line of the current section's body of
// `def` (from body_start to the next header).
template <typename F>
void each_body_line(const TpFile &def, F line) {
    for (int i = def.body_start; i < def.line_count && def.lines[i][0] != '['; ++i) line(def.lines[i]);
}

// `s` without the spaces and tabs around it.
std::string trimmed(std::string_view s);

// Splits a clean line into its key (the text up to the first space, tab or
// '=') and the text behind the first '=' that follows, both trimmed. False
// when the line has no '=' behind its key.
bool split_key_line(const char *line, std::string &key, std::string &value);

// `value` without the double quotes around it, when it has both.
std::string unquoted(const std::string &value);

// True when `name` ('\' as '/') is absolute: a leading '/', or a drive
// letter and ':'.
bool is_absolute(const std::string &name);

// '/', and on Windows '\\' too.
bool is_folder_separator(char c);

// The folder of a file given as `path`, as its names are joined to it and
// as it is shown.
struct FolderOf {
    std::string folder;  // up to its last folder separator ('/', '\' on Windows too), with it;
                         // "X:" for "X:NAME" on Windows; empty for the current folder
    std::string shown;   // what stands in front of a name when shown: `folder` with its last
                         // separator as '/'; "X:" for "X:NAME"; empty for the current folder
};
FolderOf folder_of(const std::string &path);

// `name` joined to `folder` (one of FolderOf::folder's forms, or a path),
// with the system's separator where `folder` does not end in one.
std::string joined(const std::string &folder, const std::string &name);
// joined() in place: `name` appended to `folder`.
void append_joined(std::string &folder, const std::string &name);

// A name found in the folder: which reading found it and where it is.
struct Found {
    Where where = Where::missing;
    std::string read;      // the reading of the name that decided, '\' as '/'
    std::string path;      // the path to open, as far as it was resolved (see Names::find)
    std::string identity;  // for inside and outside: the same for two paths to one file;
                           // else empty
};

// Names written in a file, found relative to one folder, which also bounds
// them: a name leading out of it is outside. Each folder on the way is
// listed at most once.
class Names {
public:
    // `folder` as FolderOf::folder gives it.
    explicit Names(std::string folder) : folder_(std::move(folder)) {}

    // Finds the relative name `written` (bytes as written, quotes dropped).
    // Each reading of it is tried in turn, first those of
    // character_fs::name_readings, then, where each of those finds nothing,
    // those of character_fs::other_code_page_readings; the first that finds
    // something decides. `target(reading)` turns a reading, '\' as '/', into
    // the name to look up. For a name no reading finds, `read` is the last
    // of the first readings (the name as written when there is none) and
    // `path` the first reading's, as far as it was resolved. Each part of a
    // name that does not exist as written is the first entry in byte order
    // that matches it without regard to ASCII case.
    template <typename Target>
    Found find(const std::string &written, Target target) {
        std::vector<std::string> own;
        std::vector<std::string> readings = all_readings(written, own);
        Found found;
        found.read = slashed(written);
        found.path = joined(folder_, target(found.read));
        for (size_t i = 0; i < readings.size(); ++i) {
            const std::string read = slashed(readings[i]);
            std::string path;
            std::string identity;
            const Where where = resolve(target(read), path, identity);
            if (where == Where::missing) {
                if (i == 0) found.path = path;
                if (i < own.size()) found.read = read;
                continue;
            }
            found = Found{where, read, path, identity};
            break;
        }
        return found;
    }

    // The part of `path` (a Found::path of this folder) behind the folder,
    // with '\' as '/'.
    std::string relative(const std::string &path) const;

private:
    // The readings to try; `own` is set to those of name_readings.
    static std::vector<std::string> all_readings(const std::string &written, std::vector<std::string> &own);
    static std::string slashed(std::string name);
    bool case_match(const std::string &folder, const std::string &part, std::string &match);
    Where resolve(const std::string &name, std::string &path, std::string &identity);

    struct Listing {
        bool ok = false;
        std::vector<std::string> names;
    };

    std::string folder_;
    std::map<std::string, Listing> listings_;
};

}  // namespace definition

#endif

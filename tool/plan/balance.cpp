/*
 * Turns a balance .def into a filled Balance in two phases. Reader::read walks the lines once,
 * storing the [Balance] values and setting the [Factors] lines aside. It then reads the roster,
 * places the balance file relative to the game's folder, and only then resolves the kept lines,
 * because these need the roster's entries and the chars folder. Every step reports trouble by
 * setting an error text and returning false, which ends the reading at the first fault.
 * is_balance_file is a separate, cheaper test that looks only at the name and the first section.
 */
#include "balance.h"

#include "ascii.h"
#include "character_fs.h"
#include "definition.h"
#include "source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using ascii::equals_nocase;

// The size test comes first because size() - 4 would wrap around for a shorter name and make
// substr throw.
bool ends_in_def(std::string_view name) {
    return name.size() >= 4 && equals_nocase(name.substr(name.size() - 4), ".def");
}

// Strips every trailing '/', so "a\b//" becomes "a/b" and a lone "/" becomes "". Callers that need
// a folder with its '/' must go through folder_part.
std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// `path`'s folder, "" for the current one, with its '/' ('\' as '/').
std::string folder_part(const std::string &path) {
    // Trailing separators are gone before the cut, so "chars/kfm/" gives "chars/", not itself.
    const std::string s = slashed(path);
    const size_t cut = s.rfind('/');
    return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

// The real path of the folder `folder` ("" for the current one); empty when
// it cannot be told.
fs::path real_folder(const std::string &folder) {
    // The error_code overload keeps a missing folder from throwing; the caller sees an empty path
    // instead.
    std::error_code error;
    fs::path real = fs::canonical(fs::u8path(folder.empty() ? "." : folder), error);
    return error ? fs::path() : real;
}

// Holds references to the caller's path, rules and result, so it must not outlive them. It writes
// straight into the result, which keeps what was filled so far when a later line fails.
class Reader {
public:
    Reader(const std::string &path, const BalanceRules &rules, Balance &balance)
        : path_(path), rules_(rules), balance_(balance) {}

    // Returns at the first fault. `why` is set only when a file can't be read; faults in the text
    // go into `error` alone, through fail.
    bool read(std::string &error, std::string &why) {
        std::string reason;
        Identity identity;
        const LoadedFile def(load_source(path_, TP_TAB_IS_SPACE, identity, reason));
        if (!def) {
            error = "Can't read " + path_ + "\n";
            why = reason;
            return false;
        }
        balance_.path = path_;
        int section = -1;  // 0 [Balance], 1 [Factors]
        bool roster_named = false;
        int balance_line = 1;
        std::string originals;
        std::vector<std::pair<std::string, int>> factor_lines;
        for (int i = 0; i < def->line_count; ++i) {
            const std::string text = def->lines[i];
            // Errors must quote the line as it stands in the file, so where the loader kept a raw
            // form its 0-based line index is mapped back and made 1-based.
            const int line = def->raw ? def->raw->raw_of_line[i] + 1 : i + 1;
            if (text[0] == '[') {
                // [Balance] counts only while no section is open, so a second one is reported as
                // unknown. [Factors] needs an open section but may be repeated, and its lines then
                // simply add up.
                if (definition::is_header(text.c_str(), "balance") && section < 0) {
                    section = 0;
                    balance_line = line;
                } else if (definition::is_header(text.c_str(), "factors") && section >= 0) {
                    section = 1;
                } else {
                    return fail(error, line, "unknown section " + text);
                }
                continue;
            }
            if (section < 0) return fail(error, line, "the first section must be [Balance]");
            const size_t eq = text.find('=');
            if (eq == std::string::npos) return fail(error, line, "not a key = value line: " + text);
            const std::string key = definition::trimmed(text.substr(0, eq));
            const std::string value = definition::unquoted(definition::trimmed(text.substr(eq + 1)));
            if (section == 1) {
                // Kept whole with its line number, because no key here can be resolved before the
                // roster is read. factor_line splits the text again later.
                factor_lines.emplace_back(text, line);
                continue;
            }
            if (equals_nocase(key, "roster")) {
                roster_named = true;
                // Only the path is stored here; the roster is opened after the last line, so the
                // position of this key within [Balance] doesn't matter.
                balance_.roster = joined_here(value);
            } else if (equals_nocase(key, "factor")) {
                if (equals_nocase(value, "auto")) {
                    balance_.factor_auto = true;
                    balance_.factor = 1;
                } else if (!factor(value, balance_.factor)) {
                    return fail(error, line, "not a factor above 0: " + value);
                }
            } else if (ascii::starts_with_nocase(key, "target.")) {
                // "target." is 7 characters long, so "target.NAME" leaves "NAME" to look up.
                const int c = class_index(key.substr(7));
                if (c < 0) return fail(error, line, "unknown class " + key.substr(7));
                if (!figure(value)) return fail(error, line, "not a figure above 0: " + value);
                // The figure is kept as written, not as the float that was parsed to check it.
                balance_.targets.emplace_back(static_cast<size_t>(c), value);
            } else if (equals_nocase(key, "auto.min") || equals_nocase(key, "auto.max")) {
                if (!figure(value)) return fail(error, line, "not a figure above 0: " + value);
                (equals_nocase(key, "auto.min") ? balance_.auto_min : balance_.auto_max) = value;
                // The pair is checked again at each of the two keys, with 0.25 or 2 standing in
                // for a side not yet given. With auto.max = 0.2 alone, low stays 0.25 and the line
                // is refused.
                float low = 0.25f, high = 2;
                if (!balance_.auto_min.empty()) factor(balance_.auto_min, low);
                if (!balance_.auto_max.empty()) factor(balance_.auto_max, high);
                if (low > high) return fail(error, line, "auto.min above auto.max");
            } else if (equals_nocase(key, "guard")) {
                // Compared as text, so "01" or "yes" is refused too.
                if (value != "0" && value != "1") return fail(error, line, "guard must be 0 or 1: " + value);
                balance_.guard = value == "1";
            } else if (equals_nocase(key, "originals")) {
                originals = value;
            } else if (const int c = class_index(key); c >= 0) {
                // Class names are tried after all the fixed keys, so a class called like one of
                // them could not be set here. For `auto` the factor stays 1.
                NamedFactor named{static_cast<size_t>(c), 1};
                named.automatic = equals_nocase(value, "auto");
                if (!named.automatic && !factor(value, named.factor))
                    return fail(error, line, "not a factor above 0: " + value);
                // Repeated lines for one class are all kept, in file order.
                balance_.classes.push_back(named);
            } else {
                return fail(error, line, "unknown key " + key);
            }
        }
        // There is no line to blame for a key that is absent, so the [Balance] header's line is
        // quoted, or 1 when the file had no header.
        if (!roster_named) return fail(error, balance_line, "no roster named (roster = select.def)");
        // The order matters: inside_game needs the game folder that read_the_roster sets, and
        // factor_line needs its entries and chars folder.
        if (!read_the_roster(error, why, balance_line)) return false;
        if (!inside_game(originals, error)) return false;
        for (const auto &[text, line] : factor_lines)
            if (!factor_line(text, line, error)) return false;
        return true;
    }

private:
    // Always false, so that a caller can report and leave in one return statement.
    bool fail(std::string &error, int line, const std::string &text) const {
        error = path_ + ":" + std::to_string(line) + ": " + text + "\n";
        return false;
    }

    // `value` changes only on success, so a default already in it survives a refused text. Writing
    // the test as !(read > 0) also refuses NaN, which `read <= 0` would let through.
    bool factor(const std::string &text, float &value) const {
        float read = 0;
        if (!rules_.read_factor(text.c_str(), read) || !(read > 0)) return false;
        value = read;
        return true;
    }

    // A figure of target.CLASS, auto.min or auto.max: a factor above 0 that
    // can be taken exactly.
    bool figure(const std::string &text) const {
        float read = 0;
        return factor(text, read) && (!rules_.is_exact || rules_.is_exact(text.c_str()));
    }

    // Gives the index of the first name that matches, or -1; callers must test for that before
    // casting to size_t.
    int class_index(const std::string &name) const {
        for (size_t i = 0; i < rules_.class_names.size(); ++i)
            if (equals_nocase(name, rules_.class_names[i])) return static_cast<int>(i);
        return -1;
    }

    // `name` relative to the balance file's folder.
    std::string joined_here(const std::string &name) const {
        // An absolute name is returned as written, with slashed used for the test only. Otherwise
        // "select.def" named in "data/balance.def" becomes "data/select.def".
        if (definition::is_absolute(slashed(name))) return name;
        return folder_part(path_) + name;
    }

    // Each failure of read_roster maps to its own message; `line` is the [Balance] header's, since
    // the roster is read after the line loop.
    bool read_the_roster(std::string &error, std::string &why, int line) {
        std::string chars;
        switch (read_roster(balance_.roster, balance_.entries, why, &chars)) {
        case RosterRead::roster:
            break;
        case RosterRead::unreadable:
            error = "Can't read " + balance_.roster + "\n";
            return false;
        case RosterRead::not_roster:
            return fail(error, line, balance_.roster + " is no roster");
        case RosterRead::no_chars_folder:
            return fail(error, line, "no chars folder beside " + balance_.roster);
        }
        balance_.chars = chars;
        // The final '/' is dropped so that rfind meets the one before the folder's name:
        // "game/chars/" gives "game/", and "chars/" gives "", the current folder.
        std::string game = chars.substr(0, chars.size() - 1);
        const size_t cut = game.rfind('/');
        balance_.game = cut == std::string::npos ? std::string() : game.substr(0, cut + 1);
        return true;
    }

    // Checks that the balance file lies in the game's folder or its data/,
    // and sets its name there and the originals folder.
    bool inside_game(const std::string &originals, std::string &error) {
        // Real paths are compared, so links and different spellings of one folder don't matter.
        const fs::path game = real_folder(balance_.game);
        const fs::path here = real_folder(folder_part(path_));
        const std::string file = slashed(path_).substr(folder_part(path_).size());
        // The empty test is needed because two folders that can't be resolved would both be empty
        // paths and compare equal.
        if (!game.empty() && here == game) {
            balance_.name = file;
        } else if (!game.empty() && here.parent_path() == game && equals_nocase(here.filename().u8string(), "data")) {
            // Uses the folder's name as its real path spells it, not as the caller typed it.
            balance_.name = here.filename().u8string() + "/" + file;
        } else {
            error = "Error: the balance file is outside the game\n";
            return false;
        }
        std::string folder = originals;
        // Without an originals key the name comes from the balance file itself: "balance.def"
        // gives "balance.originals" in the same folder.
        if (folder.empty()) folder = file.substr(0, ends_in_def(file) ? file.size() - 4 : file.size()) + ".originals";
        balance_.originals = slashed(joined_here(folder));
        return true;
    }

    // The entries a key names by one of the three readings, in order.
    std::vector<size_t> named_by(const std::string &key) const {
        const std::string k = slashed(key);
        // The first reading that finds anything wins, so a looser one can't make an exact key
        // ambiguous. Several entries found by the same reading are all returned, and factor_line
        // refuses them.
        for (int reading = 0; reading < 3; ++reading) {
            std::vector<size_t> found;
            for (size_t i = 0; i < balance_.entries.size(); ++i) {
                const RosterEntry &e = balance_.entries[i];
                if (e.where != Where::inside) continue;
                const std::string under = e.under_chars;
                const std::string folder = folder_part(under);
                // Takes the last folder's name: "a/kfm/kfm.def" has the folder "a/kfm/", its
                // parent part is "a/", and "kfm" remains. A .def lying directly in chars/ has no
                // folder and leaves this empty.
                const std::string folder_name = slashed(folder).substr(folder_part(slashed(folder)).size());
                bool names = false;
                if (reading == 0) names = equals_nocase(slashed(e.field), k);
                if (reading == 1) names = equals_nocase(under, k) || (!folder.empty() && equals_nocase(slashed(folder), k));
                if (reading == 2) names = !folder_name.empty() && equals_nocase(folder_name, k);
                if (names) found.push_back(i);
            }
            if (!found.empty()) return found;
        }
        return {};
    }

    // Finds the record for a roster entry or appends one, which keeps the order of first naming.
    // The reference is good only until the next append to characters.
    BalanceCharacter &character(size_t entry) {
        for (BalanceCharacter &c : balance_.characters)
            if (c.entry == entry) return c;
        BalanceCharacter added;
        added.entry = entry;
        balance_.characters.push_back(added);
        return balance_.characters.back();
    }

    // Resolves one kept [Factors] line; needs entries and chars to be set.
    bool factor_line(const std::string &text, int line, std::string &error) {
        const size_t eq = text.find('=');
        const std::string key = definition::trimmed(text.substr(0, eq));
        const std::string value = definition::unquoted(definition::trimmed(text.substr(eq + 1)));
        std::string who = key;
        int class_name = -1;
        // The whole key is tried before any split because names may contain dots: "kfm/kfm.def"
        // must match as a path and not be read as a class "def" of "kfm/kfm".
        std::vector<size_t> found = named_by(who);
        if (found.empty()) {
            const size_t dot = key.rfind('.');
            if (dot != std::string::npos && dot > 0) {
                who = key.substr(0, dot);
                const std::string name = key.substr(dot + 1);
                class_name = class_index(name);
                found = named_by(who);
                // The class is blamed only if the part before the dot does name something;
                // otherwise the line ends as an unknown key below.
                if (class_name < 0 && (!found.empty() || named_folder(who)))
                    return fail(error, line, "unknown class " + name);
            }
        }
        if (found.size() > 1) {
            return fail(error, line, who + " names two characters: " + balance_.entries[found[0]].shown + " and " +
                                         balance_.entries[found[1]].shown);
        }
        float f = 1;
        const bool automatic = equals_nocase(value, "auto");
        // Checked before the roster test, so a bad factor is an error even for a character the
        // roster leaves out.
        if (!automatic && !factor(value, f)) return fail(error, line, "not a factor above 0: " + value);
        if (found.empty()) {
            // A character that exists under chars/ but isn't in the roster is no error; it is
            // noted once and its factor dropped.
            if (!named_folder(who)) return fail(error, line, "unknown key " + key);
            if (std::find(balance_.not_in_roster.begin(), balance_.not_in_roster.end(), who) ==
                balance_.not_in_roster.end())
                balance_.not_in_roster.push_back(who);
            return true;
        }
        BalanceCharacter &c = character(found[0]);
        // A later CHARACTER line replaces an earlier one, while CHARACTER.CLASS lines accumulate.
        if (class_name < 0) {
            c.has_factor = true;
            c.factor = f;
            c.factor_auto = automatic;
        } else {
            c.classes.push_back(NamedFactor{static_cast<size_t>(class_name), f, automatic});
        }
        return true;
    }

    // True when `key` names a folder or a .def under chars/.
    bool named_folder(const std::string &key) const {
        const std::string k = slashed(key);
        // Absolute keys and keys with ".." anywhere are refused, since the key is appended to the
        // chars path and must not lead out of it by its text.
        if (k.empty() || definition::is_absolute(k) || k.find("..") != std::string::npos) return false;
        const std::string path = balance_.chars + k;
        std::error_code e;
        return character_fs::is_folder(path) || fs::is_regular_file(fs::u8path(path), e);
    }

    const std::string &path_;
    const BalanceRules &rules_;
    Balance &balance_;
};

}  // namespace

bool is_balance_file(const std::string &path) {
    // Other names are turned down without opening the file.
    if (!ends_in_def(path)) return false;
    std::string reason;
    const LoadedFile def = definition::open(path, reason);
    if (!def) return false;
    const char *first = tp_first_section(def.get());
    // `first` is null when the file has no section at all.
    return first && definition::is_header(first, "balance");
}

bool read_balance(const std::string &path, const BalanceRules &rules, Balance &balance, std::string &error,
                  std::string &why) {
    try {
        return Reader(path, rules, balance).read(error, why);
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported like an unreadable file, so callers handle one kind of
        // failure. `balance` may be partly filled by then.
        error = "Can't read " + path + "\n";
        why = no_memory_reason();
        return false;
    }
}

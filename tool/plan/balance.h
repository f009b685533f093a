// A game's balance file: a .def whose first section is [Balance], naming
// the roster it applies to, the factor of every character and class it does
// not name, and in [Factors] the factors of characters and of a class of
// one character. Its keys are resolved to the roster's characters as the
// roster reading finds them. Nothing here reads a state file or prints.
#ifndef HITSCALE_BALANCE_H
#define HITSCALE_BALANCE_H

#include "roster.h"

#include <string>
#include <vector>

// A class's factor: the class by its index in BalanceRules::class_names.
struct NamedFactor {
    size_t name = 0;
    float factor = 1;
    bool automatic = false;  // `auto`: the run chooses it (factor 1 until then)
};

// A character named in [Factors].
struct BalanceCharacter {
    size_t entry = 0;  // in Balance::entries
    bool has_factor = false;
    float factor = 1;
    bool factor_auto = false;          // CHARACTER = auto
    std::vector<NamedFactor> classes;  // CHARACTER.CLASS lines, in file order
};

struct Balance {
    std::string path;       // as given
    std::string game;       // the game's folder as the roster reading shows it ("" or ending in '/')
    std::string chars;      // the chars folder, so: game + its name + '/'
    std::string name;       // the balance file below the game's folder ("data/balance.def")
    std::string roster;     // the roster's path, as opened
    std::string originals;  // the originals folder's path, as opened (no '/' at its end)
    float factor = 1;
    bool factor_auto = false;  // factor = auto
    int guard = 0;
    // For `auto`: target.CLASS (the class by its index in class_names, the
    // figure as written), auto.min and auto.max as written ("" for the default).
    std::vector<std::pair<size_t, std::string>> targets;
    std::string auto_min, auto_max;
    std::vector<NamedFactor> classes;           // roster-wide, in file order
    std::vector<RosterEntry> entries;           // the roster's
    std::vector<BalanceCharacter> characters;   // those [Factors] names, in file order, each once
    std::vector<std::string> not_in_roster;     // keys that name a folder of chars/ that the roster leaves out
};

// What reading a balance file needs of the rules: the reading of a factor
// (as the command line's) and the class names a key may give.
struct BalanceRules {
    bool (*read_factor)(const char *text, float &value) = nullptr;
    std::vector<std::string> class_names;  // lower case
    // True when a figure of target.CLASS, auto.min or auto.max can be taken
    // exactly (beside being a factor above 0); nullptr: any factor can.
    bool (*is_exact)(const char *text) = nullptr;
};

// True when `path` ends in ".def" (any case), can be read, and its first
// section is [Balance] (any case).
bool is_balance_file(const std::string &path);

// Reads the balance file at `path`, and the roster it names. Keys are
// matched in any case. A [Factors] key names a character when, in this
// order, it is a roster entry as written, the path of a character's .def or
// folder under chars/, or the name of its folder; only a key that names
// none is split at its last '.' into a character and a class. Returns true
// with `balance` set; false with `error` set to the lines to print: "Can't
// read NAME" (and `why` the reason), "Error: the balance file is outside
// the game" (it must lie in the game's folder or its data/), or
// "FILE:LINE: TEXT" for a key that names two characters, an unknown class,
// a factor that is not a number of the command line's form above 0, an
// unknown key or section, a line that is no key, a guard not 0 or 1, a
// target.CLASS, auto.min or auto.max that is no figure above 0 or auto.min
// above auto.max, a
// missing roster line (the line of [Balance]), a roster that is no roster.
bool read_balance(const std::string &path, const BalanceRules &rules, Balance &balance, std::string &error,
                  std::string &why);

#endif

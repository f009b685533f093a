// The balance file of -o: the factors `auto` chose, written down as plain
// numbers, so that running it gives the same bytes and a modder can go on
// from it by hand.
#ifndef HITSCALE_CHOSEN_BALANCE_H
#define HITSCALE_CHOSEN_BALANCE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One `KEY = VALUE` line.
struct BalanceLine {
    std::string key;
    std::string value;
};

// What the written file holds.
struct ChosenBalance {
    std::string source;                // the balance file the factors were chosen for, as the run names it
    std::string roster;                // `roster =`, relative to the written file
    std::string originals;             // `originals =`, relative to the written file
    std::vector<BalanceLine> balance;  // the other keys of [Balance], plain numbers, in file order
    std::vector<BalanceLine> factors;  // the lines of [Factors], in order
};

// The file's text, each line ending in `eol`: a comment naming the source,
// [Balance] with roster, originals and the other keys, then [Factors].
// Nothing when a key or value can't be written so as to read back the same
// (empty, white space at either end, a line break, `;`, or `=` in a key).
std::optional<std::string> chosen_balance_text(const ChosenBalance &balance, std::string_view eol);

// `target` relative to the folder `from` ("../select.def"), both absolute
// and lexically clean, with `/` (or on Windows also `\`) between their
// names, the result with `/`; names compare exactly (on Windows in any ASCII
// letter case). Nothing when they have no root in common (two drives).
std::optional<std::string> relative_path(std::string_view from, std::string_view target);

#endif

// A made-up game for the tests of the balance page: a roster of characters
// with constants, a hit in every class, an outlier, one whose files hold no
// damage, one that shares the files of another and an entry left alone;
// and what the tests read back from a page and a table.
#ifndef HITSCALE_PAGE_GAME_H
#define HITSCALE_PAGE_GAME_H

#include <map>
#include <string>
#include <vector>

namespace page_game {

using Files = std::map<std::string, std::string>;

// The game's files, by path below its folder ("game/...").
Files files();

// The names the page shows, in run order, each once per row of the roster
// table (as text, before HTML escaping).
std::vector<std::string> names();

// `text` with the references of html_escaped (and &amp;) read back.
std::string unescaped(std::string text);

// Where the written page `html` is not well formed: "" when every element
// that is not void is closed in order, else what went wrong first.
std::string unclosed(const std::string &html);

// The CSV `text` (RFC 4180) as rows of fields, the header row first.
std::vector<std::vector<std::string>> read_csv(const std::string &text);

// A chart's bar: the character and class, the medians before and after.
struct Bar {
    std::string character, move_class, before, after;
    bool operator<(const Bar &o) const {
        return character != o.character ? character < o.character : move_class < o.move_class;
    }
    bool operator==(const Bar &o) const {
        return character == o.character && move_class == o.move_class && before == o.before && after == o.after;
    }
};

// The bars the table's rows make: per character (its name by `names_by_def`)
// and class, the median hit before and after, one decimal.
std::vector<Bar> bars_from_table(const std::vector<std::vector<std::string>> &table,
                                 const std::map<std::string, std::string> &names_by_def);

// The bars of a page or its DOM: each <g class="bar..."> with its data.
std::vector<Bar> bars_in(const std::string &html);

}  // namespace page_game

#endif

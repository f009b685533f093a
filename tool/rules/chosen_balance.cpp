/*
 * Builds the text of a balance file from its lines, and works out the relative paths such a file
 * can hold. The text grows line by line, and the first key or value that fails the check drops the
 * whole result, so a caller gets a full file or nothing. Paths are compared as text, name by name,
 * without touching the disk.
 */
#include "chosen_balance.h"

#include "ascii.h"

namespace {

// A text that reads back as itself after `KEY =` or as a key.
bool writable(std::string_view text, bool key) {
    if (text.empty() || ascii::is_space(text.front()) || ascii::is_space(text.back())) return false;
    for (char c : text)
        if (c == '\r' || c == '\n' || c == ';' || (key && c == '=')) return false;
    return true;
}

// Checks both sides before appending anything, so a refused line leaves `text` as it was.
bool add_line(std::string &text, const BalanceLine &line, std::string_view eol) {
    if (!writable(line.key, true) || !writable(line.value, false)) return false;
    text += line.key;
    text += " = ";
    text += line.value;
    text += eol;
    return true;
}

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool same_name(std::string_view a, std::string_view b) {
#ifdef _WIN32
    return ascii::equals_nocase(a, b);
#else
    return a == b;
#endif
}

// The path's root ("/" or "C:" with what follows) and its names.
std::vector<std::string_view> names_of(std::string_view path, std::string_view &root) {
    // Whatever stands before the first separator is the root, so a relative "a/b" would give the
    // root "a"; callers must pass absolute paths.
    std::size_t i = 0;
    while (i < path.size() && !is_separator(path[i])) ++i;
    root = path.substr(0, i);  // "" for a POSIX path, "C:" or the like on Windows
    std::vector<std::string_view> names;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        const std::size_t start = i;
        while (i < path.size() && !is_separator(path[i])) ++i;
        // Runs of separators and a trailing one give no empty names. The names are views into
        // `path`, which must outlive them.
        if (i > start) names.push_back(path.substr(start, i - start));
    }
    return names;
}

}  // namespace

std::optional<std::string> chosen_balance_text(const ChosenBalance &balance, std::string_view eol) {
    std::string text = "; The factors hitscale chose for `auto` in ";
    // The source stands in a comment line, but a line break in it would end the comment and turn
    // the rest into a line of its own.
    if (!writable(balance.source, false)) return std::nullopt;
    text += balance.source;
    text += ", as plain numbers.";
    text += eol;
    text += "[Balance]";
    text += eol;
    if (!add_line(text, {"roster", balance.roster}, eol) || !add_line(text, {"originals", balance.originals}, eol))
        return std::nullopt;
    for (const BalanceLine &line : balance.balance)
        if (!add_line(text, line, eol)) return std::nullopt;
    text += eol;
    text += "[Factors]";
    text += eol;
    for (const BalanceLine &line : balance.factors)
        if (!add_line(text, line, eol)) return std::nullopt;
    return text;
}

std::optional<std::string> relative_path(std::string_view from, std::string_view target) {
    std::string_view from_root, target_root;
    const std::vector<std::string_view> a = names_of(from, from_root);
    const std::vector<std::string_view> b = names_of(target, target_root);
    if (!same_name(from_root, target_root)) return std::nullopt;
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && same_name(a[common], b[common])) ++common;
    std::string path;
    // One step up for each name of `from` past the shared ones: from "/a/b/out" to
    // "/a/b/select.def" two names are shared, "out" gives "../", and the result is
    // "../select.def".
    for (std::size_t i = common; i < a.size(); ++i) path += "../";
    for (std::size_t i = common; i < b.size(); ++i) {
        path += b[i];
        if (i + 1 < b.size()) path += '/';
    }
    if (path.empty()) return std::string(".");
    // Only steps up were added when the target is a folder above `from`: "/a/b/c" to "/a" gives
    // "../../", cut to "../..".
    if (path.back() == '/') path.pop_back();
    return path;
}

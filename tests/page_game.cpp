/*
 * Builds a small fighting game as a map of paths to file text and reads back what a run over it
 * reports. The bars of the page's chart are reached by two separate ways: one works out medians
 * from the rows of a parsed CSV table, the other takes them from the attributes in the HTML. Both
 * give sorted lists with medians as text to one decimal, so the lists can be compared whole. The
 * HTML check and the CSV reader are small parsers that keep no state between calls.
 */
#include "page_game.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace page_game {

namespace {

std::string def(const std::string &info, const std::string &files) {
    return "[Info]\r\n" + info + "[Files]\r\n" + files;
}

// The [Size] section behind the constants means that [Data] does not run to the end of the text.
std::string data(const std::string &lines) { return "[Data]\r\n" + lines + "\r\n[Size]\r\nxscale = 1\r\n"; }

// A state with one controller of `type` and the key lines `keys`.
std::string state(int number, const std::string &type, const std::string &keys) {
    return "[Statedef " + std::to_string(number) + "]\r\ntype = S\r\n\r\n[State " + std::to_string(number) +
           ", 1]\r\ntype = " + type + "\r\ntrigger1 = 1\r\n" + keys;
}

// Moves in every class, light hits `a`, `b` and `c`.
std::string moves(int a, int b, int c) {
    // Only the light hits differ between characters; the other values are the same for each
    // caller. The throw in state 800 has no damage of its own: its p1stateno leads to state 810,
    // where TargetLifeAdd takes the 95 life. State 901 gives its damage as an expression, not a
    // plain number.
    return state(200, "HitDef", "attr = S, NA\r\nanimtype = Light\r\ndamage = " + std::to_string(a) + ", 2\r\n") +
           state(201, "HitDef", "attr = S, NA\r\ndamage = " + std::to_string(b) + "\r\n") +
           state(202, "HitDef", "attr = C, NA\r\nanimtype = light\r\ndamage = " + std::to_string(c) + "\r\n") +
           state(210, "HitDef", "attr = S, NA\r\nanimtype = Medium\r\ndamage = 41\r\n") +
           state(220, "HitDef", "attr = S, NA\r\nanimtype = Heavy\r\ndamage = 63\r\n") +
           state(1000, "HitDef", "attr = S, SA\r\ndamage = 80\r\n") +
           state(1100, "Projectile", "attr = S, SP\r\ndamage = 50, 10\r\n") +
           state(3000, "HitDef", "attr = S, HA\r\ndamage = 200\r\n") +
           state(800, "HitDef", "attr = S, NT\r\np1stateno = 810\r\n") +
           state(810, "TargetLifeAdd", "value = -95\r\n") + state(900, "HitDef", "attr = S, AA\r\ndamage = 7\r\n") +
           state(901, "HitDef", "attr = S, NA\r\ndamage = ifelse(var(1), 30, 20)\r\n");
}

}  // namespace

Files files() {
    // alpha.def and alt.def share one .cns and one .st, so two entries of select.def lead to the
    // same moves. The entry ghost has no files here.
    return {
        {"game/data/select.def", "[Characters]\r\nalpha\r\nbeta\r\ngamma\r\ndelta\r\nalpha/alt.def\r\nghost\r\nepsilon\r\n"},
        {"game/chars/alpha/alpha.def",
         def("name = \"alpha\"\r\ndisplayname = \"Alpha & <Omega>\"\r\n", "cns = alpha.cns\r\nst = moves.st\r\n")},
        {"game/chars/alpha/alt.def", def("name = \"Alt\"\r\n", "cns = alpha.cns\r\nst = moves.st\r\n")},
        {"game/chars/alpha/alpha.cns", data("life = 1000\r\nattack = 100\r\ndefence = 100\r\n")},
        {"game/chars/alpha/moves.st", moves(20, 22, 24)},
        // Buffed: attack 120, light hits far above the rest.
        {"game/chars/beta/beta.def", def("name = \"Beta\"\r\n", "cns = beta.cns\r\nst = moves.st\r\n")},
        {"game/chars/beta/beta.cns", data("life = 1400\r\nattack = 120 ; buffed\r\ndefence = 130\r\n")},
        {"game/chars/beta/moves.st", moves(55, 60, 70)},
        // No name in [Info], no attack: the folder, and attack 100 taken.
        {"game/chars/gamma/gamma.def", def("", "cns = gamma.cns\r\nst = moves.st\r\n")},
        {"game/chars/gamma/gamma.cns", data("life = 900\r\n")},
        {"game/chars/gamma/moves.st", moves(18, 21, 25)},
        // Its constants in its .def, which names itself under cns.
        {"game/chars/epsilon/epsilon.def", def("name = Epsilon\r\n", "cns = epsilon.def\r\n") + "\r\n" +
                                               data("life = 1100\r\n\tattack\t= 105\r\ndefence = 1e3\r\n")},
        // No damage at all.
        {"game/chars/delta/delta.def", def("displayname = \"Delta\"\r\n", "cns = delta.cns\r\n")},
        {"game/chars/delta/delta.cns", data("life = 1000\r\nattack = 90\r\ndefence = 95\r\n") +
                                           state(0, "ChangeState", "value = 0\r\n")},
    };
}

// In the order of select.def, without ghost. A displayname goes before a name, and gamma, which
// has neither, goes by its folder.
std::vector<std::string> names() { return {"Alpha & <Omega>", "Beta", "gamma", "Delta", "Alt", "Epsilon"}; }

std::string unescaped(std::string text) {
    // &amp; comes last: replaced first, it would turn &amp;lt; into &lt; and then into a bare <,
    // where the text meant is &lt;.
    static const std::pair<const char *, const char *> kReferences[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto &r : kReferences)
        for (size_t at; (at = text.find(r.first)) != std::string::npos;) text.replace(at, std::string(r.first).size(), r.second);
    return text;
}

// Returns an empty string when each tag is closed in the right order, else a message on the first
// problem met. Names are compared as written, so <P> is not closed by </p>.
std::string unclosed(const std::string &html) {
    // Elements that have no end tag; they are never put on the stack of open ones.
    static const std::set<std::string> kVoid = {"area", "base", "br",    "col",   "embed", "hr",    "img",
                                                "input", "link", "meta", "source", "track", "wbr"};
    std::vector<std::string> open;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 4, "<!--") == 0) {
            // Moves to the end of the comment, so that a < inside it is not read as a tag.
            at = html.find("-->", at);
            if (at == std::string::npos) return "a comment is not closed";
            continue;
        }
        if (html.compare(at, 2, "<!") == 0) continue;
        const size_t end = html.find('>', at);
        if (end == std::string::npos) return "a tag is not closed";
        const bool closing = html[at + 1] == '/';
        const size_t name_at = at + (closing ? 2 : 1);
        const size_t name_end = html.find_first_of(" \t\r\n/>", name_at);
        const std::string name = html.substr(name_at, name_end - name_at);
        if (closing) {
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
            open.pop_back();
        } else if (html[end - 1] == '/') {
            // Tested before the void elements, so <br/> is reported as well as <div/>.
            return "<" + name + "/> is self-closed";
        } else if (!kVoid.count(name)) {
            open.push_back(name);
            // The text of a script or style holds no tags of the page.
            if (name == "script" || name == "style") {
                const size_t close = html.find("</" + name + ">", end);
                if (close == std::string::npos) return "<" + name + "> is not closed";
                // One before the end tag, so that the loop's next search finds </script> or
                // </style> itself and takes the name off the stack.
                at = close - 1;
            }
        }
        // Goes on from the tag's closing >, which skips a < within its attributes. The larger of
        // the two keeps the jump over a script or style.
        at = std::max(at, end - 1);
    }
    return open.empty() ? "" : "<" + open.back() + "> is not closed";
}

// Rows end at CR LF outside quotes; a lone CR or LF stays part of its field, as do commas and line
// ends within quotes.
std::vector<std::vector<std::string>> read_csv(const std::string &text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote within quotes is one quote character: "a ""b""" gives a "b".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
        any = true;
    }
    if (any && !rows.back().empty()) rows.back().push_back(field);
    // Text that ends in CR LF has already begun another row, which is empty and dropped here.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

namespace {

// Tenths, rounded half away from zero, of `numerator` / `denominator` (both >= 0).
std::string tenths(long long numerator, long long denominator) {
    // Whole numbers only, so no binary fraction can tip a half: 1125 / 100 becomes (22500 + 100) /
    // 200 = 113, printed as 11.3.
    const long long t = (numerator * 10 * 2 + denominator) / (denominator * 2);
    return std::to_string(t / 10) + "." + std::to_string(t % 10);
}

// Only `a` is lowered, so `b` must be given in lower case.
bool is(const std::string &a, const char *b) {
    if (a.size() != std::string(b).size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

}  // namespace

// Each character in a row that counts must be in `names_by_def`, and the columns read must be in
// the heading row; at() throws otherwise.
std::vector<Bar> bars_from_table(const std::vector<std::vector<std::string>> &table,
                                 const std::map<std::string, std::string> &names_by_def) {
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < table.at(0).size(); ++i) column[table[0][i]] = i;
    // In hundredths of a point: a hit times attack, a life value times 100.
    std::map<std::pair<std::string, std::string>, std::pair<std::vector<long long>, std::vector<long long>>> hits;
    for (size_t r = 1; r < table.size(); ++r) {
        const auto &row = table[r];
        const auto field = [&](const char *name) { return row.at(column.at(name)); };
        const std::string controller = field("controller"), key = field("key"), before = field("hit_before");
        const bool hit = key == "damage" && (is(controller, "hitdef") || is(controller, "projectile"));
        const bool life = key == "value" && (is(controller, "lifeadd") || is(controller, "targetlifeadd"));
        if ((!hit && !life) || before.empty() || field("result") == "passed over") continue;
        const long long b = std::atoll(before.c_str()), a = std::atoll(field("hit_after").c_str());
        // Hits count above zero and life values below it, so heals and zeros are left out. The
        // value before decides, whatever the one after is.
        if (hit ? b <= 0 : b >= 0) continue;
        // A hit of 55 with attack 120 gives 6600 hundredths, or 66.0 points. A life value of -95
        // gives 9500: attack plays no part, and the minus sign makes the loss positive.
        const long long times = hit ? (field("attack").empty() ? 100 : std::atoll(field("attack").c_str())) : -100;
        auto &h = hits[{names_by_def.at(field("character")), field("class")}];
        h.first.push_back(b * times);
        h.second.push_back(a * times);
    }
    std::vector<Bar> bars;
    for (auto &h : hits) {
        // Takes a copy, as sorting is needed for the middle. Before and after are sorted apart, so
        // their medians may come from different rows. The list is never empty, since a group is
        // made only when a value is added.
        const auto middle = [](std::vector<long long> v) {
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            // For an even count the mean of the middle two: 2000 and 2200 give 4200 / 200, or
            // 21.0.
            return n % 2 ? tenths(v[n / 2], 100) : tenths(v[n / 2 - 1] + v[n / 2], 200);
        };
        bars.push_back({h.first.first, h.first.second, middle(h.second.first), middle(h.second.second)});
    }
    std::sort(bars.begin(), bars.end());
    return bars;
}

std::vector<Bar> bars_in(const std::string &html) {
    const auto attribute = [&](size_t from, size_t to, const std::string &name) {
        // The space in front keeps a longer name with the same ending from matching. A match
        // beyond `to` belongs to a later tag and counts as missing.
        const size_t at = html.find(" " + name + "=\"", from);
        if (at == std::string::npos || at > to) return std::string();
        const size_t start = at + name.size() + 3;
        return html.substr(start, html.find('"', start) - start);
    };
    std::vector<Bar> bars;
    // The class is matched by its beginning only, so a group with further classes behind bar is
    // found too.
    for (size_t at = html.find("<g class=\"bar"); at != std::string::npos; at = html.find("<g class=\"bar", at + 1)) {
        const size_t end = html.find('>', at);
        bars.push_back({unescaped(attribute(at, end, "data-character")), attribute(at, end, "data-class"),
                        attribute(at, end, "data-median-before"), attribute(at, end, "data-median-after")});
    }
    std::sort(bars.begin(), bars.end());
    return bars;
}

}  // namespace page_game

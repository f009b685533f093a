#include "kept_values.h"

#include "ascii.h"
#include "expression.h"
#include "numbers.h"

#include <string>

namespace kept {

namespace {

using ascii::is_nocase;

// `text` without signs and round bracket pairs around the whole, taken
// away as far as they go.
std::string_view bare(std::string_view text) {
    for (;;) {
        text = ascii::trim(text);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            text.remove_prefix(1);
            continue;
        }
        if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
        // The first '(' must close at the last byte, not before it.
        int depth = 0;
        size_t i = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            if (text[i] == ')' && --depth == 0) break;
        }
        if (i + 1 != text.size()) return text;
        text = text.substr(1, text.size() - 2);
    }
}

// True when the term `term` is the word `word`, as sets_life_level says.
bool is_life_term(std::string_view term, std::string_view word) {
    term = bare(term);
    if (term.find_first_of("*/") != std::string_view::npos) return false;
    size_t begin = term.size();
    while (begin > 0 && ascii::is_word(term[begin - 1])) --begin;
    if (!ascii::equals_nocase(term.substr(begin), word)) return false;
    // What stands in front of the word reads as a redirection the way a
    // whole life bar's does; the word itself is put in as "life".
    const std::string as_life = std::string(term.substr(0, begin)) + "life";
    return expression::is_whole_life_bar(as_life);
}

bool is_hit_kind(Kind kind) { return kind == Kind::hit; }

}  // namespace

Kind kind_of(const char *type) {
    if (is_nocase(type, "hitdef") || is_nocase(type, "projectile") || is_nocase(type, "reversaldef")) return Kind::hit;
    if (is_nocase(type, "modifyhitdef") || is_nocase(type, "modifyreversaldef") || is_nocase(type, "modifyprojectile"))
        return Kind::modify;
    if (is_nocase(type, "lifeadd") || is_nocase(type, "redlifeadd")) return Kind::life;
    if (is_nocase(type, "targetlifeadd") || is_nocase(type, "targetredlifeadd")) return Kind::target_life;
    return Kind::none;
}

bool is_red(const char *type) { return is_nocase(type, "redlifeadd") || is_nocase(type, "targetredlifeadd"); }

bool is_ko_literal(std::string_view part) {
    part = ascii::trim(part);
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) part.remove_prefix(1);
    if (part.empty()) return false;
    for (const char c : part)
        if (!ascii::is_digit(c)) return false;
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    return part.size() > 4 || (part.size() == 4 && part >= "9999");
}

bool is_ko_value(std::string_view text, bool pair) {
    if (!pair) return is_ko_literal(text);
    std::vector<expression::Span> parts;
    if (!expression::split(text, parts)) return false;
    for (size_t i = 0; i < parts.size() && i < 2; ++i)
        if (is_ko_literal(text.substr(parts[i].begin, parts[i].end - parts[i].begin))) return true;
    return false;
}

bool hits_own_team(const char *text) { return text && ascii::equals_nocase(ascii::trim(text), "f"); }

bool heals_by_hit(const char *text) {
    if (!text) return false;
    // A comma that is no separator (inside brackets or quotes, behind a
    // redirection) leaves no plain integer in front of it: the first comma
    // ends the hit part wherever the value splits, and a value that does
    // not split still reads its hit part first.
    const std::string_view value(text);
    const std::string hit(value.substr(0, value.find(',')));
    int number = 0;
    return read_plain_int(hit.c_str(), &number) && number < 0;
}

bool sets_life_level(std::string_view text, bool red) {
    const std::string_view word = red ? "redlife" : "life";
    text = bare(text);
    int depth = 0;
    bool quoted = false;
    size_t term = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '+';
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if ((c == '+' || c == '-') && depth == 0) {
            if (is_life_term(text.substr(term, i - term), word)) return true;
            term = i + 1;
        }
    }
    return false;
}

Facts facts_of(Controller &controller, const char *type, StateOf state, bool own_side_block,
               const StateGraph *graph) {
    Facts facts;
    facts.kind = kind_of(type);
    facts.red = is_red(type);
    if (is_hit_kind(facts.kind)) {
        facts.heals = heals_by_hit(controller.find("damage"));
        facts.own_side = hits_own_team(controller.find("affectteam"));
    } else if (facts.kind == Kind::target_life) {
        facts.own_side = own_side_block;
    }
    const bool dealt = facts.kind == Kind::hit || facts.kind == Kind::modify || facts.kind == Kind::target_life;
    if (dealt && graph && graph->runner_of(state) == Runner::opponent) {
        facts.by_opponent = true;
        facts.state = state.number;
    }
    return facts;
}

const char *later_reason(const Facts &facts, std::string_view text, bool pair, bool life_value, bool expressions,
                         std::string &made) {
    if (facts.kind == Kind::none) return nullptr;
    if (is_ko_value(text, pair)) return kKoValue;
    if (facts.own_side) return kOwnSide;
    if (expressions && life_value && sets_life_level(text, facts.red)) return kLifeLevel;
    if (facts.by_opponent) {
        made = "dealt by the opponent in state " + std::to_string(facts.state);
        return made.c_str();
    }
    return nullptr;
}

namespace {

// One [Statedef] block as the look over it reads it.
struct Block {
    bool hitters = false;  // a HitDef, Projectile or ReversalDef stands in it
    bool all_own = true;   // each of them has affectteam F

    void add(Controller &controller, const char *type) {
        if (kind_of(type) != Kind::hit) return;
        hitters = true;
        all_own = all_own && hits_own_team(controller.find("affectteam"));
    }
    bool hits_own_side() const { return hitters && all_own; }
};

}  // namespace

std::vector<char> own_side_blocks(const std::function<bool(const ControllerVisit &)> &each_controller) {
    std::vector<Block> blocks;
    each_controller([&](Controller &controller, const char *type, const Place &place) {
        if (place.block < 0) return true;
        const size_t at = static_cast<size_t>(place.block);
        if (blocks.size() <= at) blocks.resize(at + 1);
        blocks[at].add(controller, type);
        return true;
    });
    std::vector<char> own(blocks.size(), 0);
    for (size_t i = 0; i < blocks.size(); ++i) own[i] = blocks[i].hits_own_side();
    return own;
}

bool in_own_side_block(const std::vector<char> &blocks, int block) {
    return block >= 0 && static_cast<size_t>(block) < blocks.size() && blocks[static_cast<size_t>(block)] != 0;
}

}  // namespace kept

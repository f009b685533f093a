// Scales whole files as the tool does and checks every raw line: a value
// that is not a plain number is never changed, a plain one always is, to the
// scaled number in the model's layout; every other line stays as it was.
//
// With expressions on, what the expression module makes of a value text is
// taken as given; the check is that it lands on the right line in the layout
// of the model, and that nothing else changes.
//
// With all controllers, heals and whole life bars must stay as they are, and
// so must KO values (an integer part of magnitude 9999 or more), every key
// of a HitDef, Projectile or ReversalDef with affectteam F or a negative
// hit damage, a TargetLifeAdd's value in a [Statedef] block whose hits are
// all of the own side, and with expressions a life value that sets life to
// a level. Each section's state is unknown and no state graph is read, so
// the rule of a state only the opponent runs never holds here.
//
// Input: a flags byte (bit 0: scale the guard damage, bit 1: all
// controllers, bit 2: expressions), a factor byte (below
// 128: an entry of kFactors; otherwise the next four bytes are the factor's
// bits), four bytes, then the file.
#include "ascii.h"
#include "expression.h"
#include "file_model.h"
#include "scaled_keys.h"
#include "kept_values.h"
#include "fuzz_check.h"
#include "scaling.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const float kFactors[] = {1.5f,     0.5f,  0.1f,    0.9f,    1.3f,    0.3f,    1.15f,   1.0f, 0.0f,
                          -1.0f,    2.0f,  -0.5f,   1e10f,   -1e10f,  1e-10f,  FLT_MAX, FLT_TRUE_MIN,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};

std::string value_text(const model::Loaded &want, int body_start, const char *key, bool &found) {
    const int line = model::key_line(want, body_start, key);
    found = false;
    if (line < 0) return std::string();
    const std::string clean = want.clean(line);
    const size_t at = model::value_offset(clean, key);
    if (at == std::string::npos) return std::string();
    found = true;
    return clean.substr(at);
}

std::string format(const char *fmt, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

// White space as the tool reads it in a value: the C set.
bool only_blanks(const char *p) {
    while (ascii::is_space(*p)) ++p;
    return *p == '\0';
}

// Puts the raw line of `key` as the tool must leave it into `lines`.
void expect_rewrite(const model::Loaded &want, int body_start, const char *key, const std::string &value,
                    std::vector<std::string> &lines) {
    const int line = model::key_line(want, body_start, key);
    std::string &raw = lines[static_cast<size_t>(want.clean_to_raw[static_cast<size_t>(line)])];
    std::string now;
    FUZZ_CHECK(model::rewrite(raw, value, now));  // a line with a value text has its '='
    raw = now;
}

// A life value that all_controllers leaves alone in a section of no known
// state: a plain heal, and with expressions one that cannot be negative or
// is a whole life bar.
bool kept_life(const std::string &text, bool expressions) {
    if (is_plain_decimal(text.c_str())) return model::decimal_value(text) > 0;
    return expressions && (expression::cannot_be_negative(text) || expression::is_whole_life_bar(text) ||
                           expression::conditional_life(text) != expression::LifeValue::damage ||
                           expression::reads_hit_damage(text));
}

// A value of any key that all controllers with expressions leave alone: one
// that reads the damage of a hit.
bool follows_damage(const std::string &text, const ScaleOptions &options) {
    return options.all_controllers && options.expressions && expression::reads_hit_damage(text);
}

// True when `part` is, white space around it aside, an optional sign right
// in front of decimal digits whose magnitude is 9999 or more.
bool ko_literal(const std::string &part) {
    size_t begin = 0, end = part.size();
    while (begin < end && ascii::is_space(part[begin])) ++begin;
    while (end > begin && ascii::is_space(part[end - 1])) --end;
    if (begin < end && (part[begin] == '+' || part[begin] == '-')) ++begin;
    if (begin == end) return false;
    for (size_t i = begin; i < end; ++i)
        if (!ascii::is_digit(part[i])) return false;
    while (end - begin > 1 && part[begin] == '0') ++begin;
    return end - begin > 4 || (end - begin == 4 && part.compare(begin, 4, "9999") >= 0);
}

// True when the value `text` holds a KO literal: a damage pair in its first
// two separated parts, any other value as a whole.
bool ko_value(const std::string &text, bool pair) {
    if (!pair) return ko_literal(text);
    std::vector<expression::Span> parts;
    if (!expression::split(text, parts)) return false;
    for (size_t i = 0; i < parts.size() && i < 2; ++i)
        if (ko_literal(text.substr(parts[i].begin, parts[i].end - parts[i].begin))) return true;
    return false;
}

// True when `text` is "F" in any case, white space around it aside.
bool own_team(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && ascii::is_space(text[begin])) ++begin;
    while (end > begin && ascii::is_space(text[end - 1])) --end;
    return end - begin == 1 && (text[begin] == 'F' || text[begin] == 'f');
}

// True when the damage text's hit part, the text up to its first comma, is
// a plain integer below 0 (a comma inside brackets, quotes or behind a
// redirection leaves a hit part that is no plain integer either way).
bool healing_hit(const std::string &damage) {
    const std::string hit = damage.substr(0, damage.find(','));
    return is_plain_decimal(hit.c_str()) && model::decimal_value(hit) < 0;
}

// True when `type` is `word` (lower case) in any case.
bool is_type(const std::string &type, const char *word) {
    if (type.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < type.size(); ++i)
        if (!model::same_nocase(type[i], word[i])) return false;
    return true;
}

// What the rules of -a know of the section at `body_start`: its type is a
// hit (HitDef, Projectile, ReversalDef), its keys are kept for its own side
// or a healing hit, it is a TargetLifeAdd or TargetRedLifeAdd in an
// own-side block (`own_block`), its life is red.
struct Section {
    bool hit = false;
    bool kept = false;   // every key: affectteam F or a healing hit
    bool target_in_own_block = false;
    bool red = false;
};

std::string numbers_text(const expression::Scaled &r, bool damage) {
    if (!damage) return format("%i", r.hit);
    return r.guard ? format("%i, %i", r.hit, r.guard) : format("%i", r.hit);
}

// Puts the raw line of the damage pair `key` ("HIT, GUARD") as the tool
// must leave it into `lines`.
void expect_pair(const model::Loaded &want, int body_start, const char *key, const ScaleOptions &options,
                 const Section &section, float factor, std::vector<std::string> &lines) {
    const bool guard_too = options.scale_guard != 0;
    bool found = false;
    const std::string damage = value_text(want, body_start, key, found);
    if (found && !is_plain_damage(damage.c_str()) && follows_damage(damage, options)) return;
    if (found && options.all_controllers && (section.kept || ko_value(damage, true))) return;
    int hit = 0, guard = 0;
    if (found && options.expressions) {
        const expression::Scaled r = expression::scale_damage_text(damage, factor, guard_too);
        if (r.kind == expression::Scaled::Kind::numbers)
            expect_rewrite(want, body_start, key, numbers_text(r, true), lines);
        else if (r.kind == expression::Scaled::Kind::expression)
            expect_rewrite(want, body_start, key, r.text, lines);
    } else if (found && std::sscanf(damage.c_str(), "%d,%d", &hit, &guard) > 0 &&
               is_plain_damage(damage.c_str())) {
        char *end = nullptr;
        FUZZ_CHECK(std::strtol(damage.c_str(), &end, 10) == hit);
        FUZZ_CHECK(only_blanks(end) ||
                   (*end == ',' && std::strtol(end + 1, &end, 10) == guard && only_blanks(end)));
        const int new_hit = model::scaled(hit, factor);
        int new_guard = guard;
        if (guard_too) {
            new_guard = model::scaled(guard, factor);
            if (guard > 0 && new_guard == 0) new_guard = 1;
        }
        expect_rewrite(want, body_start, key,
                       new_guard ? format("%i, %i", new_hit, new_guard) : format("%i", new_hit), lines);
    }
}

void expect_section(const model::Loaded &want, int body_start, const ScaleOptions &options, bool own_block,
                    float factor, std::vector<std::string> &lines) {
    bool found = false;
    const std::string type = value_text(want, body_start, "type", found);
    if (!found) return;
    auto is = [&](const char *word) { return is_type(type, word); };
    const bool all = options.all_controllers != 0;
    std::vector<const char *> singles;
    Section section;
    section.hit = is("hitdef") || is("projectile") || is("reversaldef");
    if (section.hit) {
        const std::string team = value_text(want, body_start, "affectteam", found);
        section.kept = found && own_team(team);
        const std::string damage = value_text(want, body_start, "damage", found);
        section.kept = section.kept || (found && healing_hit(damage));
    }
    section.target_in_own_block = own_block && (is("targetlifeadd") || is("targetredlifeadd"));
    section.red = is("redlifeadd") || is("targetredlifeadd");
    for (const model::ScaledKey &row : model::kScaledKeys) {
        if (!is(row.type) || (row.needs_all && !all)) continue;
        if (row.pair)
            expect_pair(want, body_start, row.key, options, section, factor, lines);
        else
            singles.push_back(row.key);
    }
    for (const char *key : singles) {
        const std::string text = value_text(want, body_start, key, found);
        if (found && all && std::strcmp(key, "value") == 0 && kept_life(text, options.expressions != 0)) continue;
        if (found && follows_damage(text, options)) continue;
        if (found && all && (section.kept || section.target_in_own_block || ko_value(text, false))) continue;
        if (found && all && options.expressions && std::strcmp(key, "value") == 0 &&
            kept::sets_life_level(text, section.red))
            continue;
        if (found && options.expressions) {
            const expression::Scaled r = expression::scale_single_text(text, factor);
            if (r.kind == expression::Scaled::Kind::numbers)
                expect_rewrite(want, body_start, key, numbers_text(r, false), lines);
            else if (r.kind == expression::Scaled::Kind::expression)
                expect_rewrite(want, body_start, key, r.text, lines);
            continue;
        }
        if (!found || !is_plain_decimal(text.c_str())) continue;
        char *end = nullptr;
        const int value = model::decimal_value(text);
        FUZZ_CHECK(std::strtoll(text.c_str(), &end, 10) == value && only_blanks(end));
        expect_rewrite(want, body_start, key, format("%i", model::scaled(value, factor)), lines);
    }
}

// For each section of `f` whose header begins "[State ", whether the
// [Statedef] header above it (a header beginning "[Statedef") opens a block
// whose HitDefs, Projectiles and ReversalDefs, at least one, all have
// affectteam F; `block_flags` gets the same for each block in file order.
std::vector<char> own_side_blocks(TpFile *f, const model::Loaded &want, std::vector<char> &block_flags) {
    std::vector<int> block_of;
    std::vector<int> hits, own;  // per block
    for (const char *header = tp_first_section(f); header; header = tp_next_section(f)) {
        if (str_prefix_match_nocase(header + 1, "statedef")) {
            hits.push_back(0);
            own.push_back(0);
            continue;
        }
        if (!str_prefix_match_nocase(header + 1, "state ")) continue;
        block_of.push_back(static_cast<int>(hits.size()) - 1);
        bool found = false;
        const std::string type = value_text(want, f->body_start, "type", found);
        if (!found || hits.empty()) continue;
        if (!is_type(type, "hitdef") && !is_type(type, "projectile") && !is_type(type, "reversaldef")) continue;
        ++hits.back();
        const std::string team = value_text(want, f->body_start, "affectteam", found);
        if (found && own_team(team)) ++own.back();
    }
    block_flags.clear();
    for (size_t b = 0; b < hits.size(); ++b) block_flags.push_back(hits[b] > 0 && hits[b] == own[b]);
    std::vector<char> flags;
    for (const int block : block_of) flags.push_back(block >= 0 && block_flags[static_cast<size_t>(block)]);
    return flags;
}

// The rules' look over the blocks of `f`, its controllers visited with the
// index of their block as a .cns file's walk gives it.
std::vector<char> tool_blocks(TpFile *f) {
    return kept::own_side_blocks([f](const ControllerVisit &visit) {
        StateOf state;
        int block = -1;
        for (const char *header = tp_first_section(f); header; header = tp_next_section(f)) {
            if (read_statedef_header(header, state)) {
                ++block;
                continue;
            }
            const char *type = is_state_header(header) ? tp_find_value(f, "type") : nullptr;
            if (!type) continue;
            CnsController controller(f);
            if (!visit(controller, type, Place{header, state, block})) return false;
        }
        return true;
    });
}

std::string scale_file(const std::string &bytes, const model::Loaded &want, ScaleOptions options, int show_info,
                       float factor) {
    options.show_info = show_info;
    fuzz::Loaded loaded(tp_load_bytes(bytes.data(), bytes.size(), 1));
    TpFile *f = loaded.file;
    FUZZ_CHECK(f != nullptr);
    std::vector<std::string> lines = model::raw_lines(want);
    std::vector<char> block_flags;
    const std::vector<char> own_blocks = own_side_blocks(f, want, block_flags);
    const std::vector<char> looked = tool_blocks(f);
    for (size_t b = 0; b < block_flags.size(); ++b)
        FUZZ_CHECK(kept::in_own_side_block(looked, static_cast<int>(b)) == (block_flags[b] != 0));
    size_t section = 0;
    for (const char *header = tp_first_section(f); header; header = tp_next_section(f)) {
        if (!str_prefix_match_nocase(header + 1, "state ")) continue;
        const bool own_block = own_blocks[section++] != 0;
        expect_section(want, f->body_start, options, own_block, factor, lines);
        if (options.all_controllers) {
            Report report(show_info);
            scale_section(f, header, StateOf{}, ScaleRun(factor, options), report, own_block);
        } else if (options.expressions)
            scale_state_options(f, header, factor, options);
        else
            scale_state(f, header, show_info, options.scale_guard, factor);
        std::fflush(stdout);
    }
    FUZZ_CHECK(fuzz::raw_lines(*f) == lines);
    bool ok = false;
    std::string out = fuzz::written(f, ok);
    FUZZ_CHECK(ok && out == model::saved(lines, want.tail));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    FUZZ_CHECK(quiet);
    if (size < 6) return 0;
    ScaleOptions options = fuzz::scale_options(data[0]);
    float factor = kFactors[data[1] % (sizeof kFactors / sizeof kFactors[0])];
    if (data[1] & 0x80) std::memcpy(&factor, data + 2, sizeof factor);
    const std::string bytes(reinterpret_cast<const char *>(data) + 6, size - 6);
    const model::Loaded want = model::load(bytes);

    FUZZ_CHECK(scale_file(bytes, want, options, 0, factor) == scale_file(bytes, want, options, 1, factor));
    return 0;
}

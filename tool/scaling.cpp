#include "scaling.h"

#include "ascii.h"
#include "expression.h"

#include <string>

namespace {

// The raw line index of the clean line behind the key line that the last
// lookup found; for a key on the last clean line, its own line number from 1.
int position_number(const TpFile *file) {
    const int cursor = file->cursor;
    if (!file->raw) return cursor;
    if (cursor < file->line_count) return file->raw->raw_of_line[cursor];
    return cursor > 0 ? file->raw->raw_of_line[cursor - 1] + 1 : 0;
}

const char kNotPlain[] = "not a plain number";
const char kNotExpression[] = "not an expression hitscale can scale";
const char kHeal[] = "a heal";
const char kLifeBar[] = "a whole life bar";

// One controller's values as the walk meets them.
struct Section {
    TpFile *file;
    const char *header;
    const char *type;
    const ScaleOptions &options;
    float factor;
    Factor scaler;  // the factor's
    Report &report;
    StateOf state;
    bool own_life;  // a LifeAdd: its value is the character's own life

    // Why the life value `text` of a LifeAdd (own_life) or TargetLifeAdd is
    // left alone: the first reason that holds, or nullptr when it is damage.
    // `plain` says whether the text is one plain number, `value`. A reason
    // made for the state is written to `made`, which the result points into.
    const char *life_kept(const char *text, bool plain, int value, std::string &made) const {
        // A controller aimed at another player with redirectid is not the
        // character's own life, whatever state it stands in.
        if (own_life && state.known && state.number < 0 && tp_find_key_line(file, "redirectid") < 0) {
            made = "own life in state " + std::to_string(state.number);
            return made.c_str();
        }
        if (plain) return value > 0 ? kHeal : nullptr;
        if (!options.expressions) return nullptr;
        if (expression::cannot_be_negative(text)) return kHeal;
        if (expression::is_whole_life_bar(text)) return kLifeBar;
        return nullptr;
    }

    void left_unchanged(const char *key, const char *text, const char *why) const {
        report.left_unchanged(position_number(file), header, type, key, text, why);
    }

    // Reports and writes back what scaling the value text `text` of `key`
    // gave; `two_numbers` picks the damage layout for plain numbers.
    void apply(const char *key, const char *text, bool two_numbers, const expression::Scaled &r) const {
        using Kind = expression::Scaled::Kind;
        if (r.kind == Kind::unscalable) {
            left_unchanged(key, text, kNotExpression);
            return;
        }
        if (r.kind == Kind::expression) {
            report.scaled(position_number(file), header, type, key, text, r.text);
            tp_set_value(file, key, "%s", r.text.c_str());
            return;
        }
        put_numbers(key, two_numbers, r.hit_read, r.guard_read, r.hit, r.guard);
    }

    // Reports and writes back plain numbers read and scaled: `hit` alone,
    // or with two_numbers the damage layout with `guard`.
    void put_numbers(const char *key, bool two_numbers, int hit_read, int guard_read, int hit, int guard) const {
        if (!two_numbers) {
            report.scaled_number(position_number(file), header, type, key, hit_read, hit);
            tp_set_value(file, key, "%i", hit);
            return;
        }
        report.scaled_pair(position_number(file), header, type, key, hit_read, guard_read, hit, guard);
        if (guard != 0)
            tp_set_value(file, key, "%i, %i", hit, guard);
        else
            tp_set_value(file, key, "%i", hit);
    }

    // Without expressions, a text that does not begin with a number (what
    // the old reading found none in) is passed over in silence.
    void damage() const {
        const char *text = tp_find_value(file, "damage");
        if (!text) return;
        const bool guard_too = options.scale_guard != 0;
        int hit = 0, guard = 0;
        // A plain value reads the same split into parts or not: the split is
        // only for the values that are not.
        if (!read_damage(text, hit, guard)) {
            if (options.expressions)
                apply("damage", text, true, expression::scale_damage_text(text, factor, guard_too));
            else if (begins_with_decimal(text))
                left_unchanged("damage", text, kNotPlain);
            else if (!ascii::trim(text).empty())
                report.passed_over();
            return;
        }
        put_numbers("damage", true, hit, guard, scaler.scale(hit), guard_too ? scaler.scale_guard(guard) : guard);
    }

    // `life`: the value of a LifeAdd or TargetLifeAdd under all_controllers,
    // where the character's own life and heals are left alone.
    void single(const char *key, bool life = false) const {
        const char *text = tp_find_value(file, key);
        if (!text) return;
        if (!options.expressions && !begins_with_decimal(text)) {
            if (!ascii::trim(text).empty()) report.passed_over();
            return;
        }
        int value = 0;
        const bool plain = read_plain_int(text, &value);
        if (life) {
            std::string made;
            const char *why = life_kept(text, plain, value, made);
            if (why) {
                left_unchanged(key, text, why);
                return;
            }
        }
        if (options.expressions && !plain) {
            apply(key, text, false, expression::scale_single_text(text, factor));
            return;
        }
        if (!plain) {
            left_unchanged(key, text, kNotPlain);
            return;
        }
        put_numbers(key, false, value, 0, scaler.scale(value), 0);
    }
};

}  // namespace

void scale_section(TpFile *file, const char *header, StateOf state, float scale_factor, const ScaleOptions &options,
                   Report &report) {
    const char *type = tp_find_value(file, "type");
    if (!type) return;
    const bool all = options.all_controllers != 0;
    if (ascii::is_nocase(type, "hitdef") || (all && ascii::is_nocase(type, "projectile"))) {
        const Section section{file, header, type, options, scale_factor, Factor(scale_factor), report, state, false};
        section.damage();
        section.single("fall.damage");
        return;
    }
    const bool life_add = ascii::is_nocase(type, "lifeadd");
    if (life_add || (all && ascii::is_nocase(type, "targetlifeadd"))) {
        const Section section{file, header, type, options, scale_factor, Factor(scale_factor), report, state, life_add};
        section.single("value", all);
    }
}

void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options) {
    Report report(options.show_info);
    scale_section(file, header, StateOf{}, scale_factor, options, report);
}

void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor) {
    ScaleOptions options;
    options.show_info = show_info;
    options.scale_guard = scale_guard;
    scale_state_options(file, header, scale_factor, options);
}

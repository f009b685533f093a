#include "scaling.h"

#include "ascii.h"
#include "expression.h"

#include <string>

namespace {

const char kNotPlain[] = "not a plain number";
const char kNotExpression[] = "not an expression hitscale can scale";
const char kHeal[] = "a heal";
const char kLifeBar[] = "a whole life bar";
const char kSpansLines[] = "spans lines";
const char kOwnLifeInFunction[] = "own life in a function";

// One controller's values as the walk meets them. Each rule returns false
// when a rewrite failed.
struct Values {
    Controller &controller;
    const char *header;
    const char *type;
    const ScaleRun &run;
    Report &report;
    StateOf state;
    bool own_life;  // a LifeAdd: its value is the character's own life

    // Why the life value `text` of a LifeAdd (own_life) or TargetLifeAdd is
    // left alone: the first reason that holds, or nullptr when it is damage.
    // `plain` says whether the text is one plain number, `value`. A reason
    // made for the state is written to `made`, which the result points into.
    const char *life_kept(const char *text, bool plain, int value, std::string &made) const {
        // A controller aimed at another player with redirectid is not the
        // character's own life, wherever it stands.
        if (own_life && (state.function || state.extra || (state.known && state.number < 0)) &&
            !controller.has_key("redirectid")) {
            if (state.function) return kOwnLifeInFunction;
            made = "own life in state " + (state.extra ? std::string("+1") : std::to_string(state.number));
            return made.c_str();
        }
        if (plain) return value > 0 ? kHeal : nullptr;
        if (!run.options.expressions) return nullptr;
        if (expression::cannot_be_negative(text)) return kHeal;
        if (expression::is_whole_life_bar(text)) return kLifeBar;
        return nullptr;
    }

    void left_unchanged(const char *key, const char *text, const char *why) const {
        report.left_unchanged(controller.position(), header, type, key, text, why);
    }

    // Writes back and reports what scaling the value text `text` of `key`
    // gave; `two_numbers` picks the damage layout for plain numbers.
    bool apply(const char *key, const char *text, bool two_numbers, const expression::Scaled &r) const {
        using Kind = expression::Scaled::Kind;
        if (r.kind == Kind::unscalable) {
            left_unchanged(key, text, kNotExpression);
            return true;
        }
        if (r.kind == Kind::expression) {
            const int position = controller.position();
            if (controller.rewrite_text(key, r.text.c_str()) != 1) return false;
            report.scaled(position, header, type, key, text, r.text);
            return true;
        }
        return put_numbers(key, two_numbers, r.hit_read, r.guard_read, r.hit, r.guard);
    }

    // Writes back and reports plain numbers read and scaled: `hit` alone,
    // or with two_numbers the damage layout with `guard`.
    bool put_numbers(const char *key, bool two_numbers, int hit_read, int guard_read, int hit, int guard) const {
        const int position = controller.position();
        if (!two_numbers) {
            if (controller.rewrite_number(key, hit) != 1) return false;
            report.scaled_number(position, header, type, key, hit_read, hit);
            return true;
        }
        const int rewritten = guard != 0 ? controller.rewrite_pair(key, hit, guard) : controller.rewrite_number(key, hit);
        if (rewritten != 1) return false;
        report.scaled_pair(position, header, type, key, hit_read, guard_read, hit, guard);
        return true;
    }

    // The value text of `key`, or nullptr when there is none or it is not
    // looked at further: without expressions a text that does not begin with
    // a number (what the old reading found none in) is passed over in
    // silence, and then a value that spans lines is left unchanged.
    const char *looked_at(const char *key) const {
        const char *text = controller.find(key);
        if (!text) return nullptr;
        if (!run.options.expressions && !begins_with_decimal(text)) {
            if (!ascii::trim(text).empty()) report.passed_over();
            return nullptr;
        }
        if (controller.spans_lines()) {
            left_unchanged(key, text, kSpansLines);
            return nullptr;
        }
        return text;
    }

    // A damage pair, "HIT, GUARD": the guard part is scaled with scale_guard.
    bool pair(const char *key) const {
        const char *text = looked_at(key);
        if (!text) return true;
        const bool guard_too = run.options.scale_guard != 0;
        int hit = 0, guard = 0;
        // A plain value reads the same split into parts or not: the split is
        // only for the values that are not.
        if (!read_damage(text, hit, guard)) {
            if (run.options.expressions)
                return apply(key, text, true, expression::scale_damage_text(text, run.factor, guard_too));
            left_unchanged(key, text, kNotPlain);
            return true;
        }
        return put_numbers(key, true, hit, guard, run.scaler.scale(hit),
                           guard_too ? run.scaler.scale_guard(guard) : guard);
    }

    // The damage of a hit: damage and fall.damage, with all_controllers
    // redlife too.
    bool hit() const {
        return pair("damage") && single("fall.damage") && (!run.options.all_controllers || pair("redlife"));
    }

    // `life`: the value of a LifeAdd or TargetLifeAdd (or their red-life
    // kin) under all_controllers, where the character's own life and heals
    // are left alone.
    bool single(const char *key, bool life = false) const {
        const char *text = looked_at(key);
        if (!text) return true;
        int value = 0;
        const bool plain = read_plain_int(text, &value);
        if (life) {
            std::string made;
            const char *why = life_kept(text, plain, value, made);
            if (why) {
                left_unchanged(key, text, why);
                return true;
            }
        }
        if (run.options.expressions && !plain) return apply(key, text, false, expression::scale_single_text(text, run.factor));
        if (!plain) {
            left_unchanged(key, text, kNotPlain);
            return true;
        }
        return put_numbers(key, false, value, 0, run.scaler.scale(value), 0);
    }
};

}  // namespace

bool scale_controller(Controller &controller, const char *type, const Place &place, const ScaleRun &run,
                      Report &report) {
    const bool all = run.options.all_controllers != 0;
    if (ascii::is_nocase(type, "hitdef") ||
        (all && (ascii::is_nocase(type, "projectile") || ascii::is_nocase(type, "modifyhitdef")))) {
        const Values values{controller, place.header, type, run, report, place.state, false};
        return values.hit();
    }
    const bool life_add = ascii::is_nocase(type, "lifeadd") || (all && ascii::is_nocase(type, "redlifeadd"));
    if (life_add || (all && (ascii::is_nocase(type, "targetlifeadd") || ascii::is_nocase(type, "targetredlifeadd")))) {
        const Values values{controller, place.header, type, run, report, place.state, life_add};
        return values.single("value", all);
    }
    return true;
}

bool scale_section(TpFile *file, const char *header, StateOf state, const ScaleRun &run, Report &report) {
    const char *type = tp_find_value(file, "type");
    if (!type) return true;
    CnsController controller(file);
    return scale_controller(controller, type, Place{header, state}, run, report);
}

void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options) {
    Report report(options.show_info);
    scale_section(file, header, StateOf{}, ScaleRun(scale_factor, options), report);
}

void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor) {
    ScaleOptions options;
    options.show_info = show_info;
    options.scale_guard = scale_guard;
    scale_state_options(file, header, scale_factor, options);
}

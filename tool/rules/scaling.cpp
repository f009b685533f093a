#include "scaling.h"

#include "ascii.h"
#include "controllers.h"
#include "expression.h"
#include "kept_values.h"
#include "zss_file.h"


#include <cstring>
#include <string>

namespace {

const char kNotPlain[] = "not a plain number";
const char kNotExpression[] = "not an expression hitscale can scale";
const char kHeal[] = "a heal";
const char kLifeBar[] = "a whole life bar";
const char kFollowsDamage[] = "follows the damage it reads";
const char kSpansLines[] = "spans lines";
const char kOwnLifeInFunction[] = "own life in a function";

// True when a value of the character's own life (a LifeAdd; a RedLifeAdd
// alike) in `state` is left alone: the state has a negative number, is the
// extra state or a function, or only the character runs it by `graph`
// (nullptr: no state is known to be), and `controller` has no redirectid
// key line, which aims it at another player.
bool is_own_life(Controller &controller, StateOf state, const StateGraph *graph) {
    const bool own = state.extra || state.function ||
                     (state.known && (state.number < 0 ||
                                      (graph && graph->runner_of(state.number) == Runner::character)));
    return own && !controller.has_key("redirectid");
}

// One controller's values as the walk meets them. Each rule returns false
// when a rewrite failed.
struct Values {
    Controller &controller;
    const char *header;
    const char *type;
    const ScaleRun &run;
    Report &report;
    const ControllerAt &where;
    bool own_life;  // a LifeAdd: its value is the character's own life
    const kept::Facts &facts;

    // The value `text` of `key`, which find() found last.
    ValueAt at(const char *key, const char *text) const {
        return ValueAt{controller.position(), controller.line(), header, type, key, text, where};
    }

    // Why the life value `text` of a LifeAdd (own_life) or TargetLifeAdd is
    // left alone: the first reason that holds, or nullptr when it is damage.
    // `plain` says whether the text is one plain number, `value`. A reason
    // made for the state is written to `made`, which the result points into.
    const char *life_kept(const char *text, bool plain, int value, std::string &made) const {
        if (own_life && is_own_life(controller, where.state, run.graph)) {
            if (where.state.function) return kOwnLifeInFunction;
            made = "own life in state " + (where.state.extra ? std::string("+1") : std::to_string(where.state.number));
            return made.c_str();
        }
        if (plain) return value > 0 ? kHeal : nullptr;
        if (!run.options.expressions) return nullptr;
        if (expression::cannot_be_negative(text)) return kHeal;
        if (expression::is_whole_life_bar(text)) return kLifeBar;
        switch (expression::conditional_life(text)) {
        case expression::LifeValue::heal:
            return kHeal;
        case expression::LifeValue::life_bar:
            return kLifeBar;
        case expression::LifeValue::damage:
            break;
        }
        return follows_damage(text);
    }

    // Why a value `text` of a hit (a damage pair when `pair`) is left alone
    // by the rules before those of kept_values.h: a heal by the hit, then
    // "follows the damage it reads"; then those of kept_values.h.
    const char *hit_kept(const char *text, bool pair, std::string &made) const {
        if (run.options.all_controllers && facts.heals) return kHeal;
        if (const char *why = follows_damage(text)) return why;
        return later_kept(text, pair, false, made);
    }

    // With all_controllers, the reasons of kept_values.h (later_reason).
    const char *later_kept(const char *text, bool pair, bool life_value, std::string &made) const {
        if (!run.options.all_controllers) return nullptr;
        return kept::later_reason(facts, text, pair, life_value, run.options.expressions != 0, made);
    }

    // With all_controllers and expressions, why a value `text` of any key
    // is left alone for reading the damage of a hit; nullptr when it does not.
    const char *follows_damage(const char *text) const {
        const bool both = run.options.all_controllers && run.options.expressions;
        return both && expression::reads_hit_damage(text) ? kFollowsDamage : nullptr;
    }

    // Writes back and reports what scaling the value text `text` of `key`
    // gave; `two_numbers` picks the damage layout for plain numbers.
    bool apply(const char *key, const char *text, bool two_numbers, const expression::Scaled &r) const {
        using Kind = expression::Scaled::Kind;
        const ValueAt value = at(key, text);
        if (r.kind == Kind::unscalable) {
            report.left_unchanged(value, kNotExpression);
            return true;
        }
        if (r.kind == Kind::expression) {
            if (controller.rewrite_text(key, r.text.c_str()) != 1) return false;
            report.scaled(value, r.text);
            return true;
        }
        return put_numbers(value, two_numbers, r.hit_read, r.guard_read, r.hit, r.guard);
    }

    // Writes back and reports the plain numbers read in `value` and scaled:
    // `hit` alone, or with two_numbers the damage layout with `guard`, which
    // is left off when 0.
    bool put_numbers(const ValueAt &value, bool two_numbers, int hit_read, int guard_read, int hit, int guard) const {
        if (!two_numbers) {
            if (controller.rewrite_number(value.key, hit) != 1) return false;
            report.scaled_number(value, hit_read, hit);
            return true;
        }
        const bool guard_written = guard != 0;
        const int rewritten =
            guard_written ? controller.rewrite_pair(value.key, hit, guard) : controller.rewrite_number(value.key, hit);
        if (rewritten != 1) return false;
        // A damage text of plain numbers holds a comma only between them.
        const bool guard_read_part = std::strchr(value.text, ',') != nullptr;
        report.scaled_pair(value, {hit_read, guard_read, guard_read_part}, {hit, guard, guard_written});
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
            if (!ascii::trim(text).empty()) report.passed_over(at(key, text), kNotPlain);
            return nullptr;
        }
        if (controller.spans_lines()) {
            report.left_unchanged(at(key, text), kSpansLines);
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
        std::string made;
        if (const char *why = hit_kept(text, true, made)) {
            report.left_unchanged(at(key, text), why);
            return true;
        }
        // A plain value reads the same split into parts or not: the split is
        // only for the values that are not.
        if (!read_damage(text, hit, guard)) {
            if (run.options.expressions)
                return apply(key, text, true, expression::scale_damage_text(text, run.factor, guard_too));
            report.left_unchanged(at(key, text), kNotPlain);
            return true;
        }
        return put_numbers(at(key, text), true, hit, guard, run.scaler.scale(hit),
                           guard_too ? run.scaler.scale_guard(guard) : guard);
    }

    // `life`: the value of a LifeAdd or TargetLifeAdd (or their red-life
    // kin) under all_controllers, where the character's own life and heals
    // are left alone.
    bool single(const char *key, bool life = false) const {
        const char *text = looked_at(key);
        if (!text) return true;
        int value = 0;
        const bool plain = read_plain_int(text, &value);
        std::string made;
        const char *why = life ? life_kept(text, plain, value, made) : hit_kept(text, false, made);
        if (!why && life) why = later_kept(text, false, true, made);
        if (why) {
            report.left_unchanged(at(key, text), why, plain ? std::optional<int>(value) : std::nullopt);
            return true;
        }
        if (run.options.expressions && !plain) return apply(key, text, false, expression::scale_single_text(text, run.factor));
        if (!plain) {
            report.left_unchanged(at(key, text), kNotPlain);
            return true;
        }
        return put_numbers(at(key, text), false, value, 0, run.scaler.scale(value), 0);
    }
};

// Who runs `state`: the run's graph tells; without one, the character runs
// a negative state, the extra state and a function, and no other is known.
Runner runner_of(const ScaleRun &run, StateOf state) {
    if (run.graph) return run.graph->runner_of(state);
    return state.extra || state.function || (state.known && state.number < 0) ? Runner::character : Runner::unknown;
}

// Where the controller of type `type` stands, for the report's sinks; the
// runner, the attr and the animtype (`with_attr`, kept in `attr` and
// `animtype`) and the class of move only when the report keeps rows.
ControllerAt controller_at(Controller &controller, const char *type, const Place &place, const ScaleRun &run,
                           const Report &report, bool with_attr, std::string &attr, std::string &animtype) {
    ControllerAt where;
    where.state = place.state;
    if (!report.keeps_rows()) return where;
    where.runner = runner_of(run, place.state);
    if (with_attr) {
        if (const char *text = controller.find("attr")) attr = text;
        where.attr = attr.c_str();
        if (const char *text = controller.find("animtype")) animtype = text;
        where.animtype = animtype.c_str();
    }
    where.move_class = class_of_value(type, attr, animtype, place.state, where.runner, run.classes);
    return where;
}

}  // namespace

namespace {

// The factor of `controller`, of type `type`, by `factors`: a HitDef's or
// Projectile's by the class of its attack, a LifeAdd's, TargetLifeAdd's or
// TargetRedLifeAdd's by that of its state; any other controller's, and the
// class other's, the character's.
float factor_of(const ClassFactors &factors, Controller &controller, const char *type, const Place &place,
                const ScaleRun &run) {
    MoveClass c = MoveClass::other;
    if (ascii::is_nocase(type, "hitdef") || ascii::is_nocase(type, "projectile")) {
        const char *attr = controller.find("attr");
        const std::string attr_text = attr ? attr : "";
        const char *animtype = controller.find("animtype");
        c = class_of_attack(attr_text, animtype ? animtype : "");
    } else if (ascii::is_nocase(type, "lifeadd") || ascii::is_nocase(type, "targetlifeadd") ||
               ascii::is_nocase(type, "targetredlifeadd")) {
        const Runner runner = runner_of(run, place.state);
        c = run.classes ? run.classes->of_life(place.state, runner)
                        : runner == Runner::opponent ? MoveClass::thrown : MoveClass::other;
    }
    return c == MoveClass::other ? factors.plain : factors.of[static_cast<int>(c)];
}

}  // namespace

bool scale_controller(Controller &controller, const char *type, const Place &place, const ScaleRun &run,
                      Report &report, bool own_side_block) {
    const KeyRange keys = keys_of(type);
    if (keys.empty()) return true;
    if (run.class_factors) {
        const float factor = factor_of(*run.class_factors, controller, type, place, run);
        if (factor == 1.0f) {
            std::string attr, animtype;
            const ControllerAt where =
                controller_at(controller, type, place, run, report, keys.first->with_attr(), attr, animtype);
            for (const ScaledKey &row : keys) {
                if (row.needs_all && !run.options.all_controllers) continue;
                const char *text = controller.find(row.key);
                if (!text) continue;
                int value = 0;
                const bool plain = read_plain_int(text, &value);
                const ValueAt at{controller.position(), controller.line(), place.header, type, row.key, text, where};
                report.left_unchanged(at, "factor 1", plain ? std::optional<int>(value) : std::nullopt);
            }
            return true;
        }
        ScaleRun at_factor(factor, run.options, run.graph);
        at_factor.classes = run.classes;
        return scale_controller(controller, type, place, at_factor, report, own_side_block);
    }
    const bool all = run.options.all_controllers != 0;
    std::string attr, animtype;
    const kept::Facts facts =
        all ? kept::facts_of(controller, type, place.state, own_side_block, run.graph) : kept::Facts{};
    const ControllerAt where =
        controller_at(controller, type, place, run, report, keys.first->with_attr(), attr, animtype);
    const Values values{controller, place.header, type,  run,
                        report,     where,        keys.first->life == LifeKind::own, facts};
    for (const ScaledKey &row : keys) {
        if (row.needs_all && !all) continue;
        const bool done = row.shape == ValueShape::pair ? values.pair(row.key)
                                                        : values.single(row.key, all && row.life != LifeKind::none);
        if (!done) return false;
    }
    return true;
}

bool scale_section(TpFile *file, const char *header, StateOf state, const ScaleRun &run, Report &report,
                   bool own_side_block) {
    const char *type = tp_find_value(file, "type");
    if (!type) return true;
    CnsController controller(file);
    return scale_controller(controller, type, Place{header, state}, run, report, own_side_block);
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

// The blocks that hit their own side, looked at before any value is
// scaled; none without all_controllers.
std::vector<char> own_side_blocks(const ScaleRun &run, const std::function<bool(const ControllerVisit &)> &each) {
    return run.options.all_controllers ? kept::own_side_blocks(each) : std::vector<char>();
}

bool scale_file(StateFile &file, const ScaleRun &run, const std::function<bool(const StateOf &)> &picked,
                Report &report) {
    const std::vector<char> own_side =
        own_side_blocks(run, [&](const ControllerVisit &visit) { return file.each_controller(visit); });
    const bool scaled = file.each_controller([&](Controller &controller, const char *type, const Place &place) {
        return !picked(place.state) || scale_controller(controller, type, place, run, report,
                                                        kept::in_own_side_block(own_side, place.block));
    });
    return scaled && file.finish_rewrites();
}

bool scale_zss(std::string_view file, const zss::Model &model, const ScaleRun &run,
               const std::function<bool(const StateOf &)> &picked, Report &report, std::string &scaled) {
    std::vector<ZssEdit> edits;
    const std::vector<char> own_side = own_side_blocks(
        run, [&](const ControllerVisit &visit) { return each_zss_controller(file, model, edits, visit); });
    const bool all = each_zss_controller(file, model, edits, [&](Controller &controller, const char *type, const Place &place) {
        return !picked(place.state) || scale_controller(controller, type, place, run, report,
                                                        kept::in_own_side_block(own_side, place.block));
    });
    if (!all) return false;
    scaled = spliced(file, std::move(edits));
    return true;
}

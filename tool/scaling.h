// The scaling rules: which values of a state section are scaled, how they are
// rounded and how each change is reported.
#ifndef HITSCALE_SCALING_H
#define HITSCALE_SCALING_H

#include "controller.h"
#include "numbers.h"
#include "report.h"
#include "runners.h"
#include "states.h"
#include "textparser.h"

struct ScaleOptions {
    int show_info = 1;        // print a report line for each value met
    int scale_guard = 0;      // scale the guard damage too
    int all_controllers = 0;  // also Projectile, ModifyHitDef, TargetLifeAdd, red life (see scale_controller)
    int expressions = 0;      // scale values that are not plain numbers by wrapping them
};

// What every controller of a run is scaled with.
struct ScaleRun {
    ScaleRun(float factor_, const ScaleOptions &options_, const StateGraph *graph_ = nullptr)
        : factor(factor_), scaler(factor_), options(options_), graph(graph_) {}
    float factor;
    Factor scaler;  // the factor's, taken apart once
    ScaleOptions options;
    const StateGraph *graph;  // who runs each state; nullptr: unknown for every state
};

// Where a controller stands: `header` is printed in its report lines,
// `state` is the state it belongs to (unknown counts as positive),
// `own_side_block` whether its [Statedef] block hits its own side alone
// (kept_values.h own_side_sections).
struct Place {
    const char *header;
    StateOf state;
    bool own_side_block = false;
};

// Scales the values of `controller`, whose type is `type` as written:
// HitDef damage (guard damage too when scale_guard) and fall.damage,
// LifeAdd value; with all_controllers also HitDef redlife (a pair, as
// damage), the same three keys of Projectile, ModifyHitDef, ReversalDef,
// ModifyReversalDef and ModifyProjectile, the value of TargetLifeAdd and
// TargetRedLifeAdd, and RedLifeAdd's as LifeAdd's.
// Reports each value to `report` once it is rewritten.
// Without expressions, values that are not plain numbers are left as they
// are; with it they are wrapped (expression.h). Every integer is read in
// decimal.
// Of the reasons a value is not rewritten, the first that holds counts: a
// value passed over in silence (without expressions, one that does not
// begin with a number); "spans lines" (Controller::spans_lines); with
// all_controllers, for a LifeAdd or TargetLifeAdd value (or a red-life
// one) that does not deal damage: "own life in state N" (a LifeAdd or
// RedLifeAdd without a redirectid key line in a state with a known negative
// number, in the extra state, N "+1", or in a state that by run.graph only
// the character runs), "own life in a function" (the same in a function),
// "a heal" (a plain number above 0; with expressions also a text that
// cannot be negative), "a whole life bar" (with expressions: life or
// lifemax alone), then with expressions an ifelse or cond of such values
// (expression.h conditional_life: "a whole life bar" or "a heal"); with
// all_controllers, every key of a HitDef, Projectile or ReversalDef whose
// hit damage is below 0 is "a heal" (kept_values.h heals_by_hit), in the
// place of the heals above; with all_controllers and expressions, a value
// of any key that reads the damage of a hit (expression.h
// reads_hit_damage) is left "follows the damage it reads", after the
// reasons above; then with all_controllers "a KO value", "hits its own
// side", "sets life to a level" and "dealt by the opponent in state N"
// (kept_values.h later_reason); then "not a plain number" or "not an
// expression hitscale can scale". options.show_info is not read: `report`
// decides what shows. When the report keeps rows, each value is given with
// the controller's state, who runs it (run.graph) and, for HitDef,
// Projectile and the three Modify controllers, its attr (a ReversalDef's
// attr names what it reverses: none is given).
// Returns true; false when a rewrite failed: that value is neither
// reported nor counted, the values before it are, and none after it is
// looked at.
bool scale_controller(Controller &controller, const char *type, const Place &place, const ScaleRun &run,
                      Report &report);

// scale_controller on the [State] section the walk of `file` stands on,
// whose header line is `header`, in a block that hits its own side when
// `own_side_block` (Place); a section without a type has nothing to scale.
// Returns as scale_controller does.
bool scale_section(TpFile *file, const char *header, StateOf state, const ScaleRun &run, Report &report,
                   bool own_side_block = false);

// scale_section with a report of its own that prints when show_info.
void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options);

// scale_state_options with all_controllers and expressions off.
void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor);

#endif

// The scaling rules: which values of a state section are scaled, how they are
// rounded and how each change is reported.
#ifndef HITSCALE_SCALING_H
#define HITSCALE_SCALING_H

#include "controller.h"
#include "move_class.h"
#include "numbers.h"
#include "report.h"
#include "runners.h"
#include "scale_options.h"
#include "state_file.h"
#include "states.h"
#include "textparser.h"
#include "zss.h"

#include <functional>
#include <string>
#include <string_view>

// A factor per move class (move_class.h), for a run whose factor depends on
// the class of each controller (a balance file): a HitDef's or Projectile's
// values take the factor of their attack's class, a LifeAdd's, a
// TargetLifeAdd's and a TargetRedLifeAdd's that of their state
// (ScaleRun::classes; none known: other), every other controller `plain`
// (ModifyHitDef, ReversalDef, RedLifeAdd...), as does the class other. A
// controller whose factor is 1 keeps every value's text: each is left
// unchanged, "factor 1".
struct ClassFactors {
    float of[kMoveClasses] = {1, 1, 1, 1, 1, 1, 1, 1};  // by MoveClass
    float plain = 1;
};

// What every controller of a run is scaled with.
struct ScaleRun {
    ScaleRun(float factor_, const ScaleOptions &options_, const StateGraph *graph_ = nullptr)
        : factor(factor_), scaler(factor_), options(options_), graph(graph_) {}
    float factor;
    Factor scaler;  // the factor's, taken apart once
    ScaleOptions options;
    const StateGraph *graph;  // who runs each state; nullptr: unknown for every state
    // The class of the move that leads to each state, for the report's
    // records and the factors of classes; nullptr: none known.
    const StateClasses *classes = nullptr;
    // The factor of each class, in place of `factor`; nullptr: `factor` for all.
    const ClassFactors *class_factors = nullptr;
};

// Scales the values of `controller`, whose type is `type` as written, in a
// [Statedef] block that hits its own side when `own_side_block`
// (kept_values.h own_side_blocks): the keys of its rows in the table of
// controllers (controllers.h), those that need -a only with
// all_controllers; the guard part of a pair only with scale_guard.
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
// the controller's state, who runs it (run.graph) and, for the hit
// controllers but ReversalDef (whose attr names what it reverses), its attr.
// Returns true; false when a rewrite failed: that value is neither
// reported nor counted, the values before it are, and none after it is
// looked at.
bool scale_controller(Controller &controller, const char *type, const Place &place, const ScaleRun &run,
                      Report &report, bool own_side_block = false);

// scale_controller on the [State] section the walk of `file` stands on,
// whose header line is `header`, in a block that hits its own side when
// `own_side_block`; a section without a type has nothing to scale. Returns
// as scale_controller does.
bool scale_section(TpFile *file, const char *header, StateOf state, const ScaleRun &run, Report &report,
                   bool own_side_block = false);

// scale_section with a report of its own that prints when show_info.
void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options);

// scale_state_options with all_controllers and expressions off.
void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor);

// Scales every controller of the loaded `file` whose place's state `picked`
// accepts, through scale_controller, with all_controllers after the look
// over its blocks (kept_values.h own_side_blocks), then makes its bytes to save
// (StateFile::finish_rewrites). Returns false when a rewrite failed or
// memory ran out. May throw std::bad_alloc.
bool scale_file(StateFile &file, const ScaleRun &run, const std::function<bool(const StateOf &)> &picked,
                Report &report);

// Scales every controller of `model`, well formed and read from `file`,
// whose place's state `picked` accepts, through scale_controller, and sets
// `scaled` to the file's bytes with the rewrites spliced in. Returns true;
// false when a rewrite failed (see scale_controller), and `scaled` is then
// untouched. Throws std::bad_alloc when memory runs out.
bool scale_zss(std::string_view file, const zss::Model &model, const ScaleRun &run,
               const std::function<bool(const StateOf &)> &picked, Report &report, std::string &scaled);

#endif

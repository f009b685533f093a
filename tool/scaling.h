// The scaling rules: which values of a state section are scaled, how they are
// rounded and how each change is reported.
#ifndef HITSCALE_SCALING_H
#define HITSCALE_SCALING_H

#include "numbers.h"
#include "report.h"
#include "states.h"
#include "textparser.h"

struct ScaleOptions {
    int show_info = 1;        // print a report line for each value met
    int scale_guard = 0;      // scale the guard damage too
    int all_controllers = 0;  // also Projectile (as HitDef) and TargetLifeAdd (as LifeAdd)
    int expressions = 0;      // scale values that are not plain numbers by wrapping them
};

// Scales the section the walk of `file` stands on: HitDef damage (guard
// damage too when scale_guard) and fall.damage, LifeAdd value, and with
// all_controllers the same keys of Projectile and TargetLifeAdd. Reports
// each value to `report` and rewrites the raw view. Without expressions,
// values that are not plain numbers are left as they are; with it they are
// wrapped (expression.h). Every integer is read in decimal.
// With all_controllers, a LifeAdd or TargetLifeAdd value that does not
// deal damage is reported "left unchanged" with the first reason that
// holds: "own life in state N" (a LifeAdd in a state with a known negative
// number, without a redirectid key line), "a heal" (a plain number above 0;
// with expressions also a text that cannot be negative), "a whole life bar"
// (with expressions: life or lifemax alone, expression.h). A value passed
// over in silence stays so. `header` is the section's header line, printed
// in the reports; `state` the state it belongs to (unknown counts as
// positive). options.show_info is not read: `report` decides what shows.
void scale_section(TpFile *file, const char *header, StateOf state, float scale_factor, const ScaleOptions &options,
                   Report &report);

// scale_section with a report of its own that prints when show_info.
void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options);

// scale_state_options with all_controllers and expressions off.
void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor);

#endif

// The scaling rules: which values of a state section are scaled, how they are
// rounded and how each change is reported.
#ifndef HITSCALE_SCALING_H
#define HITSCALE_SCALING_H

#include "textparser.h"

// -1 for a value below 0, 1 otherwise (0 counts as positive).
int sign_of(int value);

// value * factor + sign_of(value) * 0.5, computed exactly and truncated
// toward zero; results beyond the int range saturate, a NaN factor gives 0.
int scale_value(int value, float factor);

// True when `text` is a damage value the tool may rewrite: one integer, or
// two with the comma right behind the first, as "%i,%i" reads them (sign,
// then 0x hex, 0 octal or decimal digits), each in the int range, with only
// white space in front of each and behind the last.
bool is_plain_damage(const char *text);

// True when `text` is white space, an optional sign, decimal digits in the
// int range, white space.
bool is_plain_decimal(const char *text);

// Reads `text` as one plain integer: white space, then the "%i" form of
// is_plain_damage when any_base, else the decimal form of is_plain_decimal,
// then white space. Returns true and stores the number in *value when it is
// one, false (and *value untouched) otherwise.
bool read_plain_int(const char *text, bool any_base, int *value);

// A guard damage scaled: scale_value, but a positive guard never below 1.
int scale_guard_value(int guard, float factor);

struct ScaleOptions {
    int show_info = 1;        // print a report line for each value met
    int scale_guard = 0;      // scale the guard damage too
    int all_controllers = 0;  // also Projectile (as HitDef) and TargetLifeAdd (as LifeAdd)
    int expressions = 0;      // scale values that are not plain numbers by wrapping them
};

// Scales the section the walk of `file` stands on: HitDef damage (guard
// damage too when scale_guard) and fall.damage, LifeAdd value, and with
// all_controllers the same keys of Projectile and TargetLifeAdd. Prints a
// report line for each value when show_info, and rewrites the raw view.
// Without expressions, values that are not plain numbers are left as they
// are; with it they are wrapped (expression.h). `header` is the section's
// header line, printed in the reports.
void scale_state_options(TpFile *file, const char *header, float scale_factor, const ScaleOptions &options);

// scale_state_options with all_controllers and expressions off.
void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor);

#endif

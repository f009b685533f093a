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

// Scales the section the walk of `file` stands on: HitDef damage (guard
// damage too when scale_guard) and fall.damage, LifeAdd value. Prints a
// report line for each change when show_info, and rewrites the raw view.
// Values that are not plain numbers are left as they are.
void scale_state(TpFile *file, const char *header, int show_info, int scale_guard, float scale_factor);

#endif

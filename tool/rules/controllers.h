// The one table of what the tool scales: a row per controller type and key.
// The scaling reads it (scaling.h), the tests check the README's and the
// manual page's tables against it; a new controller to scale is a new row.
#ifndef HITSCALE_CONTROLLERS_H
#define HITSCALE_CONTROLLERS_H

#include <string_view>
#include <vector>

// The form of a value the rules read.
enum class ValueShape {
    pair,    // "HIT, GUARD", as damage: the guard part is scaled with -g
    single,  // one value
};

// Whose life a value changes, for the rules of -a that leave life values
// alone (the character's own life, heals, a whole life bar).
enum class LifeKind {
    none,    // a hit's damage
    own,     // the life of whoever runs the controller (LifeAdd, RedLifeAdd)
    target,  // the life of a target (TargetLifeAdd, TargetRedLifeAdd)
};

struct ScaledKey {
    std::string_view type;  // the controller type, as the README names it (matched in any case)
    const char *key;       // lower case
    ValueShape shape;
    bool needs_all;        // scaled only with -a
    LifeKind life;
    // The row's table column: the controller's attr is kept with its values;
    // a ReversalDef's attr names what it reverses, not what it deals.
    bool with_attr() const;
};

// Every row, in the order the rules look at them: a controller's keys in
// the order its values are scaled.
const std::vector<ScaledKey> &scaled_keys();

// Rows that stand together in the table.
struct KeyRange {
    const ScaledKey *first = nullptr;
    const ScaledKey *last = nullptr;
    const ScaledKey *begin() const { return first; }
    const ScaledKey *end() const { return last; }
    bool empty() const { return first == last; }
};

// The rows of the controller type `type` (as written, matched in any case),
// with -a or without (ScaledKey::needs_all tells); empty for a type the tool
// does not scale.
KeyRange keys_of(std::string_view type);

#endif

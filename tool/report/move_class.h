// The class of move a value belongs to, as a balance page sorts hits:
// read from the first attack code of a controller's attr and, for normals,
// its animtype; a life value takes the class of the move that leads to it.
#ifndef HITSCALE_MOVE_CLASS_H
#define HITSCALE_MOVE_CLASS_H

#include "states.h"

#include <functional>
#include <string_view>
#include <unordered_map>

enum class MoveClass { light, medium, hard, special, hyper, thrown, projectile, other };

inline constexpr int kMoveClasses = 8;

// "light", "medium", "hard", "special", "hyper", "throw", "projectile" or "other".
const char *move_class_name(MoveClass c);

// The class of a HitDef or Projectile whose attr is `attr` and animtype
// `animtype` (both as written; nullptr or empty for none). The first attack
// code (after attr's first comma, up to the next, white space trimmed, any
// case) decides, read in this order: H... hyper, ...T throw, ...P
// projectile, S... special, N... a normal; else other. A normal is medium
// for Medium or Med, hard for Hard, Heavy, Back, Up or DiagUp, else light.
MoveClass class_of_attack(std::string_view attr, std::string_view animtype);

// The class of each state of a character's files as a life value in it
// takes it, gathered controller by controller.
class StateClasses {
public:
    // Reads a controller of `state` whose type is `type` (as written) and
    // whose values `value(key)` gives (lower-case key; nullptr for none):
    // a HitDef, ReversalDef or Projectile names its class for the states
    // of its plain p1stateno and p2stateno (the first to name one decides),
    // a HitDef with an attr for its own state (the first decides). A
    // ReversalDef is of class other. May throw std::bad_alloc.
    void add(StateOf state, const char *type, const std::function<const char *(const char *)> &value);

    // The class of a LifeAdd or TargetLifeAdd in `state`, run by `runner`:
    // throw when only the opponent runs it; else that of the move whose
    // p1stateno or p2stateno names it; else that of the first HitDef with
    // an attr in it; else other.
    MoveClass of_life(StateOf state, Runner runner) const;

private:
    std::unordered_map<int, MoveClass> named_;     // by p1stateno, p2stateno
    std::unordered_map<int, MoveClass> in_state_;  // by the first HitDef with an attr
};

// The class of the controller of type `type` (as written) that a value
// stands in: class_of_attack for a HitDef, Projectile, ModifyHitDef or
// ModifyProjectile, other for a ReversalDef or ModifyReversalDef, `classes` (nullptr: none known) for a life
// controller, other for any other.
MoveClass class_of_value(std::string_view type, std::string_view attr, std::string_view animtype, StateOf state,
                         Runner runner, const StateClasses *classes);

#endif

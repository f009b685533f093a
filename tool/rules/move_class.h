// The class of a move: what kind of attack a controller's values belong to,
// read from its attr and animtype, and for a LifeAdd or TargetLifeAdd from
// the attack that sends the opponent into its state.
#ifndef HITSCALE_MOVE_CLASS_H
#define HITSCALE_MOVE_CLASS_H

#include "controller.h"
#include "runners.h"
#include "states.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

// (hyper_ and throw_: `hyper` is a macro of the Windows headers, `throw` a keyword.)
enum class MoveClass { hyper_, throw_, projectile, special, light, medium, hard, other };
inline constexpr size_t kMoveClassCount = 8;

// The class's name: "hyper", "throw", "projectile", "special", "light",
// "medium", "hard", "other".
const char *class_name(MoveClass move_class);

// The class of an attack whose attr is `attr` (nullptr: none) and animtype
// `animtype` (nullptr: none). The first attack code (the attr's part after
// its first comma, up to the next, white space trimmed, any case) reads,
// in this order: hyper (begins with H), throw (ends with T), projectile
// (ends with P), special (begins with S), a normal (begins with N), else
// other. A normal is hard by an animtype of Hard, Heavy, Back, Up or DiagUp,
// medium by Medium or Med, else light (Light, none, or another).
MoveClass class_of_attack(const char *attr, const char *animtype);

// The kinds of controller the classes tell apart.
enum class ClassSource {
    attack,  // HitDef, Projectile: class_of_attack of its attr and animtype
    life,    // LifeAdd, TargetLifeAdd, TargetRedLifeAdd: StateClasses::of_life
    none,    // ReversalDef is other; ModifyHitDef, RedLifeAdd, ...: no class
};
ClassSource class_source(std::string_view type);

// What a character's attacks tell of its states, for the class of a
// LifeAdd or TargetLifeAdd in them: the class of the HitDef, ReversalDef
// or Projectile whose p1stateno or p2stateno names a state (the first met),
// and of the first HitDef with an attr in each state.
class StateClasses {
public:
    // Takes in `controller`, of type `type` (as written) in `state`.
    // May throw std::bad_alloc.
    void note(Controller &controller, const char *type, StateOf state);

    // The class of a life controller in `state`: throw in a state that only
    // the opponent runs by `graph` (nullptr: none known); else the class of
    // the attack that names the state; else that of its first HitDef with
    // an attr; else other.
    MoveClass of_life(StateOf state, const StateGraph *graph) const;

private:
    std::unordered_map<int, MoveClass> sent_to_;    // by p1stateno / p2stateno
    std::unordered_map<int, MoveClass> first_hit_;  // a state's first HitDef with an attr
};

#endif

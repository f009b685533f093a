// The values of the controllers that deal damage that -a leaves as they
// are although they read as damage: a KO value, a hit of the character's
// own side, life set to a level, a heal by a hit and a hit the opponent
// deals. scaling.cpp asks these after its own reasons; nothing here prints.
#ifndef HITSCALE_KEPT_VALUES_H
#define HITSCALE_KEPT_VALUES_H

#include "controller.h"
#include "runners.h"
#include "state_file.h"
#include "states.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kept {

inline constexpr char kKoValue[] = "a KO value";
inline constexpr char kOwnSide[] = "hits its own side";
inline constexpr char kLifeLevel[] = "sets life to a level";

// What a controller type (as written, any case) deals.
enum class Kind {
    none,         // nothing these rules look at
    hit,          // HitDef, Projectile, ReversalDef: a hit with its own affectteam
    modify,       // ModifyHitDef, ModifyReversalDef, ModifyProjectile
    life,         // LifeAdd, RedLifeAdd
    target_life,  // TargetLifeAdd, TargetRedLifeAdd
};
Kind kind_of(const char *type);

// True when `type` (any case) is RedLifeAdd or TargetRedLifeAdd.
bool is_red(const char *type);

// True when `part`, white space around it aside, is an integer literal (an
// optional sign right in front of decimal digits, any number of them) whose
// magnitude is 9999 or more.
bool is_ko_literal(std::string_view part);

// True when a value text holds a KO literal: for a damage pair
// (`pair`) its hit or guard part (the first two parts as
// expression::split cuts them), else the whole text.
bool is_ko_value(std::string_view text, bool pair);

// True when the affectteam value `text` (nullptr: no key) is "F", white
// space around it aside, in any case.
bool hits_own_team(const char *text);

// True when the damage value `text` (nullptr: none) has a hit part (the
// text up to its first comma, or the whole) that is a plain integer
// (numbers.h read_plain_int) below 0.
bool heals_by_hit(const char *text);

// True when the life value `text`, read as a sum at its top level, has a
// term that is the character's life: a matching pair of round brackets
// around the whole and a sign in front of it are taken away as far as they
// go, then the terms between '+' and '-' outside every bracket and quote
// are read; a term is life when it is, apart from signs and round brackets
// around it and white space, the word "life" ("redlife" with `red`), in any
// case, optionally behind a redirection and its comma
// ("root,lifemax - root,life - 1", "-((target,life)-(helper(8000),var(14)))").
// A term with '*' or '/', or "lifemax", is no such term.
bool sets_life_level(std::string_view text, bool red);

// What the rules of this file know of one controller, read before its
// values are: find() is called on `controller`, so nothing found earlier
// stays valid.
struct Facts {
    Kind kind = Kind::none;
    bool red = false;           // its life is the red one
    bool heals = false;         // a hit kind whose hit damage is below 0 (heals_by_hit)
    bool own_side = false;      // a hit kind with affectteam F, or a target life in an own-side block
    bool by_opponent = false;   // its state is run by the opponent alone (a hit, modify or target life kind)
    int state = 0;              // the state's number, with by_opponent
};

// The facts of `controller`, of type `type`, standing in `state`, whose
// [Statedef] block is one of own_side_blocks (`own_side_block`); who runs
// the state by `graph` (nullptr: unknown).
Facts facts_of(Controller &controller, const char *type, StateOf state, bool own_side_block,
               const StateGraph *graph);

// Why -a leaves `text`, a value of a controller with `facts`, as it is for
// the rules after "follows the damage it reads": "a KO value", "hits its
// own side", with `expressions` "sets life to a level" (a life or target
// life value, `life_value`), "dealt by the opponent in state N" (written to
// `made`, which the result then points into); nullptr when none holds.
// `pair` says whether the key is a damage pair.
const char *later_reason(const Facts &facts, std::string_view text, bool pair, bool life_value, bool expressions,
                         std::string &made);

// The look over whole [Statedef] blocks, before any value of them is
// scaled: `each_controller` visits every controller of a file, whatever -r
// picks (StateFile::each_controller, or each_zss_controller). For each block
// index the places name (Place::block), whether it is a block whose HitDefs,
// Projectiles and ReversalDefs, at least one and all of them, have
// affectteam F (hits_own_team); a block the result does not reach has none.
// Visits find() only, and so rewrites nothing. May throw std::bad_alloc.
std::vector<char> own_side_blocks(const std::function<bool(const ControllerVisit &)> &each_controller);

// Whether `block` (Place::block) is one of `blocks` that hits its own side.
bool in_own_side_block(const std::vector<char> &blocks, int block);

}  // namespace kept

#endif

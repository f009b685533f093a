// Who runs a state: the character, its opponent, both, or neither as far
// as the character's files tell. Read from the steps between states that
// the controllers of the files take (README: who runs a state).
#ifndef HITSCALE_RUNNERS_H
#define HITSCALE_RUNNERS_H

#include "states.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One state controller as the graph reads it, whatever the format of its
// file. `type` is as written (matched in any case); `value` gives the value
// text of a lower-case key as Controller::find does (nullptr when there is
// none). Both are used only while StateSteps::add runs.
struct StateController {
    StateOf state;
    const char *type;
    std::function<const char *(const char *key)> value;
};

// The steps between states that a character's controllers take, gathered
// file by file. A state number is read only when its value is a plain
// integer (numbers.h read_plain_int).
class StateSteps {
public:
    // Reads the steps of `controller`: ChangeState and SelfState value,
    // HitDef, ReversalDef, Projectile and their Modify controllers
    // (ModifyHitDef, ModifyReversalDef, ModifyProjectile) p1stateno (a step of the side that
    // runs its state; ChangeState only for the opponent), p2stateno and
    // TargetState value (a state the opponent runs), Helper and HitOverride
    // stateno (a state the character's side runs). A controller of a state
    // with no number leads nowhere; one of the extra state leads from a
    // state the character runs. May throw std::bad_alloc.
    void add(const StateController &controller);

private:
    friend class StateGraph;
    std::unordered_map<int, std::vector<int>> own_steps_;       // ChangeState, SelfState, p1stateno
    std::unordered_map<int, std::vector<int>> opponent_steps_;  // ChangeState
    std::vector<int> own_entries_;       // Helper, HitOverride stateno; steps from the extra state
    std::vector<int> opponent_entries_;  // p2stateno, TargetState value
    bool opponent_state_unread_ = false;  // some p2stateno or TargetState value is not a plain integer
};

// The states of a character's files and who runs each.
class StateGraph {
public:
    // The graph of no steps.
    StateGraph() = default;

    // Who runs each state by `steps`: the character runs every state with
    // a negative number, 0 to 199 and 5000 to 5999 (unless some p2stateno
    // or TargetState value is not a plain integer), each Helper and
    // HitOverride state and every state these lead to by the character's
    // steps; the opponent every p2stateno and TargetState state and every
    // state these lead to by ChangeState. May throw std::bad_alloc.
    explicit StateGraph(const StateSteps &steps);

    // Who runs state `number`.
    Runner runner_of(int number) const;

    // Who runs the place `state`: the extra state and a function are the
    // character's, a state without a number is unknown, any other as
    // runner_of(number).
    Runner runner_of(StateOf state) const;

private:
    // True when the character runs state `number` whatever the steps: a
    // negative number, or an engine state while those are its own.
    bool runs_to_begin_with(int number) const;

    bool engine_states_own_ = true;  // 0 to 199 and 5000 to 5999 are the character's to begin with
    std::unordered_set<int> own_;       // reached by the character beyond those it runs to begin with
    std::unordered_set<int> opponent_;  // run by the opponent
};

#endif

/*
 * Works out which side runs each state by following state changes as edges of a graph.
 * StateSteps::add sorts each controller's target into steps, which count only once their source
 * state is reached, and entries, which count at once. The StateGraph constructor then closes both
 * sets over those steps, and runner_of looks a number up in the results. All controllers must be
 * added before the graph is built, since it keeps only the closed sets.
 */
#include "runners.h"

#include "ascii.h"
#include "numbers.h"

#include <string_view>
#include <utility>

namespace {

// The states the engine sends every character into by itself.
bool is_engine_state(int number) { return (number >= 0 && number <= 199) || (number >= 5000 && number <= 5999); }

// Marks every state that `steps` lead to from those in `todo` as reached,
// unless `given` says it is run to begin with.
template <typename Given>
void close_over(const std::unordered_map<int, std::vector<int>> &steps, std::vector<int> todo,
                std::unordered_set<int> &reached, Given given) {
    // A state is pushed only when its insert into `reached` succeeds, so loops such as 200 to 210
    // to 200 end.
    while (!todo.empty()) {
        const int from = todo.back();
        todo.pop_back();
        const auto found = steps.find(from);
        if (found == steps.end()) continue;
        for (const int to : found->second)
            if (!given(to) && reached.insert(to).second) todo.push_back(to);
    }
}

}  // namespace

void StateSteps::add(const StateController &controller) {
    const auto is = [&](std::string_view type) { return ascii::is_nocase(controller.type, type); };
    // The number `key` names; false when there is none or it is not a
    // plain integer.
    const auto number = [&](const char *key, int &to, bool *unread = nullptr) {
        const char *text = controller.value(key);
        if (!text) return false;
        if (read_plain_int(text, &to)) return true;
        // Only a value that is present but not plain sets the flag; a missing key leaves it alone.
        if (unread) *unread = true;
        return false;
    };
    const StateOf &state = controller.state;
    const bool numbered = state.known;
    // A step the character's side takes from this state.
    const auto own_step = [&](int to) {
        if (state.extra)
            own_entries_.push_back(to);
        else if (numbered)
            own_steps_[state.number].push_back(to);
    };

    int to = 0;
    if (is("changestate")) {
        if (!number("value", to)) return;
        own_step(to);
        // The same step is kept for the opponent, who follows it only if found to run this state.
        if (numbered) opponent_steps_[state.number].push_back(to);
    } else if (is("selfstate")) {
        // SelfState sends a player back to its own states, so it adds no opponent step.
        if (number("value", to)) own_step(to);
    } else if (is("hitdef") || is("reversaldef") || is("projectile") || is("modifyhitdef") ||
               is("modifyreversaldef") || is("modifyprojectile")) {
        if (number("p1stateno", to)) own_step(to);
        if (number("p2stateno", to, &opponent_state_unread_)) opponent_entries_.push_back(to);
    } else if (is("targetstate")) {
        if (number("value", to, &opponent_state_unread_)) opponent_entries_.push_back(to);
    } else if (is("helper") || is("hitoverride")) {
        if (number("stateno", to)) own_entries_.push_back(to);
    }
}

StateGraph::StateGraph(const StateSteps &steps) : engine_states_own_(!steps.opponent_state_unread_) {
    const auto own_to_begin_with = [this](int number) { return runs_to_begin_with(number); };
    std::vector<int> todo;
    // States run to begin with never enter own_, so those with steps must be seeded here.
    for (const auto &from : steps.own_steps_)
        if (own_to_begin_with(from.first)) todo.push_back(from.first);
    for (const int entry : steps.own_entries_)
        if (!own_to_begin_with(entry) && own_.insert(entry).second) todo.push_back(entry);
    close_over(steps.own_steps_, std::move(todo), own_, own_to_begin_with);

    // The moved-from vector has unspecified contents until it is cleared.
    todo.clear();
    for (const int entry : steps.opponent_entries_)
        if (opponent_.insert(entry).second) todo.push_back(entry);
    close_over(steps.opponent_steps_, std::move(todo), opponent_, [](int) { return false; });
}

bool StateGraph::runs_to_begin_with(int number) const {
    return number < 0 || (engine_states_own_ && is_engine_state(number));
}

Runner StateGraph::runner_of(int number) const {
    // With p2stateno 150, state 150 gives both; if another p2stateno is unreadable, 150 gives
    // opponent unless the character's steps reach it.
    const bool own = runs_to_begin_with(number) || own_.count(number) != 0;
    const bool opponent = opponent_.count(number) != 0;
    if (own) return opponent ? Runner::both : Runner::character;
    return opponent ? Runner::opponent : Runner::unknown;
}

Runner StateGraph::runner_of(StateOf state) const {
    if (state.extra || state.function) return Runner::character;
    return state.known ? runner_of(state.number) : Runner::unknown;
}


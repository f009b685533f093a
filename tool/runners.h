// Who runs a state: the character, its opponent, both, or neither as far
// as the character's files tell.
#ifndef HITSCALE_RUNNERS_H
#define HITSCALE_RUNNERS_H

enum class Runner {
    unknown,    // no file of the character is known to send anyone into it
    character,  // only the character (its own side) runs it
    opponent,   // only the opponent runs it
    both,
};

// The states of a character's files and who runs each.
class StateGraph {
public:
    // Who runs state `number`.
    Runner runner_of(int number) const {
        (void)number;
        return Runner::unknown;
    }
};

#endif

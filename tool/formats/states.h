// The state a section belongs to: as in the game, a [State ...] section
// belongs to the last [Statedef N] header above it in its file, whatever
// number its own header holds.
#ifndef HITSCALE_STATES_H
#define HITSCALE_STATES_H

// A state number, or none known (no Statedef above, or one whose number
// cannot be read). A section without a known number is handled as one of a
// state with a positive number.
// A .zss file adds two places that are not numbered states: the extra state
// `[StateDef +1]`, which the character runs every frame (the rules treat it
// as a state with a negative number), and a `[Function]`, which belongs to
// no state. Neither is `known`.
struct StateOf {
    bool known = false;
    int number = 0;
    bool extra = false;     // the .zss [StateDef +1]
    bool function = false;  // a .zss [Function ...]
};

// Who runs a state (rules/runners.h reads it from a character's files).
enum class Runner {
    unknown,    // no file of the character is known to send anyone into it
    character,  // only the character (its own side) runs it
    opponent,   // only the opponent runs it
    both,
};

// The runner's name as the table writes it: "character", "opponent",
// "both" or "unknown".
const char *runner_name(Runner runner);

// True when the clean header line `header` is a Statedef header: it begins
// with "[Statedef", letters in any case ("[Statedefs 5]" is one). Then
// `state` is set to its number, read behind that word: one or more spaces
// or tabs, an optional '-' or '+', decimal digits within 32 bits, anything
// after them ignored ("[Statedef 200, stand]" is 200); unknown when the
// number cannot be read. False, and `state` untouched, for any other header.
bool read_statedef_header(const char *header, StateOf &state);

// True when the clean header line `header` opens a state controller: it
// begins with "[State " (letters in any case).
bool is_state_header(const char *header);

#endif

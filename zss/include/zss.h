// The open engine's state script files (.zss), read by the engine's own
// rules into their sections, the controllers in them and each controller's
// parameters; or the first fault for which the engine refuses the file.
// Nothing here opens, writes or prints anything.
#ifndef HITSCALE_ZSS_H
#define HITSCALE_ZSS_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace zss {

// Every string_view of a model points into the bytes given to read(),
// which must outlive it.

// A section: `[StateDef N; ...]` or `[Function NAME(ARGS) ...]`.
struct Section {
    enum class Kind { state, function };
    Kind kind = Kind::state;
    int line = 0;           // of its '[', counted from 1
    std::string_view name;  // a state: N's bytes as written (may be empty); a function: NAME
    // A state: N read as an optional sign and decimal digits within 32 bits,
    // anything behind them ignored. Not known when it cannot be so read, nor
    // for the extra state.
    bool known = false;
    int number = 0;
    bool extra = false;  // a state written exactly `[StateDef +1`: the one the character runs every frame
};

// One `key: value` of a controller.
struct Parameter {
    std::string_view key;    // as written
    // The value's text: what stands between the ':' and the ';' or '}' that
    // ends it, white space and comments around it left out. Empty (pointing
    // behind the ':') when nothing else stands there.
    std::string_view value;
    int key_line = 0;          // counted from 1
    bool spans_lines = false;  // the text holds a line end (a comment inside it ends one)
};

// A controller: its type word, a '{', its parameters, the '}' that closes it.
struct Controller {
    size_t section = 0;          // its index in Model::sections
    std::string_view type;       // as written
    std::string_view bytes;      // from the first byte of its type to its '}'
    int line = 0;                // of its type, counted from 1
    std::vector<Parameter> parameters;  // in the order written

    // The parameter of `key` (ASCII letters in any case); the last one when
    // the key is written more than once, as the engine keeps the last.
    // nullptr when there is none.
    const Parameter *find(std::string_view key) const;
};

// What makes the engine refuse a file: `what` is one of the texts below,
// `line` the line where the broken construct opens (counted from 1).
struct Fault {
    int line = 0;
    const char *what = nullptr;  // nullptr: no fault
};

inline constexpr char kNeverClosed[] = "a { never closed";
inline constexpr char kNothingOpen[] = "a } with nothing open";
inline constexpr char kOpenString[] = "a \" with no partner on its line";
inline constexpr char kNoBracket[] = "a ] missing";
inline constexpr char kOtherHeader[] = "a header other than StateDef or Function";
inline constexpr char kInsideValue[] = "a : or { inside a value";
inline constexpr char kKeyWithoutColon[] = "a key without :";
inline constexpr char kNotClosed[] = "a statement not closed by ;";
inline constexpr char kTextBeforeHeader[] = "text before the first header";

struct Model {
    std::vector<Section> sections;        // in the order written
    std::vector<Controller> controllers;  // in the order written, at any depth of blocks
    Fault fault;  // when set, sections and controllers are empty

    bool well_formed() const { return fault.what == nullptr; }
};

// Reads the bytes of a whole .zss file. White space is space, tab, CR, LF,
// vertical tab and form feed; lines end at LF; NUL and Ctrl-Z are ordinary
// bytes; a UTF-8 byte-order mark at the start is read past. Throws only
// std::bad_alloc.
Model read(std::string_view bytes);

}  // namespace zss

#endif

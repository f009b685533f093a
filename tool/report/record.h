// One value a run counted, as the report hands it to every sink (sink.h).
#ifndef HITSCALE_RECORD_H
#define HITSCALE_RECORD_H

#include "move_class.h"
#include "states.h"

#include <optional>
#include <string_view>

// Where a controller stands, as the sinks tell it.
struct ControllerAt {
    StateOf state;                    // the state it belongs to
    Runner runner = Runner::unknown;  // who runs that state
    const char *attr = "";            // its attr value as written; "" for none
    const char *animtype = "";        // its animtype value as written; "" for none
    MoveClass move_class = MoveClass::other;  // the class of move it counts in (move_class.h)
};

// A value the report names. Its pointers must stay valid through the call.
struct ValueAt {
    int position;        // the number its report line shows
    int line;            // its key's line, counted from 1
    const char *header;  // the section's header line
    const char *type;    // the controller's type as written
    const char *key;     // the key, lower case
    const char *text;    // the value's text as read
    const ControllerAt &controller;
};

// A damage value's numbers: `guard_part` says whether its text holds a
// guard part (else `guard` is 0 and not part of it).
struct DamageNumbers {
    int hit;
    int guard;
    bool guard_part;
};

// What became of one value. Views and pointers are valid during the call
// that hands it over only.
struct ValueRecord {
    enum class Result { scaled, left_unchanged, passed_over };
    // How a scaled value's change reads: its texts, one number, or a damage pair.
    enum class Form { text, number, pair };

    ValueRecord(const ValueAt &value_, Result result_, Form form_ = Form::text)
        : value(value_), result(result_), form(form_) {}

    const ValueAt &value;
    Result result;
    Form form;
    std::string_view text_after;  // its text as written back (scaled), or as read
    std::string_view reason;      // empty when scaled
    // The numbers read and written: for `number`, their hits; for `pair`,
    // both; for a value left unchanged, the one plain number it is, if any.
    DamageNumbers before{0, 0, false};
    DamageNumbers after{0, 0, false};
    bool numbered = false;  // `before` and `after` hold a number
};

#endif

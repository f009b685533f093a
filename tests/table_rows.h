// Rows of the table (table.h) made up for tests of what reads them.
#ifndef HITSCALE_TESTS_TABLE_ROWS_H
#define HITSCALE_TESTS_TABLE_ROWS_H

#include "table.h"

#include <optional>

inline StateOf known(int number) {
    StateOf state;
    state.known = true;
    state.number = number;
    return state;
}

// A row of a controller of state 200 with attr "S, NA", its views those of
// the texts given (which must outlive it).
inline TableRow row(const char *controller, const char *key, std::optional<int> before, std::optional<int> after,
                    const char *result = "scaled", const char *reason = "", MoveClass c = MoveClass::light,
                    int line = 1) {
    TableRow r{};
    r.line = line;
    r.state = known(200);
    r.runner = Runner::unknown;
    r.controller = controller;
    r.attr = "S, NA";
    r.key = key;
    r.hit_before = before;
    r.hit_after = after;
    r.result = result;
    r.reason = reason;
    r.move_class = c;
    return r;
}

#endif

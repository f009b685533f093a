// The state a section belongs to: which headers are Statedef headers, and
// the number read from them.
#include "states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Statedef, HeadersAndTheirNumbers) {
    struct Row {
        const char *header;
        bool statedef;
        bool known;
        int number;
    };
    // Both ends of a 32-bit int are read, and 2147483648, one past the top, leaves the number
    // unknown rather than wrapped. The lowest value is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int. The 0 in rows that are not known is a filler and is
    // not compared.
    const std::vector<Row> rows = {
        {"[Statedef 200]", true, true, 200},
        {"[statedef 200, stand]", true, true, 200},
        {"[STATEDEF\t-3]", true, true, -3},
        {"[Statedef  +5]", true, true, 5},
        {"[Statedef 0010]", true, true, 10},
        {"[Statedef 2147483647]", true, true, 2147483647},
        {"[Statedef -2147483648]", true, true, -2147483647 - 1},
        {"[Statedef 2147483648]", true, false, 0},
        {"[Statedef 1323232142244]", true, false, 0},
        {"[Statedef DevilsEye0]", true, false, 0},
        {"[Statedefs 5]", true, false, 0},
        {"[Statedef200]", true, false, 0},
        {"[Statedef - 3]", true, false, 0},
        {"[Statedef]", true, false, 0},
        {"[State 200, 1]", false, false, 0},
        {"[ Statedef 200]", false, false, 0},
        {"[Files]", false, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.header);
        // Starting as known with 77, a number no row holds, lets the checks below tell a header
        // that was left alone from one read with known set to false.
        StateOf state{true, 77};
        ASSERT_EQ(read_statedef_header(row.header, state), row.statedef);
        if (!row.statedef) {
            EXPECT_TRUE(state.known);
            EXPECT_EQ(state.number, 77);  // untouched
            continue;
        }
        EXPECT_EQ(state.known, row.known);
        if (row.known) {
            EXPECT_EQ(state.number, row.number);
        }
    }
}

// A space has to follow "State" here: the tab in the last case is refused, though
// read_statedef_header takes one after "Statedef".
TEST(Statedef, StateHeaders) {
    EXPECT_TRUE(is_state_header("[State 200, 1]"));
    EXPECT_TRUE(is_state_header("[sTaTe x]"));
    EXPECT_FALSE(is_state_header("[State]"));
    EXPECT_FALSE(is_state_header("[Statedef 200]"));
    EXPECT_FALSE(is_state_header("[State\t200]"));
}

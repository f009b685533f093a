// Inputs that once made hitscale crash or go wrong, found by the fuzz targets
// in fuzz/; each case names what went wrong. (The fuzz targets also replay
// fuzz/corpus/ in the test suite.)
#include "file_model.h"
#include "scaling.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A zero value with a factor of 2^87 or more shifted a 64-bit integer by more
// than 63 bits (undefined behaviour, caught by UBSan) on its way to 0.
TEST(Regressions, HugeFactorsSaturateAndLeaveZeroAtZero) {
    struct Row {
        int value;
        float factor;
        int scaled;
    };
    const std::vector<Row> rows = {
        {0, 1e30f, 0},
        {0, FLT_MAX, 0},
        {0, -FLT_MAX, 0},
        {0, std::ldexp(1.0f, 87), 0},
        {0, std::ldexp(1.0f, 86), 0},
        {1, 1e30f, INT_MAX},
        {-1, 1e30f, INT_MIN},
        {1, -FLT_MAX, INT_MIN},
        {INT_MIN, FLT_MAX, INT_MIN},
        {INT_MAX, std::ldexp(1.0f, 62), INT_MAX},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " * " << row.factor);
        EXPECT_EQ(scale_value(row.value, row.factor), row.scaled);
        EXPECT_EQ(model::scaled(row.value, row.factor), row.scaled);
    }
}

}  // namespace

// The scaling fuzzer's own list of what is scaled against the tool's table
// of controllers: the fuzzer checks the rules only as far as its list says
// what they are, so the two must agree row for row.
#include "controllers.h"
#include "scaled_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

char life_letter(LifeKind life) {
    switch (life) {
    case LifeKind::own:
        return 'o';
    case LifeKind::target:
        return 't';
    case LifeKind::none:
        break;
    }
    return 'n';
}

TEST(FuzzScaledKeys, TheFuzzModelListsTheTableOfControllersRowForRow) {
    const std::vector<ScaledKey> &table = scaled_keys();
    ASSERT_EQ(table.size(), std::size(model::kScaledKeys));
    for (size_t i = 0; i < table.size(); ++i) {
        const ScaledKey &row = table[i];
        const model::ScaledKey &m = model::kScaledKeys[i];
        SCOPED_TRACE(std::string(row.type) + " " + row.key);
        EXPECT_EQ(lower(row.type), m.type);
        EXPECT_STREQ(row.key, m.key);
        EXPECT_EQ(row.shape == ValueShape::pair, m.pair);
        EXPECT_EQ(row.needs_all, m.needs_all);
        EXPECT_EQ(life_letter(row.life), m.life);
    }
}

// A type's rows are found in any letter case, with the rows that need -a
// among them; a type the table does not hold has none.
TEST(FuzzScaledKeys, KeysOfATypeInAnyCase) {
    EXPECT_EQ(keys_of("hItDeF").first, &scaled_keys()[0]);
    EXPECT_EQ(keys_of("HITDEF").last - keys_of("HITDEF").first, 3);
    EXPECT_TRUE(keys_of("ChangeState").empty());
    EXPECT_TRUE(keys_of("HitDefs").empty());
    EXPECT_TRUE(keys_of("").empty());
}

}  // namespace

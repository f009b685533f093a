// The survey of a run's files before any factor: the hits of each character
// as the balance page counts them, the files left as they are, nothing
// printed.
#include "plan.h"
#include "run_options.h"
#include "survey.h"
#include "tree_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The blocks land in different classes: HitDef 200, 1 in medium, the hyper attack 200, 2 with an
// expression for damage, and the throw 800, which moves its own player to state 810, where
// TargetLifeAdd takes the 80.
const char kCns[] =
    "[Data]\r\nattack = 150\r\n"
    "[Statedef 200]\r\n"
    "[State 200, 1]\r\ntype = HitDef\r\nattr = S, NA\r\nanimtype = Medium\r\ndamage = 30, 5\r\n"
    "[State 200, 2]\r\ntype = HitDef\r\nattr = S, HA\r\ndamage = ifelse(var(1), 100, 50)\r\n"
    "[Statedef 810]\r\n"
    "[State 810, 1]\r\ntype = TargetLifeAdd\r\nvalue = -80\r\n"
    "[Statedef 800]\r\n"
    "[State 800, 1]\r\ntype = HitDef\r\nattr = S, NT\r\np1stateno = 810\r\ndamage = 0\r\n";

TEST(Survey, CountsEachCharactersHitsBeforeAnyFactor) {
    tree::TreeDir dir;
    tree::write_bytes(dir.top() / "chars/a/a.def", "[Files]\r\ncns = a.cns\r\n");
    tree::write_bytes(dir.top() / "chars/a/a.cns", kCns);
    tree::write_bytes(dir.top() / "chars/b/b.def", "[Files]\r\ncns = b.cns\r\n");
    tree::write_bytes(dir.top() / "chars/b/b.cns", "[Statedef 1]\r\n[State 1, 1]\r\ntype = HitDef\r\ndamage = 7\r\n");
    tree::write_bytes(dir.top() / "select.def", "[Characters]\r\na\r\nb\r\n");
    Options options;
    options.scale.all_controllers = 1;
    options.scale.expressions = 1;
    // The factor 2 must not show in the result: 30 is expected below as 30, not as 60.
    options.targets = {{"select.def", 2.0f}};
    const Plan plan = make_plan(options.targets, {}, true);
    ASSERT_FALSE(plan.ended);
    // The capture ends before the next ASSERT, so a failure there cannot leave stdout redirected.
    testing::internal::CaptureStdout();
    const std::optional<std::vector<Page::Part>> parts = survey(options, plan);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    const Page::Part &a = (*parts)[0];
    EXPECT_EQ(a.key, "chars/a/a.def");
    const auto &medium = a.classes[static_cast<int>(MoveClass::medium)];
    EXPECT_EQ(medium.hits, 1);
    // 30 at attack 150 takes 45 life, and 45 * 800 = 36000 = 30 * 150 * 8. The guard damage 5 is
    // not in the list.
    EXPECT_EQ(medium.before, std::vector<Page::Exact>{30 * 150 * 8});  // 800ths, attack 150
    const auto &hyper = a.classes[static_cast<int>(MoveClass::hyper)];
    EXPECT_EQ(hyper.hits, 1);
    EXPECT_TRUE(hyper.before.empty());  // an expression
    const auto &thrown = a.classes[static_cast<int>(MoveClass::thrown)];
    // One value only: the throw's own HitDef, with damage 0, adds none.
    EXPECT_EQ(thrown.before, std::vector<Page::Exact>{80 * 800});  // as written, no attack
    const Page::Part &b = (*parts)[1];
    EXPECT_EQ(b.classes[static_cast<int>(MoveClass::other)].before, std::vector<Page::Exact>{7 * 800});
    // The literal's closing NUL is not in the file.
    EXPECT_EQ(tree::fs::file_size(dir.top() / "chars/a/a.cns"), sizeof kCns - 1);
}

}  // namespace

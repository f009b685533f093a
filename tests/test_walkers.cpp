// Walkers: walks of their own over one loaded file, on one thread or
// several, against the plain walk of the file.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using test::File;
using test::load;

// The walk state, in the order section, body_start, body_offset, cursor, at_section_end.
std::vector<int> walk(const TpFile &f) { return {f.section, f.body_start, f.body_offset, f.cursor, f.at_section_end}; }

// `count` sections: headers of several kinds, bodies with and without the
// keys the tests look up, blank and comment lines, a value with a comment.
std::string many_sections(int count) {
    std::string s = "; head\r\nloose = 1\r\n";
    for (int i = 0; i < count; ++i) {
        s += i % 5 == 0 ? "[Statedef " + std::to_string(i) + "]\r\n" : "[State " + std::to_string(i) + ", x]\r\n";
        if (i % 3 == 0) s += "type = HitDef\r\n";
        if (i % 4 != 1) s += "damage = " + std::to_string(i) + (i % 2 ? " ; hit\r\n" : "\r\n");
        s += i % 7 == 0 ? "\r\n; note\r\n" : "value = 5\r\n";
    }
    return s;
}

// Rewrites every damage of sections [from, to) of the walk of `f` to a
// text that grows with the section's number, so that some rewrites need
// room of their own, twice over for every third section.
void rewrite_range(TpFile *f, int from, int to) {
    for (const char *h = tp_walk_from(f, from); h && f->section < to; h = tp_next_section(f)) {
        int value = 0;
        if (tp_get_int(f, "damage", &value) != 1) continue;
        tp_set_value(f, "damage", "%d%s", value * 3, std::string(static_cast<size_t>(f->section % 23), '7').c_str());
        if (f->section % 3 == 0) tp_set_value(f, "damage", "%s", std::string(40, 'x').c_str());
    }
}

}  // namespace

TEST(Walkers, EnterEachSectionAsThePlainWalkDoesAndFindTheSameLines) {
    File f = load(many_sections(40));
    ASSERT_TRUE(f);
    File w(tp_walker(f.get()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->text, f->text);
    EXPECT_EQ(w->lines, f->lines);
    EXPECT_EQ(w->raw, f->raw);
    EXPECT_EQ(w->section_index, f->section_index);
    int k = 0;
    for (const char *h = tp_first_section(f.get()); h; h = tp_next_section(f.get()), ++k) {
        ASSERT_EQ(tp_walk_from(w.get(), k), h);
        EXPECT_EQ(walk(*w), walk(*f));
        for (const char *key : {"type", "damage", "value", "loose"}) {
            EXPECT_EQ(tp_find_key_line(w.get(), key), tp_find_key_line(f.get(), key)) << k << key;
            EXPECT_EQ(tp_find_value(w.get(), key), tp_find_value(f.get(), key)) << k << key;
            EXPECT_EQ(walk(*w), walk(*f)) << k << key;
        }
    }
    EXPECT_EQ(k, 40);
    // Past the last section, and before the first.
    for (int past : {40, 41, -1}) {
        EXPECT_EQ(tp_walk_from(w.get(), past), nullptr);
        EXPECT_EQ(w->section, 40);
        EXPECT_EQ(tp_next_section(w.get()), nullptr);
    }
    // A walker starts where the walk it was made of stands.
    ASSERT_NE(tp_walk_from(f.get(), 7), nullptr);
    ASSERT_NE(tp_find_value(f.get(), "damage"), nullptr);
    File copy(tp_walker(f.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(walk(*copy), walk(*f));
    EXPECT_EQ(tp_walker(nullptr), nullptr);
}

TEST(Walkers, RewritesOnSeveralThreadsGiveTheBytesOfOneWalk) {
    const std::string input = many_sections(3000);
    File one = load(input);
    ASSERT_TRUE(one);
    rewrite_range(one.get(), 0, one->section_count);

    for (int threads : {1, 2, 5}) {
        File f = load(input);
        ASSERT_TRUE(f);
        std::vector<TpFile *> walkers;
        for (int t = 0; t < threads; ++t) walkers.push_back(tp_walker(f.get()));
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            ASSERT_NE(walkers[t], nullptr);
            running.emplace_back(rewrite_range, walkers[t], f->section_count * t / threads,
                                 f->section_count * (t + 1) / threads);
        }
        for (std::thread &t : running) t.join();
        EXPECT_EQ(tp_is_modified(f.get()), 0);
        for (TpFile *w : walkers) EXPECT_EQ(tp_is_modified(w), 1);
        for (TpFile *w : walkers) tp_free(w);
        // The lines the walkers made are the file's now.
        EXPECT_EQ(tp_is_modified(f.get()), 1) << threads;
        EXPECT_EQ(test::written_bytes(f.get()), test::written_bytes(one.get())) << threads;
        EXPECT_EQ(test::raw_lines(*f), test::raw_lines(*one)) << threads;
        // and grow again in the file's own walk, from the room a walker gave.
        rewrite_range(f.get(), 0, f->section_count);
        rewrite_range(one.get(), 0, one->section_count);
        EXPECT_EQ(test::written_bytes(f.get()), test::written_bytes(one.get())) << threads;
        one = load(input);
        ASSERT_TRUE(one);
        rewrite_range(one.get(), 0, one->section_count);
    }
}

TEST(Walkers, TellWhetherTheFileIsModified) {
    const std::string input = "[S]\r\ndamage = 30\r\n[T]\r\ndamage = 40\r\n";
    File f = load(input);
    ASSERT_TRUE(f);
    // A rewrite to the bytes the line holds changes nothing.
    TpFile *same = tp_walker(f.get());
    ASSERT_NE(tp_walk_from(same, 1), nullptr);
    ASSERT_EQ(tp_set_value(same, "damage", "%d", 40), 1);
    EXPECT_EQ(tp_is_modified(same), 0);
    tp_free(same);
    EXPECT_EQ(tp_is_modified(f.get()), 0);
    EXPECT_EQ(test::written_bytes(f.get()), input);

    TpFile *w = tp_walker(f.get());
    ASSERT_NE(tp_walk_from(w, 0), nullptr);
    ASSERT_EQ(tp_set_value(w, "damage", "%d", 24), 1);
    EXPECT_EQ(tp_is_modified(w), 1);
    // A walker made of a modified file, or of a walker, says so.
    File later(tp_walker(w));
    EXPECT_EQ(tp_is_modified(later.get()), 1);
    tp_free(w);
    EXPECT_EQ(tp_is_modified(f.get()), 1);
    File fresh(tp_walker(f.get()));
    EXPECT_EQ(tp_is_modified(fresh.get()), 1);
    EXPECT_EQ(test::written_bytes(f.get()), "[S]\r\ndamage = 24\r\n[T]\r\ndamage = 40\r\n");

    // Loaded without the raw view, a walker has none either.
    File clean = load(input, 0);
    ASSERT_TRUE(clean);
    File cw(tp_walker(clean.get()));
    ASSERT_TRUE(cw);
    EXPECT_EQ(tp_is_modified(cw.get()), -1);
    ASSERT_NE(tp_walk_from(cw.get(), 0), nullptr);
    EXPECT_EQ(tp_set_value(cw.get(), "damage", "%d", 1), -1);
}

// Reading a game's roster: which characters' .defs it lists, where each lies
// and how it is shown, on small game folders made for each case.
#include "roster.h"
#include "tree_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

bool operator==(const RosterEntry &a, const RosterEntry &b) { return a.where == b.where && a.shown == b.shown; }

void PrintTo(const RosterEntry &e, std::ostream *os) {
    *os << "{" << tree::where_text(e.where) << ", \"" << e.shown << "\"}";
}

namespace {

using Where = CharacterFile::Where;
using Entries = std::vector<RosterEntry>;
using tree::file_at;
using tree::folder_at;
using tree::link_at;

// The characters every case's game holds in its chars folder, named
// `chars`, and a character outside it.
std::vector<tree::Entry> game(const std::string &chars) {
    const std::string in = "game/" + chars + "/";
    return {file_at(in + "kfm/kfm.def"),      file_at(in + "Hero/Hero.def"), file_at(in + "team/ryu/ryu.def"),
            file_at(in + "team/ryu/alt.def"), file_at(in + "solo.def"),      file_at("game/other/x/x.def"),
            link_at(in + "away", "../other/x"), link_at(in + "loop", "loop")};
}

struct Case {
    const char *title;
    std::string chars;                // the chars folder's name
    std::vector<tree::Entry> extra;  // beside the game
    std::string roster_at;           // where the roster is written, relative to the tree's top
    std::string text;
    std::string cwd;    // the current folder, relative to the tree's top
    std::string given;  // the roster's path as given
    RosterRead result;
    Entries expected;
};

}  // namespace

TEST(ReadRoster, EntriesOfTheCharactersSection) {
    const std::string select =
        "; the game's characters\r\n"
        "[Characters]\r\n"
        "kfm, stages/kfm.def, music=a.mp3\r\n"
        "team/ryu/alt.def\r\n"
        "randomselect\r\n"
        "RandomSelect ; another\r\n"
        "\r\n"
        " , stages/empty.def\r\n"
        "ghost, stages/x.def\r\n"
        "../other/x\r\n"
        "away/x.def\r\n"
        "/abs/char\r\n"
        "hero\r\n"
        "\"team\\ryu\"\t, order=1\r\n"
        "kfm/KFM.DEF\r\n"
        "solo.def ; a .def straight in chars\r\n"
        "loop\r\n"
        "ghost\r\n"
        "[ExtraStages]\r\n"
        "stages/kfm.def\r\n"
        "[Options]\r\n"
        "arcade.maxmatches = 6\r\n";
    const Entries listed = {
        {Where::inside, "game/chars/kfm/kfm.def", ""},
        {Where::inside, "game/chars/team/ryu/alt.def", ""},
        {Where::missing, "game/chars/ghost/ghost.def", ""},
        {Where::outside, "game/chars/../other/x/x.def", ""},
        {Where::outside, "game/chars/away/x.def", ""},
        {Where::outside, "/abs/char/char.def", ""},
        {Where::inside, "game/chars/Hero/Hero.def", ""},
        {Where::inside, "game/chars/team/ryu/ryu.def", ""},
        {Where::inside, "game/chars/solo.def", ""},
        {Where::unknown, "game/chars/loop/loop.def", ""},
    };
    const std::vector<Case> cases = {
        {"in data/ beside chars/: the parent is the game's folder", "chars", {}, "game/data/select.def", select, "",
         "game/data/select.def", RosterRead::roster, listed},
        {"in the game's folder itself", "chars", {}, "game/select.def", select, "", "game/select.def",
         RosterRead::roster, listed},
        {"a chars folder in other letter case, its name as on disk", "Chars", {}, "game/data/select.def",
         "[characters]\nKFM\n", "", "game//data/select.def", RosterRead::roster,
         {{Where::inside, "game//Chars/kfm/kfm.def", ""}}},
        {"given from inside data/, a character listed twice", "chars", {}, "game/data/select.def",
         "[Characters]\nkfm\nkfm\n", "game/data", "./select.def", RosterRead::roster,
         {{Where::inside, "./../chars/kfm/kfm.def", ""}}},
        {"a chars that is a file is no chars folder", "chars", {file_at("game/data/chars")}, "game/data/select.def",
         "[Characters]\nkfm\n", "", "game/data/select.def", RosterRead::roster,
         {{Where::inside, "game/chars/kfm/kfm.def", ""}}},
        {"no chars folder in the roster's folder or its parent", "chars", {}, "game/chars/kfm/select.def",
         "[Characters]\nkfm\n", "", "game/chars/kfm/select.def", RosterRead::no_chars_folder, {}},
        {"a .def with [Files] is a character", "chars", {}, "game/data/select.def",
         "[Characters]\nkfm\n[files]\ncns = a\n", "", "game/data/select.def", RosterRead::not_roster, {}},
        {"a .def without [Characters] is a character", "chars", {}, "game/data/select.def", "[Info]\nname = x\n", "",
         "game/data/select.def", RosterRead::not_roster, {}},
        {"a roster that lists none", "chars", {}, "game/data/select.def", "[ Characters ]\n; none\nrandomselect\n", "",
         "game/data/select.def", RosterRead::roster, {}},
        {"a roster that cannot be read", "chars", {}, "game/data/select.def", "[Characters]\nkfm\n", "",
         "game/data/none.def", RosterRead::unreadable, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        tree::TreeDir dir;
        dir.make(game(c.chars));
        dir.make(c.extra);
        tree::write_bytes(dir.top() / c.roster_at, c.text);
        std::filesystem::current_path(dir.top() / c.cwd);
        const Entries before = {{Where::missing, "untouched", ""}};
        Entries entries = before;
        std::string why = "untouched";
        EXPECT_EQ(read_roster(c.given, entries, why), c.result);
        EXPECT_EQ(why != "untouched" && !why.empty(), c.result == RosterRead::unreadable) << why;
        EXPECT_EQ(entries, c.result == RosterRead::roster ? c.expected : before);
    }
}

// An entry that reaches a .def listed before, by another spelling or a link,
// is listed once; each entry's identity tells the .def apart.
TEST(ReadRoster, OneEntryPerCharacter) {
    tree::TreeDir dir;
    dir.make(game("chars"));
    dir.make({link_at("game/chars/alias", "kfm")});
    tree::write_bytes(dir.top() / "game/select.def", "[Characters]\nkfm\nKfm\nalias/kfm.def\nkfm/../kfm\nhero\n");
    Entries entries;
    std::string why;
    ASSERT_EQ(read_roster("game/select.def", entries, why), RosterRead::roster);
    const Entries expected = {{Where::inside, "game/chars/kfm/kfm.def", ""},
                              {Where::inside, "game/chars/Hero/Hero.def", ""}};
    EXPECT_EQ(entries, expected);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].identity.empty());
    EXPECT_NE(entries[0].identity, entries[1].identity);
}

// An absolute entry that leads into the chars folder by its real path is
// inside, shown by the game's folder as given and the rest of the real
// path, and is the same character as a relative entry that reaches it;
// one that leads elsewhere, or nowhere, and on POSIX a drive letter, are
// outside, shown as written.
TEST(ReadRoster, AbsoluteEntries) {
    tree::TreeDir dir;
    dir.make(game("chars"));
    dir.make({link_at("game/chars/alias", "kfm")});
    const std::string top = dir.top().string();
    tree::write_bytes(dir.top() / "game/select.def",
                      "[Characters]\n" + top + "/game/chars/alias/kfm.def\nkfm\n" + top + "\\game\\chars\\Hero\n" +
                          top + "/game/other/x\n" + top + "/game/chars/away/x.def\n" + top +
                          "/game/chars/ghost\nC:/game/chars/kfm\n");
    Entries entries;
    std::string why;
    ASSERT_EQ(read_roster("game/select.def", entries, why), RosterRead::roster);
    const Entries expected = {{Where::inside, "game/chars/kfm/kfm.def", ""},
                              {Where::inside, "game/chars/Hero/Hero.def", ""},
                              {Where::outside, top + "/game/other/x/x.def", ""},
                              {Where::outside, top + "/game/chars/away/x.def", ""},
                              {Where::outside, top + "/game/chars/ghost/ghost.def", ""},
                              {Where::outside, "C:/game/chars/kfm/kfm.def", ""}};
    EXPECT_EQ(entries, expected);
    ASSERT_EQ(entries.size(), expected.size());
    EXPECT_FALSE(entries[0].identity.empty());
}

// Entries in GBK and Shift-JIS bytes find folders under their UTF-8 names.
TEST(ReadRoster, EntriesInOtherCodePages) {
    tree::TreeDir dir;
    dir.make({file_at("g/chars/\xe4\xb8\xad\xe6\x96\x87/\xe4\xb8\xad\xe6\x96\x87.def"),
              file_at("g/chars/\xe8\xa1\xa8/a.def")});
    tree::write_bytes(dir.top() / "g/select.def", "[Characters]\n\xd6\xd0\xce\xc4\n\x95\x5c\\a.def\n\xce\xde\n");
    Entries entries;
    std::string why;
    ASSERT_EQ(read_roster("g/select.def", entries, why), RosterRead::roster);
    const Entries expected = {
        {Where::inside, "g/chars/\xe4\xb8\xad\xe6\x96\x87/\xe4\xb8\xad\xe6\x96\x87.def", ""},
        {Where::inside, "g/chars/\xe8\xa1\xa8/a.def", ""},
        {Where::missing, "g/chars/\xce\xde/\xce\xde.def", ""},
    };
    EXPECT_EQ(entries, expected);
}

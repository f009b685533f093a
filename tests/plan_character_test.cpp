// Reading a character's .def: which state files it names, where each lies and
// how it is shown, on small character folders made for each case.
#include "character.h"
#include "textparser.h"
#include "tree_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>


namespace fs = std::filesystem;

// Compares only the three fields that say where a file lies and how it is named. holds_states is
// left out, so the tables below need not give it, and a test that cares about it must check it
// separately. It stays outside the unnamed namespace, beside the type it compares, so that
// std::vector's own == and the gtest macros find it by argument-dependent lookup.
bool operator==(const CharacterFile &a, const CharacterFile &b) {
    return a.where == b.where && a.shown == b.shown && a.path == b.path;
}

// gtest picks this up by argument-dependent lookup when an expectation fails, so it has to stay in
// the type's own namespace. Without it a failed list comparison would show the entries as raw
// bytes. Like the == above it leaves out holds_states, so a difference in that field never shows
// here.
void PrintTo(const CharacterFile &f, std::ostream *os) {
    *os << "{" << tree::where_text(f.where) << ", \"" << f.shown << "\", \"" << f.path << "\"}";
}

namespace {

using Where = CharacterFile::Where;
using Files = std::vector<CharacterFile>;
using tree::Entry;
using tree::file_at;
using tree::folder_at;
using tree::link_at;
using tree::TreeDir;
using tree::write_bytes;

// One row of the big table in ListsTheStateFilesItNames. The rows are filled by position, so a
// field added or moved here shifts the meaning of every row.
struct Case {
    const char *title;
    // Must hold at least one entry under chars/kfm, as each row does, so that the folder is there
    // before the .def is written into it. The .def itself is not listed here.
    std::vector<Entry> tree;
    std::string def_text;  // written to chars/kfm/kfm.def
    // The spelling matters, not just the file it leads to: its folder part comes back unchanged in
    // front of each relative name. "./chars//kfm/kfm.def" with "cns = kfm.cns" gives
    // "./chars//kfm/kfm.cns", with the "./" and the double slash kept.
    std::string def_arg;   // the .def's path as given, relative to the tree's top
    Files expected;
};

// Builds the case's tree, writes the .def into it and reads that, handing back the list and,
// through result, the return value of read_character. The entries are later compared as text
// alone, so they can be used after the tree's object has gone out of scope.
Files read_in_tree(const Case &c, int *result) {
    TreeDir dir;
    dir.make(c.tree);
    // Comes after make(), which creates chars/kfm, and before the read. One case names kfm.def as
    // a state file of its own and expects it inside, so the file has to be really there under this
    // name.
    write_bytes(dir.top() / "chars/kfm/kfm.def", c.def_text);
    Files files;
    *result = read_character(c.def_arg, files);
    return files;
}

}  // namespace

// Only the last four characters decide. "kfm.def.bak" fails because ".def" is not at the end,
// "def" and "kfmdef" because the dot is missing, while ".def" passes with nothing in front of it.
TEST(IsCharacterPath, EndsInDefAnyCase) {
    // The literal in the last row is split before its final "f" because a hex escape takes in
    // every hex digit that follows: unsplit, the "f" would become part of the escape. The row
    // checks that an accented letter is not taken for a plain "e".
    const std::vector<std::pair<std::string, bool>> rows = {
        {"kfm.def", true},      {"chars/kfm/KFM.DEF", true}, {"a.Def", true},     {".def", true},
        {"kfm.cns", false},     {"def", false},              {"kfm.def.bak", false}, {"kfmdef", false},
        {"kfm.de", false},      {"", false},                 {"kfm.d\xc3\xa9" "f", false},
    };
    for (const auto &row : rows) EXPECT_EQ(is_character_path(row.first), row.second) << row.first;
}

// Runs every row through read_in_tree and compares the whole list, so a missing, extra or
// misplaced entry fails as well as a wrong path.
TEST(ReadCharacter, ListsTheStateFilesItNames) {
    // Entries follow the order of the lines, not of keys or numbers: in the first row st10 stands
    // above cns, so ten.st comes before kfm.cns. In each expected entry the second text keeps the
    // .def's letter case with backslashes turned into slashes, and the third has the names as the
    // folder spells them: "brain\YUN.CNS" is shown as brain/YUN.CNS and opened as Brain/yun.cns. A
    // file reached again is dropped and the first spelling stays, which is why Sub/s.st is listed
    // and States\S.ST is not.
    const std::vector<Case> cases = {
        {"state file keys of [Files] only, in the order named; comments; missing stcommon",
         {file_at("chars/kfm/kfm.cmd"), file_at("chars/kfm/kfm.cns"), file_at("chars/kfm/States/Normal.st"),
          file_at("chars/kfm/States/Special.st"), file_at("chars/kfm/ten.st"), file_at("chars/kfm/kfm.sff"),
          file_at("chars/kfm/notthis.cns")},
         "; the character\r\n"
         "[Info]\r\n"
         "name = \"kfm\"\r\n"
         "cns = notthis.cns\r\n"
         "[Files]  ; what it is made of\r\n"
         "cmd     = kfm.cmd   ; commands\r\n"
         "sprite  = kfm.sff\r\n"
         "st10    = ten.st\r\n"
         "cns     = kfm.cns\r\n"
         "; st = commented.st\r\n"
         "st      = States/Normal.st\r\n"
         "pal1    = kfm.act\r\n"
         "stcommon= common1.cns\r\n"
         "st1     = States/Special.st\r\n"
         "[Arcade]\r\n"
         "st = notthis.cns\r\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.cmd", "chars/kfm/kfm.cmd"},
          {Where::inside, "chars/kfm/ten.st", "chars/kfm/ten.st"},
          {Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"},
          {Where::inside, "chars/kfm/States/Normal.st", "chars/kfm/States/Normal.st"},
          {Where::missing, "chars/kfm/common1.cns", "chars/kfm/common1.cns"},
          {Where::inside, "chars/kfm/States/Special.st", "chars/kfm/States/Special.st"}}},

        {"key forms: any case, tabs and spaces around '=', st with digits only, no '=', empty values",
         {file_at("chars/kfm/a.cns"), file_at("chars/kfm/b.cmd"), file_at("chars/kfm/c.cns"), file_at("chars/kfm/d.st"),
          file_at("chars/kfm/e.st"), file_at("chars/kfm/f.st"), file_at("chars/kfm/no.st")},
         "[fILES]\n"
         "stcommon= a.cns\n"
         "cmd\t= b.cmd\n"
         "CNS =c.cns\n"
         "St007\t=\td.st\t\n"
         "\tst2 = e.st\n"
         "stcommon junk = f.st\n"
         "st = \n"
         "st3 = \"\"\n"
         "st4 no.st\n"
         "stx = no.st\n"
         "st1a = no.st\n"
         "str = no.st\n"
         "s = no.st\n"
         "cmds = no.st\n"
         "= no.st\n"
         "st.5 = no.st\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/a.cns", "chars/kfm/a.cns"},
          {Where::inside, "chars/kfm/b.cmd", "chars/kfm/b.cmd"},
          {Where::inside, "chars/kfm/c.cns", "chars/kfm/c.cns"},
          {Where::inside, "chars/kfm/d.st", "chars/kfm/d.st"},
          {Where::inside, "chars/kfm/e.st", "chars/kfm/e.st"},
          {Where::inside, "chars/kfm/f.st", "chars/kfm/f.st"}}},

        {"backslashes, quotes and names in another letter case",
         {file_at("chars/kfm/Brain/yun.cmd"), file_at("chars/kfm/Brain/yun.cns"), file_at("chars/kfm/Brain/states.cns"),
          file_at("chars/kfm/Brain/a b.st"), file_at("chars/kfm/Two/A.cns"), file_at("chars/kfm/Two/a.CNS"),
          file_at("chars/kfm/two/x.st"), file_at("chars/kfm/three/y.st"), file_at("chars/kfm/Three/b.CNS"),
          file_at("chars/kfm/Three/B.cns")},
         "[Files]\n"
         "cmd =Brain\\Yun.cmd\n"
         "cns = \"brain\\YUN.CNS\"\n"
         "st = \"Brain/a b.st\"  ; a name with a space\n"
         "st1 = Brain\\\\states.cns\n"
         "st2 = TWO\\a.cns\n"
         "st3 = two/x.st\n"
         "st4 = \"Brain/states.cns\n"
         "st5 = THREE\\B.CNS\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/Brain/Yun.cmd", "chars/kfm/Brain/yun.cmd"},
          {Where::inside, "chars/kfm/brain/YUN.CNS", "chars/kfm/Brain/yun.cns"},
          {Where::inside, "chars/kfm/Brain/a b.st", "chars/kfm/Brain/a b.st"},
          {Where::inside, "chars/kfm/Brain//states.cns", "chars/kfm/Brain/states.cns"},
          // Of "Two" and "two", the first in byte order; of "A.cns" and "a.CNS" too,
          // whichever the folder lists first (made in both orders).
          {Where::inside, "chars/kfm/TWO/a.cns", "chars/kfm/Two/A.cns"},
          {Where::inside, "chars/kfm/two/x.st", "chars/kfm/two/x.st"},
          {Where::missing, "chars/kfm/\"Brain/states.cns", "chars/kfm/\"Brain/states.cns"},
          {Where::inside, "chars/kfm/THREE/B.CNS", "chars/kfm/Three/B.cns"}}},

        {"a file named again, in other spellings and through a link inside, is listed once",
         {file_at("chars/kfm/kfm.cns"), file_at("chars/kfm/States/s.st"), link_at("chars/kfm/alias.cns", "kfm.cns"),
          link_at("chars/kfm/Sub", "States")},
         "[Files]\n"
         "cns = kfm.cns\n"
         "stcommon = common1.cns\n"
         "st = KFM.CNS\n"
         "st1 = ./kfm.cns\n"
         "st2 = States/../kfm.cns\n"
         "st3 = alias.cns\n"
         "st4 = Sub/s.st\n"
         "st5 = States\\S.ST\n"
         "st6 = kfm.cns\n"
         "stcommon = common1.cns\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"},
          {Where::missing, "chars/kfm/common1.cns", "chars/kfm/common1.cns"},
          {Where::inside, "chars/kfm/Sub/s.st", "chars/kfm/Sub/s.st"}}},

        {"paths that lead outside the folder",
         {file_at("chars/kfm/kfm.cns"), file_at("chars/shared/common1.cns"), file_at("chars/shared/x.st"),
          link_at("chars/kfm/common.cns", "../shared/common1.cns"), link_at("chars/kfm/Shared", "../shared"),
          link_at("chars/kfm/abs.cns", "/tmp"), link_at("chars/kfm/nowhere.cns", "../shared/none.cns")},
         "[Files]\n"
         "cns = kfm.cns\n"
         "st = ../shared/x.st\n"
         "st1 = ../../none.st\n"
         "st2 = /usr/share/common1.cns\n"
         "st3 = C:\\Games\\data\\common1.cns\n"
         "st4 = common.cns\n"
         "st5 = Shared/x.st\n"
         "st6 = abs.cns\n"
         "st7 = ./../kfm/kfm.cns\n"
         "st8 = nowhere.cns\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"},
          {Where::outside, "chars/kfm/../shared/x.st", "chars/kfm/../shared/x.st"},
          {Where::outside, "chars/kfm/../../none.st", "chars/kfm/../../none.st"},
          {Where::outside, "/usr/share/common1.cns", "/usr/share/common1.cns"},
          {Where::outside, "C:/Games/data/common1.cns", "C:/Games/data/common1.cns"},
          {Where::outside, "chars/kfm/common.cns", "chars/kfm/common.cns"},
          {Where::outside, "chars/kfm/Shared/x.st", "chars/kfm/Shared/x.st"},
          {Where::outside, "chars/kfm/abs.cns", "chars/kfm/abs.cns"},
          // A ".." that climbs out is outside, even where the path comes back in.
          {Where::outside, "chars/kfm/./../kfm/kfm.cns", "chars/kfm/./../kfm/kfm.cns"},
          {Where::missing, "chars/kfm/nowhere.cns", "chars/kfm/nowhere.cns"}}},

        {"links in a loop cannot be placed; a part longer than a name can be is no file",
         {file_at("chars/kfm/kfm.cns"), link_at("chars/kfm/loop1", "loop2"), link_at("chars/kfm/loop2", "loop1")},
         "[Files]\n"
         "cns = kfm.cns\n"
         "st = loop1\n"
         "st1 = Loop2/x.st\n"
         "st2 = " + std::string(256, 'n') + "\n"
         "st3 = " + std::string(300, 'n') + "/x.st\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"},
          {Where::unknown, "chars/kfm/loop1", "chars/kfm/loop1"},
          {Where::unknown, "chars/kfm/Loop2/x.st", "chars/kfm/loop2/x.st"},
          {Where::missing, "chars/kfm/" + std::string(256, 'n'), "chars/kfm/" + std::string(256, 'n')},
          {Where::missing, "chars/kfm/" + std::string(300, 'n') + "/x.st",
           "chars/kfm/" + std::string(300, 'n') + "/x.st"}}},

        {"a .def that names itself; a folder named as a file",
         {file_at("chars/kfm/states.cns"), folder_at("chars/kfm/States2")},
         "[Files]\r\n"
         "cns = kfm.def\r\n"
         "st = states.cns\r\n"
         "st1 = KFM.DEF\r\n"
         "st2 = states2\r\n",
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.def", "chars/kfm/kfm.def"},
          {Where::inside, "chars/kfm/states.cns", "chars/kfm/states.cns"},
          {Where::inside, "chars/kfm/states2", "chars/kfm/States2"}}},

        {"the .def's folder as given: with a trailing part of its own",
         {file_at("chars/kfm/kfm.cns")},
         "[Files]\ncns = kfm.cns\nst = none.st\n",
         "./chars//kfm/kfm.def",
         {{Where::inside, "./chars//kfm/kfm.cns", "./chars//kfm/kfm.cns"},
          {Where::missing, "./chars//kfm/none.st", "./chars//kfm/none.st"}}},

        {"the .def ends at a Ctrl-Z",
         {file_at("chars/kfm/kfm.cns")},
         std::string("[Files]\r\ncns = kfm.cns\r\n\x1a" "st = after.st\r\n"),
         "chars/kfm/kfm.def",
         {{Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"}}},

        {"only the first [Files] section counts; a .def without state files",
         {file_at("chars/kfm/kfm.cns")},
         "[Files]\nsprite = kfm.sff\n[files]\ncns = kfm.cns\n",
         "chars/kfm/kfm.def",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Neither 1 nor 0, the two results these tests expect, so a value that was never set
        // cannot pass for either.
        int result = -2;
        const Files files = read_in_tree(c, &result);
        // 1 means that the .def was read, not that it named anything: the last case expects 1
        // together with an empty list.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(files, c.expected);
    }
}

// Given without a folder, every name is shown and opened as written beside it.
TEST(ReadCharacter, DefInTheCurrentFolder) {
    TreeDir dir;
    // shared lies beside kfm and x.st really exists in it, so the entry expected as outside is
    // judged by its place and not by being absent.
    dir.make({file_at("kfm/States/Normal.st"), file_at("kfm/kfm.cns"), file_at("shared/x.st")});
    write_bytes(dir.top() / "kfm/kfm.def",
                "[Files]\ncns = KFM.cns\nst = States\\Normal.st\nst1 = kfm.def\nst2 = ../shared/x.st\n"
                "stcommon = common1.cns\n");
    // Changes the folder of the whole process, and has to come before the read: the bare "kfm.def"
    // below has no folder part, so it is looked up here.
    fs::current_path(dir.top() / "kfm");
    Files files;
    // An ASSERT, since comparing the list means little once the read itself has failed.
    ASSERT_EQ(read_character("kfm.def", files), 1);
    // No "./" is put in front of any name. KFM.cns is shown as the .def writes it but opened as
    // kfm.cns, the name on disk.
    const Files expected = {{Where::inside, "KFM.cns", "kfm.cns"},
                            {Where::inside, "States/Normal.st", "States/Normal.st"},
                            {Where::inside, "kfm.def", "kfm.def"},
                            {Where::outside, "../shared/x.st", "../shared/x.st"},
                            {Where::missing, "common1.cns", "common1.cns"}};
    EXPECT_EQ(files, expected);
}

// An absolute .def path keeps its folder in front of every shown name.
TEST(ReadCharacter, AbsoluteDefPath) {
    TreeDir dir;
    dir.make({file_at("kfm/kfm.cns")});
    write_bytes(dir.top() / "kfm/kfm.def", "[Files]\ncns = kfm.cns\n");
    // The tree's place is known only at run time, so the expected texts are put together from it
    // instead of being written out.
    const std::string folder = (dir.top() / "kfm").string();
    Files files;
    ASSERT_EQ(read_character(folder + "/kfm.def", files), 1);
    const Files expected = {{Where::inside, folder + "/kfm.cns", folder + "/kfm.cns"}};
    EXPECT_EQ(files, expected);
}

// A .def that cannot be read gives 0, and the caller's list keeps what it held: no clearing, no
// half-filled result.
TEST(ReadCharacter, UnreadableDefLeavesTheListAlone) {
    TreeDir dir;
    // A folder with a .def's name: the path exists and has the right ending, yet there is no text
    // to read from it.
    dir.make({folder_at("kfm.def")});
    // A made-up entry that no read of these paths could produce. Starting from an empty list would
    // not show whether a failed read had cleared it.
    const Files before = {{Where::missing, "x", "y"}};
    for (const char *path : {"none.def", "kfm.def", ""}) {
        SCOPED_TRACE(path);
        // A fresh copy for each path, so that a list spoiled by one failure does not make the next
        // path fail too.
        Files files = before;
        EXPECT_EQ(read_character(path, files), 0);
        EXPECT_EQ(files, before);
    }
}

#ifdef TP_TAB_IS_SPACE
// A .def is read with a tab as white space, also around its header line.
TEST(ReadCharacter, TabIndentedDef) {
    TreeDir dir;
    dir.make({file_at("kfm/kfm.cns"), file_at("kfm/kfm.cmd")});
    // Tabs stand before and after the header, before the keys, on both sides of '=' and behind a
    // value. One left in place would hide the section or a key, or become part of a file name.
    write_bytes(dir.top() / "kfm/kfm.def", "\t[Files]\t\n\tcns\t=\tkfm.cns\t\n\t\tcmd = kfm.cmd\n");
    Files files;
    ASSERT_EQ(read_character("kfm/kfm.def", files), 1);
    const Files expected = {{Where::inside, "kfm/kfm.cns", "kfm/kfm.cns"}, {Where::inside, "kfm/kfm.cmd", "kfm/kfm.cmd"}};
    EXPECT_EQ(files, expected);
}
#endif

// A name missing from the folder names NAME.zss where that is there, in any
// letter case, shown as the .def's NAME followed by ".zss"; the files named
// under st, stN and stcommon, by any of their names, are those that hold
// states.
TEST(ReadCharacter, ZssInPlaceOfAMissingNameAndWhichFilesHoldStates) {
    TreeDir dir;
    dir.make({file_at("chars/kfm/kfm.cmd"), file_at("chars/kfm/kfm.cns"), file_at("chars/kfm/both.cns"),
              file_at("chars/kfm/x.cns.zss"), file_at("chars/kfm/States/A.st.ZSS"), file_at("chars/kfm/here.cns"),
              file_at("chars/kfm/here.cns.zss"), file_at("chars/kfm/common1.cns.zss.bak")});
    // both.cns comes first under cns and later under st3, and x.cns.zss is reached first as x.cns
    // and then by its full name. Each must end up as a single entry at the place of its first
    // mention.
    write_bytes(dir.top() / "chars/kfm/kfm.def",
                "[Files]\n"
                "cmd = kfm.cmd\n"
                "cns = both.cns\n"
                "st = x.cns\n"
                "st1 = states\\a.st\n"
                "st2 = here.cns\n"
                "stcommon = common1.cns\n"
                "st3 = both.cns\n"
                "cns = kfm.cns\n"
                "st4 = x.cns.zss\n");
    Files files;
    ASSERT_EQ(read_character("chars/kfm/kfm.def", files), 1);
    // "states\a.st" is shown as states/a.st.zss, the .def's spelling with a lower-case ending
    // added, while the path to open is States/A.st.ZSS. here.cns is found as named, so its .zss
    // neighbour is not used.
    const Files expected = {{Where::inside, "chars/kfm/kfm.cmd", "chars/kfm/kfm.cmd"},
                            {Where::inside, "chars/kfm/both.cns", "chars/kfm/both.cns"},
                            {Where::inside, "chars/kfm/x.cns.zss", "chars/kfm/x.cns.zss"},
                            {Where::inside, "chars/kfm/states/a.st.zss", "chars/kfm/States/A.st.ZSS"},
                            {Where::inside, "chars/kfm/here.cns", "chars/kfm/here.cns"},
                            {Where::missing, "chars/kfm/common1.cns", "chars/kfm/common1.cns"},
                            {Where::inside, "chars/kfm/kfm.cns", "chars/kfm/kfm.cns"}};
    EXPECT_EQ(files, expected);
    // Collected and compared separately because the == for CharacterFile does not look at
    // holds_states. The flags are in list order, so each lines up with the entry at the same place
    // in expected.
    std::vector<bool> holds;
    for (const CharacterFile &f : files) holds.push_back(f.holds_states);
    // both.cns is true although cns named it first: the later st3 adds no entry but still marks
    // the one already there. common1.cns is true although it is missing, as the key decides and
    // not the disk. kfm.cmd and kfm.cns, named only under cmd and cns, stay false. The parentheses
    // around the vector keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(holds, (std::vector<bool>{false, true, true, true, true, true, false}));
}

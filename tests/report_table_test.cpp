// The table of -t: its CSV, the rows the scaling rules give it through the
// report, its bytes on disk, and the test whether a path is the table's file.
#include "parsed_file.h"
#include "scaling.h"
#include "character.h"
#include "save_files.h"
#include "table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds tables row by row and through the report, then compares their text, their bytes on disk
// and the outcome of same_file. Rows reach a Table either by direct calls to rows_from and add, or
// from scale_section through a Report that has the table as a sink. Both ways, rows_from sets the
// character, file and attack that the following rows carry. The disk tests each work in a Folder
// of their own, and the expected text of the table tests starts with the header below.
const char kHeader[] =
    "character,file,line,state,runner,controller,attr,key,hit_before,guard_before,hit_after,guard_after,"
    "text_before,text_after,result,reason,class,animtype,attack\r\n";

StateOf known(int number) {
    StateOf state;
    state.known = true;
    state.number = number;
    return state;
}

// Only the flag is set, with no number; the table writes such a state as +1.
StateOf extra() {
    StateOf state;
    state.extra = true;
    return state;
}

// A function has no state number, so its state field stays empty like that of an unknown state.
// The two differ in who runs them and in the reason given for a LifeAdd.
StateOf function() {
    StateOf state;
    state.function = true;
    return state;
}

// A folder of its own, removed with what is in it.
class Folder {
public:
    // mkdtemp fills in the X characters in place, so the template must be a writable array. On
    // failure path_ stays empty, and file() would then name paths in the root folder; tests
    // therefore assert ok() first.
    Folder() {
        char templ[] = "/tmp/hitscale-table-XXXXXX";
        if (mkdtemp(templ)) path_ = templ;
    }
    // A copy would remove the same folder a second time, and while the other object still uses it.
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder() {
        if (path_.empty()) return;
        const std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Sorted because readdir promises no order and the tests compare whole lists. A folder that
    // can't be opened gives an empty list.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR *dir = opendir(path_.c_str())) {
            while (const dirent *e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// ASSERT_NE leaves only this function, and the calling test goes on. The result of fclose is
// checked as well because buffered bytes may fail to reach the disk only then.
void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_EQ(std::fclose(f), 0);
}

// A file that can't be opened reads as empty. Bytes are appended by count, so a NUL does not end
// the text.
std::string read_file(const std::string &path) {
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

// Fields are quoted only where they must be, quotes doubled; bytes stay as
// they are, NUL and Ctrl-Z included; numbers and states in decimal.
TEST(CsvTable, RowsAsCsv) {
    Table table;
    EXPECT_EQ(table.text(), kHeader);
    EXPECT_EQ(table.rows(), 0);
    // Each row with the file it is added under; the first before any.
    struct Added {
        const char *character;
        const char *file;
        TableRow row;
        std::optional<int> attack = std::nullopt;
    };
    // Holds CR, LF, NUL and Ctrl-Z; the length 8 is needed because a plain literal would stop at
    // the NUL.
    const std::string_view bytes("a\rb\nc\0d\x1a", 8);
    // The lowest 32-bit int, written as a subtraction because 2147483648 alone does not fit an
    // int.
    const int low = -2147483647 - 1;
    // The first row comes before any rows_from, so its character and file fields are empty. The
    // third names no file and so keeps the second's, along with its attack of -120. The fourth
    // names a new file without an attack, which must clear the -120. A guard of 0 is written as 0,
    // while one without a value leaves its field empty.
    const std::vector<Added> added = {
        {nullptr, nullptr,
         {12, known(-7), Runner::character, "LifeAdd", "", "value", 0, {}, low, {}, "0", "-2147483648", "scaled", "",
          MoveClass::thrown, ""}},
        {"a,b/\"hero\".def", "st\xc3\xa4tes/x.cns",
         {1, extra(), Runner::opponent, "Hit\"Def", "S, NA", "damage", 10, 0, 8, {}, "10,0", bytes, "left unchanged",
          "why, \"so\"", MoveClass::light, "Light,"},
         -120},
        {nullptr, nullptr,
         {2147483647, function(), Runner::both, "x", "", "value", {}, {}, {}, {}, "\"", "", "passed over", "",
          MoveClass::hyper, ""}},
        {"", "f.cns", {3, StateOf{}, Runner::unknown, "", "", "", {}, {}, {}, {}, "", "", "scaled", "",
                       MoveClass::projectile, ""}},
    };
    for (const Added &a : added) {
        if (a.file) table.rows_from(a.character, a.file, a.attack);
        table.add(a.row);
    }
    EXPECT_EQ(table.rows(), 4);
    // Fields with a comma, quote, CR or LF are put in quotes, so a text that is one quote becomes
    // four. The text with control bytes grows from 8 to 10 bytes by its two quotes.
    EXPECT_EQ(table.text(), std::string(kHeader) +
                                ",,12,-7,character,LifeAdd,,value,0,,-2147483648,,0,-2147483648,scaled,,throw,,\r\n"
                                "\"a,b/\"\"hero\"\".def\",st\xc3\xa4tes/x.cns,1,+1,opponent,\"Hit\"\"Def\",\"S, NA\","
                                "damage,10,0,8,,\"10,0\"," +
                                std::string("\"a\rb\nc\0d\x1a\"", 10) +
                                ",left unchanged,\"why, \"\"so\"\"\",light,\"Light,\",-120\r\n"
                                "\"a,b/\"\"hero\"\".def\",st\xc3\xa4tes/x.cns,2147483647,,both,x,,value,,,,,\"\"\"\",,"
                                "passed over,,hyper,,-120\r\n"
                                ",f.cns,3,,unknown,,,,,,,,,,scaled,,projectile,,\r\n");
}

// The rows a section gives through the report, one per value counted, with
// the line of its key: the state it stands in and who runs it, the attr of
// a HitDef or Projectile, the numbers where the value is plain and the guard
// numbers where its text holds a guard part.
TEST(CsvTable, RowsOfEverySectionValueTheReportCounts) {
    // In section b the attr stands after the damage and must still reach its row, so the whole
    // section is searched for it. The 0030 shows that the number columns hold 30 while the text
    // column keeps the file's spelling.
    const std::string data =
        "[State 1, a]\r\n"
        "type = HitDef\r\n"
        "attr = S, NA   ; normal\r\n"
        "damage = 23\r\n"
        "animtype = Heavy\r\n"
        "fall.damage = 0030\r\n"
        "[State 1, b]\r\n"
        "type = Projectile\r\n"
        "damage = 40, 0\r\n"
        "attr = A, SP\r\n"
        "[State 1, c]\r\n"
        "type = HitDef\r\n"
        "damage = -1, -1\r\n"
        "fall.damage = ifelse(var(1), 10, 5)\r\n"
        "[State 1, d]\r\n"
        "type = LifeAdd\r\n"
        "value = 20\r\n"
        "[State 1, e]\r\n"
        "type = TargetLifeAdd\r\n"
        "value = -LifeMax\r\n"
        "[State 1, f]\r\n"
        "type = LifeAdd\r\n"
        "value = 1.5\r\n"
        "[State 1, g]\r\n"
        "type = HitDef\r\n"
        "damage = (1\r\n";
    struct Case {
        bool own_life;  // in a place whose LifeAdd is the character's own life
        int expressions;
        std::string rows;  // behind the header; the state and runner fields are STATE, the own life reason OWN
    };
    // At 0.8, 23 becomes 18.4 and is written as 18. The own life reason comes before the others:
    // in the first set both 20 and 1.5 get it, not "a heal" or "not a plain number". The second
    // set turns expressions on, which changes the reason for -LifeMax and the unclosed bracket,
    // and turns the ifelse row from passed over to left unchanged.
    const std::vector<Case> cases = {
        {true, 0,
         "4,STATE,HitDef,\"S, NA\",damage,23,,18,,23,18,scaled,,hard,Heavy,90\r\n"
         "6,STATE,HitDef,\"S, NA\",fall.damage,30,,24,,0030,24,scaled,,hard,Heavy,90\r\n"
         "9,STATE,Projectile,\"A, SP\",damage,40,0,32,,\"40, 0\",32,scaled,,projectile,,90\r\n"
         "13,STATE,HitDef,,damage,,,,,\"-1, -1\",\"-1, -1\",left unchanged,a heal,other,,90\r\n"
         "14,STATE,HitDef,,fall.damage,,,,,\"ifelse(var(1), 10, 5)\",\"ifelse(var(1), 10, 5)\",passed over,"
         "not a plain number,other,,90\r\n"
         "17,STATE,LifeAdd,,value,20,,20,,20,20,left unchanged,OWN,other,,90\r\n"
         "20,STATE,TargetLifeAdd,,value,,,,,-LifeMax,-LifeMax,passed over,not a plain number,other,,90\r\n"
         "23,STATE,LifeAdd,,value,,,,,1.5,1.5,left unchanged,OWN,other,,90\r\n"
         "26,STATE,HitDef,,damage,,,,,(1,(1,passed over,not a plain number,other,,90\r\n"},
        {false, 1,
         "4,STATE,HitDef,\"S, NA\",damage,23,,18,,23,18,scaled,,hard,Heavy,90\r\n"
         "6,STATE,HitDef,\"S, NA\",fall.damage,30,,24,,0030,24,scaled,,hard,Heavy,90\r\n"
         "9,STATE,Projectile,\"A, SP\",damage,40,0,32,,\"40, 0\",32,scaled,,projectile,,90\r\n"
         "13,STATE,HitDef,,damage,,,,,\"-1, -1\",\"-1, -1\",left unchanged,a heal,other,,90\r\n"
         "14,STATE,HitDef,,fall.damage,,,,,\"ifelse(var(1), 10, 5)\",\"ifelse(var(1), 10, 5)\",left unchanged,"
         "a heal,other,,90\r\n"
         "17,STATE,LifeAdd,,value,20,,20,,20,20,left unchanged,a heal,other,,90\r\n"
         "20,STATE,TargetLifeAdd,,value,,,,,-LifeMax,-LifeMax,left unchanged,a whole life bar,other,,90\r\n"
         "23,STATE,LifeAdd,,value,,,,,1.5,1.5,left unchanged,a heal,other,,90\r\n"
         "26,STATE,HitDef,,damage,,,,,(1,(1,left unchanged,not an expression hitscale can scale,other,,90\r\n"},
    };
    // The state and runner fields of each place a section can stand in, and
    // why a LifeAdd there is the character's own life (nullptr: it is not).
    struct Spot {
        StateOf state;
        const char *fields;
        const char *own;
    };
    const std::vector<Spot> places = {
        {known(-2), "-2,character", "own life in state -2"}, {extra(), "+1,character", "own life in state +1"},
        {function(), ",character", "own life in a function"}, {known(200), "200,unknown", nullptr},
        {StateOf{}, ",unknown", nullptr},
    };
    for (const Case &c : cases) {
        for (const Spot &place : places) {
            // Each set of rows fits one kind of place, so the first runs in three places and the
            // second in two.
            if ((place.own != nullptr) != c.own_life) continue;
            SCOPED_TRACE(testing::Message() << place.fields << (c.expressions ? " -e" : ""));
            // Loaded anew for each place, so that no run starts from values an earlier one has
            // scaled.
            test::File f = test::load(data);
            ASSERT_TRUE(f);
            ScaleOptions options;
            options.scale_guard = 1;
            options.all_controllers = 1;
            options.expressions = c.expressions;
            const ScaleRun run(0.8f, options);
            Table table;
            Report report(0);
            // The table is filled only through the report: the c.def, c.cns and 90 in the expected
            // rows come from report.rows_from below.
            report.add_sink(&table);
            report.rows_from("c.def", "c.cns", 90);
            for (const char *h = tp_first_section(f.get()); h; h = tp_next_section(f.get()))
                ASSERT_TRUE(scale_section(f.get(), h, place.state, run, report));
            std::string want = c.rows;
            for (size_t at; (at = want.find("STATE")) != std::string::npos;) want.replace(at, 5, place.fields);
            // place.own is null for places that are not own life, but their rows hold no OWN, so
            // the null is never used.
            for (size_t at; (at = want.find("OWN")) != std::string::npos;) want.replace(at, 3, place.own);
            std::string rows;
            for (size_t begin = 0, end; (end = want.find("\r\n", begin)) != std::string::npos; begin = end + 2)
                rows += "c.def,c.cns," + want.substr(begin, end + 2 - begin);
            EXPECT_EQ(table.text(), kHeader + rows);
            // Nine values give nine rows: whatever the outcome, a value counted by the report has
            // exactly one row.
            EXPECT_EQ(table.rows(),
                      report.scaled_count() + report.left_unchanged_count() + report.passed_over_count());
        }
    }
}

// Written as held, every byte: line ends inside fields, a CR before the
// row's CR LF, NUL and Ctrl-Z; a table there before is replaced whole.
TEST(CsvTable, WrittenByteForByteOrNotAtAll) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    Table table;
    table.rows_from(std::string_view("a\x1a\0b", 4), "x\r\ny\nz\r");
    TableRow row{};
    row.line = 1;
    row.text_before = std::string_view("\x1a\r\r\x1a", 4);
    row.text_after = "end\r";
    row.result = "scaled";
    table.add(row);
    // Makes sure the table really holds a NUL, so that the comparison of bytes below covers one.
    ASSERT_NE(table.text().find('\0'), std::string::npos);

    const std::string path = folder.file("moves.csv");
    // Longer than the new table, so a tail of old bytes would show if the file were overwritten
    // without being cut.
    write_file(path, "an older table, longer than this one will be, much longer, to be sure" + std::string(5000, 'x'));
    EXPECT_EQ(write_output(table, path), 1);
    EXPECT_EQ(read_file(path), table.text());
    // The table is alone in the folder, so writing it left no helper file behind.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"moves.csv"});

    // Failure is a return of 0 with the cause in tp_last_error, read before another call can
    // change it. A missing folder is not created, and a folder in the table's place is kept.
    EXPECT_EQ(write_output(table, folder.file("none/moves.csv")), 0);
    EXPECT_EQ(tp_last_error(), ENOENT);
    ASSERT_EQ(mkdir(folder.file("dir.csv").c_str(), 0755), 0);
    EXPECT_EQ(write_output(table, folder.file("dir.csv")), 0);
    EXPECT_EQ(tp_last_error(), EISDIR);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"dir.csv", "moves.csv"}));
}

TEST(CsvTable, SameFileIsTheSameFileOnDiskOrTheSamePath) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    // Both files hold the same byte, so equal contents must not make them the same file.
    write_file(folder.file("a.cns"), "x");
    write_file(folder.file("b.cns"), "x");
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(link(folder.file("a.cns").c_str(), folder.file("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("a.cns", folder.file("soft.csv").c_str()), 0);
    ASSERT_EQ(symlink("missing.cns", folder.file("dangling.csv").c_str()), 0);
    struct Row {
        std::string a, b;
        bool same;
    };
    // Paths that exist are compared by what they lead to, through links and "sub/..", for which
    // sub has to exist. Where nothing exists the text decides: new.csv equals itself but not
    // ./new.csv, and a dangling link does not equal its missing target.
    const std::vector<Row> rows = {
        {folder.file("a.cns"), folder.file("a.cns"), true},
        {folder.file("a.cns"), folder.file("sub/../a.cns"), true},
        {folder.file("hard.csv"), folder.file("a.cns"), true},
        {folder.file("soft.csv"), folder.file("a.cns"), true},
        {folder.file("b.cns"), folder.file("a.cns"), false},
        {folder.file("soft.csv"), folder.file("b.cns"), false},
        {folder.file("new.csv"), folder.file("a.cns"), false},
        {folder.file("new.csv"), folder.file("new.csv"), true},
        {folder.file("new.csv"), folder.file("./new.csv"), false},
        {folder.file("dangling.csv"), folder.file("missing.cns"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.a + " " + row.b);
        EXPECT_EQ(same_file(row.a, row.b), row.same);
        // Asked both ways round, since the answer must not depend on which path is the table's.
        EXPECT_EQ(same_file(row.b, row.a), row.same);
    }
}

// End-to-end: what a save writes and what it leaves alone. -l keeps each
// line's own end; a file with nothing to change is not written; a backup
// never replaces an older one; a character's files are checked before the
// prompt; a failure says why on standard error.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using cli::expect_run;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

namespace {

cli::Options in(const cli::TempDir &dir, const std::string &answer) {
    cli::Options options;
    options.cwd = dir.path();
    options.input = answer;
    return options;
}

// Modification time in nanoseconds, or -1.
long long mtime(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The lines of `bytes` with their line ends, split behind each line feed.
std::vector<std::string> lines_of(const std::string &bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace

// With -l every line keeps the end it had, rewritten lines too; without it
// every line ends with CR LF as before.
TEST(KeepLineEnds, EachLineKeepsItsEnd) {
    struct Row {
        const char *what;
        std::string before;
        std::string with_l;     // saved with -l
        std::string without_l;  // saved without
    };
    const std::string z = std::string(1, '\x1a');
    const std::vector<Row> rows = {
        {"LF", "[State 1]\ntype = LifeAdd\nvalue = -10 ; hit\n",
         "[State 1]\ntype = LifeAdd\nvalue = -20 ; hit\n",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20 ; hit\r\n"},
        {"CR LF", "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n"},
        {"mixed", "[State 1]\r\ntype = HitDef\ndamage = 7, 3\r\nfall.damage = 5\n\n",
         "[State 1]\r\ntype = HitDef\ndamage = 14, 3\r\nfall.damage = 10\n\n",
         "[State 1]\r\ntype = HitDef\r\ndamage = 14, 3\r\nfall.damage = 10\r\n\r\n"},
        {"no line end at the end", "[State 1]\ntype = LifeAdd\nvalue = -10",
         "[State 1]\ntype = LifeAdd\nvalue = -20",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n"},
        {"a carriage return at the very end", "[State 1]\ntype = LifeAdd\nvalue = -10\r",
         "[State 1]\ntype = LifeAdd\nvalue = -20",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n"},
        {"Ctrl-Z tail", "[State 1]\ntype = LifeAdd\nvalue = -10\n" + z + "junk\n",
         "[State 1]\ntype = LifeAdd\nvalue = -20\n" + z + "junk\n",
         "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n" + z + "junk\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool keep : {true, false}) {
            cli::TempDir dir;
            cli::write_bytes(dir.file("chr.cns"), row.before);
            Args args = {"-q", "chr.cns", "2"};
            if (keep) args.insert(args.begin(), "-l");
            const cli::Result r = cli::run(args, in(dir, "y"));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), keep ? row.with_l : row.without_l) << keep;
        }
    }
}

// With -l the saved file differs from the file read in exactly the lines of
// the values whose text changed: a value that keeps its text keeps its whole
// line, spaces and tab included.
TEST(KeepLineEnds, OnlyTheRewrittenLinesChange) {
    cli::TempDir dir;
    const std::string before =
        "; LF file\n[Statedef 200]\n[State 200, 1]\ntype = HitDef\ndamage = 30, 10      ; light\n"
        "fall.damage = 0\t; none\n\n[State 200, 2]\ntype = LifeAdd\nvalue = 0\t; c\n"
        "[State 200, 3]\ntype = LifeAdd\r\nvalue = -8\r\ntrigger1 = 1\n";
    cli::write_bytes(dir.file("chr.cns"), before);
    expect_run(cli::run({"-l", "-g", "chr.cns", "1.5"}, in(dir, "y")), 0,
               "   5: [State 200, 1] HitDef: damage (30,10) -> (45,15)\n"
               "   7: [State 200, 1] HitDef: fall.damage (0) -> (0)\n"
               "  10: [State 200, 2] LifeAdd: value (0) -> (0)\n"
               "  13: [State 200, 3] LifeAdd: value (-8) -> (-12)\n"
               "Summary: scaled 4, left unchanged 0, passed over 0, files to save 1\n"
               "Save (y/n)? y\nSaved.\n\n");
    const std::vector<std::string> old_lines = lines_of(before);
    const std::vector<std::string> new_lines = lines_of(cli::read_bytes(dir.file("chr.cns")));
    ASSERT_EQ(new_lines.size(), old_lines.size());
    std::map<size_t, std::string> changed;
    for (size_t i = 0; i < old_lines.size(); ++i)
        if (new_lines[i] != old_lines[i]) changed[i + 1] = new_lines[i];
    EXPECT_EQ(changed, (std::map<size_t, std::string>{{5, "damage = 45, 15      ; light\n"}, {13, "value = -12\r\n"}}));
}

// -l at factor 1 changes no byte, so nothing is written, nor backed up; a
// run that prints a summary (hidden here by -q) then asks nothing. Without
// the newer options the run asks as it always did.
TEST(NothingToChange, AFileWhoseBytesWouldStayIsNotWritten) {
    cli::TempDir dir;
    const std::string before = "[State 1]\ntype = LifeAdd\nvalue = -10\n";
    cli::write_bytes(dir.file("chr.cns"), before);
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("chr.cns").c_str(), old_times, 0), 0);
    expect_run(cli::run({"-lqb", "chr.cns", "1"}, in(dir, "y")), 0, "Nothing to save.\n\n");
    EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), before);
    EXPECT_EQ(mtime(dir.file("chr.cns")), 1000000000LL * 1000000000LL);
    EXPECT_EQ(dir.entries(), Names{"chr.cns"});
    const std::string crlf = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    cli::write_bytes(dir.file("chr.cns"), crlf);
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("chr.cns").c_str(), old_times, 0), 0);
    expect_run(cli::run({"-q", "chr.cns", "1"}, in(dir, "y")), 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), crlf);
    EXPECT_EQ(mtime(dir.file("chr.cns")), 1000000000LL * 1000000000LL);
}

// A character run that rewrites one of three files writes only that one and
// backs up only that one; the others keep their bytes and their times.
TEST(NothingToChange, OnlyTheFileThatChangesIsWrittenAndBackedUp) {
    cli::TempDir dir;
    const std::string def = "[Files]\ncmd = chr.cmd\ncns = chr.cns\nst = chr.st\n";
    const std::string cmd = "[Command]\nname = \"x\"\ncommand = x\n\n[State -1, x]\ntype = ChangeState\nvalue = 200\n";
    const std::string cns = "[Data]\nlife = 1000\n[State 1]\ntype = LifeAdd\nvalue = 0\n";
    const std::string st = "[Statedef 200]\n[State 200, 1]\ntype = HitDef\ndamage = 10\n";
    cli::write_bytes(dir.file("chr.def"), def);
    cli::write_bytes(dir.file("chr.cmd"), cmd);
    cli::write_bytes(dir.file("chr.cns"), cns);
    cli::write_bytes(dir.file("chr.st"), st);
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char *name : {"chr.cmd", "chr.cns", "chr.st"})
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), old_times, 0), 0);
    expect_run(cli::run({"-b", "chr.def", "2"}, in(dir, "y")), 0,
               "chr.cmd:\nchr.cns:\n   5: [State 1] LifeAdd: value (0) -> (0)\nchr.st:\n"
               "   4: [State 200, 1] HitDef: damage (10,0) -> (20,0)\n"
               "Summary: scaled 2, left unchanged 0, passed over 0, files to save 1\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(cli::read_bytes(dir.file("chr.cmd")), cmd);
    EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), cns);
    EXPECT_EQ(cli::read_bytes(dir.file("chr.st")), "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 20\r\n");
    EXPECT_EQ(cli::read_bytes(dir.file("chr.st.bak")), st);
    EXPECT_EQ(mtime(dir.file("chr.cmd")), 1000000000LL * 1000000000LL);
    EXPECT_EQ(mtime(dir.file("chr.cns")), 1000000000LL * 1000000000LL);
    EXPECT_NE(mtime(dir.file("chr.st")), 1000000000LL * 1000000000LL);
    EXPECT_EQ(dir.entries(), (Names{"chr.cmd", "chr.cns", "chr.def", "chr.st", "chr.st.bak"}));
}

// A backup never replaces an entry: the first backup keeps the file as it
// was before hitscale first saved it, and the numbers follow time.
TEST(Backups, NeverOverwritten) {
    struct Row {
        const char *what;
        Names taken;  // entries there before the run
        const char *backup;
    };
    const std::vector<Row> rows = {
        {"none", {}, "chr.cns.bak"},
        {".bak", {"chr.cns.bak"}, "chr.cns.bak2"},
        {".bak and .bak3", {"chr.cns.bak", "chr.cns.bak3"}, "chr.cns.bak4"},
        {"numbers that do not count", {"chr.cns.bak", "chr.cns.bak1", "chr.cns.bak05", "chr.cns.bakx9"}, "chr.cns.bak2"},
        {"a folder named .bak", {"chr.cns.bak/"}, "chr.cns.bak2"},
    };
    const std::string before = "[State 1]\r\ntype = LifeAdd\r\nvalue = -10\r\n";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), before);
        Names expected = {"chr.cns", row.backup};
        for (const std::string &name : row.taken) {
            if (name.back() == '/') {
                ASSERT_EQ(mkdir(dir.file(name.substr(0, name.size() - 1)).c_str(), 0755), 0);
                expected.push_back(name.substr(0, name.size() - 1));
            } else {
                cli::write_bytes(dir.file(name), "older " + name);
                expected.push_back(name);
            }
        }
        std::sort(expected.begin(), expected.end());
        expect_run(cli::run({"-qb", "chr.cns", "2"}, in(dir, "y")), 0, "Save (y/n)? y\nSaved.\n\n");
        EXPECT_EQ(dir.entries(), expected);
        EXPECT_EQ(cli::read_bytes(dir.file(row.backup)), before);
        for (const std::string &name : row.taken) {
            if (name.back() == '/') continue;
            EXPECT_EQ(cli::read_bytes(dir.file(name)), "older " + name);
        }
    }
}

// In a character's run, a file that cannot be written, or a folder that
// cannot be written in, is found after the report and before the prompt:
// "Can't write", the reason on standard error, status 1, nothing written.
TEST(CheckBeforeAsking, ReadOnlyFileOrFolderStopsTheRun) {
    if (cli::on_windows()) GTEST_SKIP() << "file modes are POSIX";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    const std::string a = "[State 1]\ntype = LifeAdd\nvalue = -10\n";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        cli::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
        cli::write_bytes(dir.file("chr.def"), "[Files]\ncns = a.cns\nst = sub/b.cns\n");
        cli::write_bytes(dir.file("a.cns"), a);
        cli::write_bytes(dir.file("sub/b.cns"), a);
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(dir.file("a.cns").c_str(), 0666), 0);
        ASSERT_EQ(chmod(dir.file("sub/b.cns").c_str(), folder ? 0666 : 0444), 0);
        if (folder) {
            ASSERT_EQ(chmod(dir.file("sub").c_str(), 0555), 0);
        }
        cli::Options options = in(dir, "y");
        options.as_nobody = true;
        const cli::Result r = cli::run({"-y", "chr.def", "2"}, options);
        ASSERT_EQ(chmod(dir.file("sub").c_str(), 0755), 0);
        expect_run(r, 1,
                   "a.cns:\n   3: [State 1] LifeAdd: value (-10) -> (-20)\n"
                   "sub/b.cns:\n   3: [State 1] LifeAdd: value (-10) -> (-20)\n"
                   "Can't write sub/b.cns\n");
        EXPECT_EQ(r.err, std::string("hitscale: sub/b.cns: ") + std::strerror(EACCES) + "\n");
        EXPECT_EQ(cli::read_bytes(dir.file("a.cns")), a);
        EXPECT_EQ(cli::read_bytes(dir.file("sub/b.cns")), a);
        EXPECT_EQ(dir.entries(), (Names{"a.cns", "chr.def", "sub"}));
        EXPECT_EQ(cli::folder_entries(dir.file("sub")), Names{"b.cns"});
    }
}

// Every "Can't read" and "Error writing file" gets the system's reason on
// standard error; standard output is as before.
TEST(Reasons, OnStandardError) {
    cli::TempDir dir;
    cli::Result r = cli::run({"none.cns", "2"}, in(dir, "y"));
    expect_run(r, 1, "Can't read none.cns\n");
    // The system's message for a missing file: strerror's, or Windows's own.
    const std::string missing = cli::on_windows() ? "File not found." : std::strerror(ENOENT);
    EXPECT_EQ(r.err, cli::console("hitscale: none.cns: " + missing + "\n"));

    if (cli::on_windows()) return;  // the rest needs a POSIX file-size limit
    const std::string big = "[State 1]\ntype = LifeAdd\nvalue = -10\n" + std::string(300000, ';') + "\n";
    cli::write_bytes(dir.file("big.cns"), big);
    cli::Options options = in(dir, "y");
    options.file_size_limit = 100000;
    r = cli::run({"-q", "big.cns", "2"}, options);
    expect_run(r, 1, "Save (y/n)? y\nError writing file\n");
    EXPECT_EQ(r.err, std::string("hitscale: big.cns: ") + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(cli::read_bytes(dir.file("big.cns")), big);
}

// Names as long as the system allows (255 bytes here): the temporary names
// stay within the limit, and a backup name that would not is refused before
// anything is written, after the answer for one file and before the prompt
// for a character.
TEST(LongNames, SavedWhereTheSystemCanHoldThem) {
    if (cli::on_windows()) GTEST_SKIP() << "the limit in bytes is the Linux one";
    const std::string before = "[State 1]\ntype = LifeAdd\nvalue = -10\n";
    const std::string after = "[State 1]\r\ntype = LifeAdd\r\nvalue = -20\r\n";
    auto name_of = [](size_t length) { return std::string(length - 4, 'n') + ".cns"; };
    struct Row {
        size_t length;
        bool backup;
        bool saved;
    };
    for (const Row &row : {Row{255, false, true}, Row{251, true, true}, Row{252, true, false}, Row{255, true, false}}) {
        SCOPED_TRACE(testing::Message() << row.length << (row.backup ? " with -b" : ""));
        cli::TempDir dir;
        const std::string name = name_of(row.length);
        cli::write_bytes(dir.file(name), before);
        const cli::Result r = cli::run({row.backup ? "-qb" : "-q", name, "2"}, in(dir, "y"));
        if (row.saved) {
            expect_run(r, 0, "Save (y/n)? y\nSaved.\n\n");
            EXPECT_EQ(cli::read_bytes(dir.file(name)), after);
            EXPECT_EQ(dir.entries(), row.backup ? (Names{name, name + ".bak"}) : Names{name});
        } else {
            expect_run(r, 1, "Save (y/n)? y\nError writing file\n");
            EXPECT_EQ(r.err, "hitscale: " + name + ": " + std::strerror(ENAMETOOLONG) + "\n");
            EXPECT_EQ(cli::read_bytes(dir.file(name)), before);
            EXPECT_EQ(dir.entries(), Names{name});
        }
    }

    cli::TempDir dir;
    const std::string name = name_of(252);
    cli::write_bytes(dir.file("chr.def"), "[Files]\ncns = a.cns\nst = " + name + "\n");
    cli::write_bytes(dir.file("a.cns"), before);
    cli::write_bytes(dir.file(name), before);
    const cli::Result r = cli::run({"-qb", "chr.def", "2"}, in(dir, "y"));
    expect_run(r, 1, "Can't write " + name + "\n");
    EXPECT_EQ(r.err, "hitscale: " + name + ": " + std::strerror(ENAMETOOLONG) + "\n");
    EXPECT_EQ(cli::read_bytes(dir.file("a.cns")), before);
    EXPECT_EQ(dir.entries(), (Names{"a.cns", "chr.def", name}));
}

// A large file is scaled whole: every state's value, and no other byte.
TEST(LargeFiles, EveryStateIsScaledAndNothingElseChanges) {
    cli::TempDir dir;
    std::string before;
    std::string after;
    int states = 0;
    while (before.size() < (size_t{17} << 20)) {
        const std::string end = states % 5 == 0 ? "\n" : "\r\n";
        const std::string head = "[State " + std::to_string(states) + ", 1]" + end + "type = HitDef" + end;
        const int hit = states % 97;
        std::string old_value = "damage = " + std::to_string(hit);
        std::string new_value = "damage = " + std::to_string(hit * 2);
        if (states % 3 == 0) {
            // The comment keeps its column where the new value leaves room.
            old_value += "   ";
            new_value.resize(std::max(new_value.size() + 1, old_value.size()), ' ');
            old_value += "; a note";
            new_value += "; a note";
        }
        const std::string comment = "; " + std::string(states % 40, 'c') + end;
        before += head + old_value + end + comment;
        after += head + new_value + end + comment;
        ++states;
    }
    cli::write_bytes(dir.file("big.cns"), before);
    expect_run(cli::run({"-q", "-l", "big.cns", "2"}, in(dir, "y")), 0, "Save (y/n)? y\nSaved.\n\n");
    EXPECT_TRUE(cli::read_bytes(dir.file("big.cns")) == after) << states << " states";
}

namespace {

// A file of many sections, what the report of a run over it prints and what
// the run saves: with -a (all_controllers) LifeAdds of a known negative
// state and of state 0, which the character runs, are left alone; with `only` (the states of a -r list) only sections
// of those states are looked at.
struct ManySections {
    std::string before, after, report;
    int scaled = 0, left = 0;
};

ManySections many_sections(int count, bool all_controllers, const std::vector<int> *only) {
    const char *const statedefs[] = {"-2", "-1", "0", "1000", "x"};
    ManySections m;
    int line = 0;
    const auto add = [&](const std::string &text, const std::string &new_text) {
        m.before += text + "\r\n";
        m.after += new_text + "\r\n";
        ++line;
    };
    const char *statedef = nullptr;
    for (int i = 0; i < count; ++i) {
        // A long stretch without a Statedef.
        if (i % 9 == 1 && (i < count / 3 || i > count * 2 / 3)) {
            statedef = statedefs[(i / 9) % 5];
            add(std::string("[Statedef ") + statedef + ", s]", std::string("[Statedef ") + statedef + ", s]");
            continue;
        }
        const bool known = statedef && statedef[0] != 'x';
        const int number = known ? std::atoi(statedef) : 0;
        const bool picked = !only || (known && std::count(only->begin(), only->end(), number) > 0);
        const std::string header = "[State " + std::to_string(i) + ", " + std::to_string(i % 4) + "]";
        add(header, header);
        if (i % 7 == 3) add("; a note", "; a note");
        const std::string head = "%4d: " + header;
        char shown[160];
        if (i % 3 == 0) {
            add("type = HitDef", "type = HitDef");
            const int hit = i % 101, guard = i % 4;
            const std::string old_value = "damage = " + std::to_string(hit) + (guard ? ", " + std::to_string(guard) : "");
            const std::string new_value = "damage = " + std::to_string(picked ? 2 * hit : hit) +
                                          (guard ? ", " + std::to_string(guard) : "");
            add(old_value, new_value);
            if (!picked) continue;
            std::snprintf(shown, sizeof shown, "%4d: %s HitDef: damage (%d,%d) -> (%d,%d)\n", line, header.c_str(),
                          hit, guard, 2 * hit, guard);
            ++m.scaled;
        } else if (i % 3 == 1) {
            add("type = LifeAdd", "type = LifeAdd");
            const int value = -(i % 89);
            // 0 is a state the engine sends the character into; 1000 no one enters.
            const bool own = all_controllers && known && number < 1000;
            add("value = " + std::to_string(value),
                "value = " + std::to_string(picked && !own ? 2 * value : value));
            if (!picked) continue;
            if (own)
                std::snprintf(shown, sizeof shown, "%4d: %s LifeAdd: value (%d) left unchanged: own life in state %d\n",
                              line, header.c_str(), value, number);
            else
                std::snprintf(shown, sizeof shown, "%4d: %s LifeAdd: value (%d) -> (%d)\n", line, header.c_str(),
                              value, 2 * value);
            ++(own ? m.left : m.scaled);
        } else {
            add("type = ChangeState", "type = ChangeState");
            add("value = 5", "value = 5");
            continue;
        }
        m.report += shown;
    }
    return m;
}

}  // namespace

// A file of many sections is scaled and reported in its order: each section
// in the state of the last Statedef above it, -r applied, and nothing else
// saved.
TEST(LargeFiles, ManySectionsAreReportedAndSavedInTheirOrder) {
    const int count = 80 * 1024;
    const std::vector<int> list = {0, 1000};
    struct Row {
        Args args;
        bool all_controllers;
        const std::vector<int> *only;
    };
    const std::vector<Row> rows = {
        {{"big.cns", "2"}, false, nullptr},
        {{"-a", "big.cns", "2"}, true, nullptr},
        {{"-ar", "0,1000", "big.cns", "2"}, true, &list},
        {{"-qa", "big.cns", "2"}, true, nullptr},
    };
    for (const Row &row : rows) {
        cli::TempDir dir;
        const ManySections m = many_sections(count, row.all_controllers, row.only);
        cli::write_bytes(dir.file("big.cns"), m.before);
        const cli::Result r = cli::run(row.args, in(dir, "y"));
        std::string out;
        if (row.args[0] != "-qa") {
            out = m.report;
            if (row.all_controllers)
                out += "Summary: scaled " + std::to_string(m.scaled) + ", left unchanged " + std::to_string(m.left) +
                       ", passed over 0, files to save 1\n";
        }
        expect_run(r, 0, out + "Save (y/n)? y\nSaved.\n\n");
        EXPECT_TRUE(cli::read_bytes(dir.file("big.cns")) == m.after) << row.args[0];
    }
}

// End-to-end: a file that ends in a Ctrl-Z, as DOS editors leave them, comes
// back with every byte from the Ctrl-Z on, behind the saved lines.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the command-line program on a file in a temporary folder, answers its save prompt with "y",
// and compares the exit status, the console text and the bytes of the saved file with the row's.
TEST(CtrlZ, BytesFromTheCtrlZOnAreSavedBack) {
    struct Row {
        const char *what;
        std::vector<std::string> args;
        std::string before;
        std::string out;
        std::string after;
    };
    const std::string states =
        "; Demo\r\n"
        "[State 200, 1]\r\n"
        "type = HitDef\r\n"
        "damage = 30, 10   ; light\r\n";
    // In the second row the factor 1.5 turns 30,10 into 45,15. The "value = 10" behind the Ctrl-Z
    // stays 10 and is not reported, and the comment line that the Ctrl-Z cuts gains a CR LF in
    // front of it.
    const std::vector<Row> rows = {
        {"nothing to scale", {"chr.cns", "1.5"}, "[Statedef 200]\r\ntype = S\r\n\x1a", "Save (y/n)? y\nSaved.\n\n",
         "[Statedef 200]\r\ntype = S\r\n\x1a"},
        {"a value scaled in front of a Ctrl-Z in a comment",
         {"-g", "chr.cns", "1.5"},
         states + "; old: damage = 20\x1a[State 200, 2]\r\ntype = LifeAdd\r\nvalue = 10\r\n\x1a",
         "   4: [State 200, 1] HitDef: damage (30,10) -> (45,15)\nSave (y/n)? y\nSaved.\n\n",
         "; Demo\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 45, 15   ; light\r\n; old: damage = 20\r\n"
         "\x1a[State 200, 2]\r\ntype = LifeAdd\r\nvalue = 10\r\n\x1a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        cli::write_bytes(dir.file("chr.cns"), row.before);
        cli::Options options;
        options.input = "y";
        // The arguments name chr.cns without a folder, so the program has to start in this one.
        options.cwd = dir.path();
        const cli::Result r = cli::run(row.args, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cli::console(row.out));
        EXPECT_EQ(cli::read_bytes(dir.file("chr.cns")), row.after);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"chr.cns"});
    }
}

}  // namespace

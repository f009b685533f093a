// The balance page of -p, end to end: what the page of a made-up game
// holds and that it is well formed, its option and refusals, a row of state
// files given directly, and the line that ends each character's report.
#include "cli_harness.h"
#include "page_game.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

class BalancePage : public testing::Test {
protected:
    void SetUp() override { cli::write_tree(dir_.path(), page_game::files()); }
    cli::Result go(const Args &args, const std::string &answer = "") const {
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        options.environment = {{"SOURCE_DATE_EPOCH", "86400"}};
        return cli::run(args, options);
    }
    std::string read(const std::string &name) const { return cli::read_bytes(dir_.file(name)); }

    cli::TempDir dir_;
};

bool holds(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The figures of a roster, from the page and from the table of the same run.
TEST_F(BalancePage, OfARosterHoldsEveryCharacterAndTheTablesFigures) {
    const Args args = {"-gaen", "-p", "page.html", "-tgame.csv", "game/data/select.def", "0.8"};
    const cli::Result r = go(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holds(r.out, cli::console("  game/chars/beta/beta.def: scaled 11, left unchanged 0, passed over 0, "
                                          "files to save 1\ngame/chars/gamma/gamma.def:\n")))
        << r.out;
    EXPECT_TRUE(holds(r.out, cli::console(
                                 "  game/chars/delta/delta.def: scaled 0, left unchanged 0, passed over 0, files to save 0\n"
                                 "game/chars/alpha/alt.def:\n"
                                 "game/chars/alpha/alpha.cns: named before, left alone\n"
                                 "game/chars/alpha/moves.st: named before, left alone\n"
                                 "  game/chars/alpha/alt.def: scaled 0, left unchanged 0, passed over 0, files to save 0\n"
                                 "game/chars/ghost/ghost.def: no such character, left alone\n"
                                 "game/chars/epsilon/epsilon.def:\n"
                                 "game/chars/epsilon/epsilon.def:\n"
                                 "  game/chars/epsilon/epsilon.def: scaled 0, left unchanged 0, passed over 0, files to save 0\n"
                                 "Summary: scaled 33, left unchanged 0, passed over 0, files to save 3\n"
                                 "Dry run: nothing saved.\n\n")))
        << r.out;
    const std::string page = read("page.html");
    EXPECT_EQ(page_game::unclosed(page), "");
    for (const char *part : {"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
                             "@media print", ".scroll{overflow-x:auto", "<time>1970-01-02T00:00:00Z</time>",
                             "<code>hitscale -gaen -p page.html -tgame.csv game/data/select.def 0.8</code>",
                             "<dt>Factor 0.8</dt><dd>game/data/select.def</dd>", "-a on, -e on, -g on",
                             "<li>game/chars/ghost/ghost.def: no such character, left alone</li>"})
        EXPECT_TRUE(holds(page, part)) << part;
    // Nothing to fetch: no source, link or script from elsewhere.
    for (const char *part : {"src=", "href=", "<link", "@import", "url("}) EXPECT_FALSE(holds(page, part)) << part;

    // A row per character in run order, each name escaped, with its constants.
    size_t at = 0;
    for (const std::string &name : page_game::names()) {
        std::string escaped = name;
        for (size_t i; (i = escaped.find('&')) != std::string::npos && escaped.compare(i, 5, "&amp;") != 0;)
            escaped.replace(i, 1, "&amp;");
        for (size_t i; (i = escaped.find('<')) != std::string::npos;) escaped.replace(i, 1, "&lt;");
        for (size_t i; (i = escaped.find('>')) != std::string::npos;) escaped.replace(i, 1, "&gt;");
        const size_t row = page.find("<tr data-character=\"" + escaped + "\">", at);
        ASSERT_NE(row, std::string::npos) << name;
        at = row;
    }
    EXPECT_TRUE(holds(page, "<td data-v=\"1400.0\">1400</td><td data-v=\"120.0\">120</td><td data-v=\"130.0\">130</td>"));
    EXPECT_TRUE(holds(page, "<td data-v=\"900.0\">900</td><td>not known *</td><td>not known</td>"));
    EXPECT_TRUE(holds(page, "<td class=\"name\">Delta</td><td data-v=\"1000.0\">1000</td><td data-v=\"90.0\">90</td>"
                            "<td data-v=\"95.0\">95</td>"));
    // A leading integer, as the engine reads it; tabs as white space.
    EXPECT_TRUE(holds(page, "<td class=\"name\">Epsilon</td><td data-v=\"1100.0\">1100</td><td data-v=\"105.0\">105</td>"
                            "<td data-v=\"1.0\">1</td>"));
    EXPECT_TRUE(holds(page, "shares its files with Alpha &amp; &lt;Omega&gt;"));
    // Alpha's light hits 20, 22, 24 and an expression; Beta's 55, 60, 70 at attack 120.
    EXPECT_TRUE(holds(page, "<td data-v=\"4\">3 of 4 with a number</td><td data-v=\"22.0\">22.0 &#8594; 18.0</td>"
                            "<td data-v=\"24.0\">24.0 &#8594; 19.0</td>"));
    EXPECT_TRUE(holds(page, "<td data-v=\"84.0\">84.0 &#8594; 67.2</td>"));
    // The roster's light median is 22 (of 22, 72 and 21): Beta is marked.
    EXPECT_TRUE(holds(page, "; roster median 22.0; standard 20</figcaption>"));
    EXPECT_TRUE(holds(page, "<g class=\"bar high\" data-character=\"Beta\" data-class=\"light\""));
    EXPECT_TRUE(holds(page, "<g class=\"bar\" data-character=\"gamma\" data-class=\"throw\" "
                            "data-median-before=\"95.0\" data-median-after=\"76.0\">"));

    const std::map<std::string, std::string> names = {{"game/chars/alpha/alpha.def", "Alpha & <Omega>"},
                                                      {"game/chars/beta/beta.def", "Beta"},
                                                      {"game/chars/gamma/gamma.def", "gamma"}};
    const auto bars = page_game::bars_from_table(page_game::read_csv(read("game.csv")), names);
    EXPECT_EQ(bars.size(), 3u * 8);  // three characters with hits in every class
    EXPECT_EQ(page_game::bars_in(page), bars);

    // The same run again: the same page, byte for byte.
    const std::string first = page;
    ASSERT_EQ(go(args).status, 0);
    EXPECT_EQ(read("page.html"), first);
}

// -p takes its file as -t does, in bundles too; the page is written after
// the table, with -n too, and only by a run that gets so far.
TEST_F(BalancePage, OptionAndRefusals) {
    cli::write_bytes(dir_.file("hero.html"), "[State 1]\ntype = HitDef\nattr = S, NA\ndamage = 10\n");
    struct Case {
        Args args;
        int status;
        std::string out;
        std::string written;  // the file the run writes, "" for none
    };
    const std::string report = "   4: [State 1] HitDef: damage (10,0) -> (8,0)\n";
    const std::vector<Case> cases = {
        {{"-p"}, 1, "Error: no file for -p\n", ""},
        {{"-np", "", "hero.html", "0.8"}, 1, "Error: no file for -p\n", ""},
        {{"-p", "page.htm", "hero.html", "0.8"}, 1, "Error: the page must end in .html: page.htm\n", ""},
        {{"-np", "Page.HTML", "hero.html", "0.8"}, 0, report + "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\nDry run: nothing saved.\n\n", "Page.HTML"},
        {{"-gnpx.html", "hero.html", "0.8"}, 0, report + "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\nDry run: nothing saved.\n\n", "x.html"},
        {{"-p", "hero.html", "hero.html", "0.8"}, 1, "Error: the page can't be written over hero.html\n", ""},
        {{"-n", "-p", "./hero.html", "game/data/select.def", "hero.html", "0.8"}, 1, "", ""},
        {{"-n", "-p", "nowhere/page.html", "hero.html", "0.8"}, 1, report + "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\nCan't write nowhere/page.html\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const cli::Result r = go(c.args, "n");
        EXPECT_EQ(r.status, c.status);
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, cli::console(c.out));
        } else {
            EXPECT_TRUE(holds(r.out, cli::console("Error: the page can't be written over hero.html\n"))) << r.out;
        }
        for (const std::string &name : cli::folder_entries(dir_.path())) {
            if (name == "game" || name == "hero.html") continue;
            EXPECT_EQ(name, c.written);
            std::remove(dir_.file(name).c_str());
        }
        EXPECT_EQ(read("hero.html"), "[State 1]\ntype = HitDef\nattr = S, NA\ndamage = 10\n");
    }
}

// State files given directly make one row named by their paths, with no
// constants and no line of their own in the report. Light hits 20, 22, 24,
// 55, 60 and 70: the median of an even count is the mean of the middle two.
TEST_F(BalancePage, StateFilesGivenDirectlyMakeOneRow) {
    const cli::Result r = go({"-nq", "-p", "p.html", "game/chars/alpha/moves.st", "game/chars/beta/moves.st", "0.5"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, cli::console("Dry run: nothing saved.\n\n"));
    const std::string page = read("p.html");
    EXPECT_EQ(page_game::unclosed(page), "");
    EXPECT_TRUE(holds(page, "<tr data-character=\"game/chars/alpha/moves.st, game/chars/beta/moves.st\"><td "
                            "class=\"name\">game/chars/alpha/moves.st, game/chars/beta/moves.st</td><td></td><td></td>"
                            "<td></td><td data-v=\"8\">6 of 8 with a number</td><td data-v=\"39.5\">39.5 &#8594; 20.0</td>"));
    EXPECT_TRUE(holds(page, "<dt>Factor 0.5</dt><dd>game/chars/alpha/moves.st, game/chars/beta/moves.st</dd>"));
    EXPECT_TRUE(holds(page, "Without -a, throws, projectiles and the character's own costs are not told apart."));
}

}  // namespace

// End-to-end: a game's balance file, applied to the originals, again and
// again to the same result, undone, an edited file left alone and adopted,
// the errors of the file, and ordinary runs that leave balanced files alone.
#include "cli_harness.h"
#include "game_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

using cli::expect_run;

namespace {

// A made-up game: kfm (light and hard normals, a hyper, a throw whose
// TargetLifeAdd lies in the state its p1stateno names), red (CR LF line
// ends, a projectile) and zed, a .zss character.
const char kSelect[] = "[Characters]\nkfm\nred/red.def, stages/x.def\nzed\n";
const char kKfmDef[] = "[Files]\ncns = kfm.cns\n";
const char kKfmCns[] =
    "[Statedef 200]\n"
    "[State 200, jab]\ntype = HitDef\nattr = S, NA\ndamage = 30, 10\n"
    "[State 200, kick]\ntype = HitDef\nattr = S, NA\nanimtype = Hard\ndamage = 60\n"
    "[Statedef 3000]\n"
    "[State 3000, super]\ntype = HitDef\nattr = S, HA\ndamage = 100\n"
    "[Statedef 800]\n"
    "[State 800, grab]\ntype = HitDef\nattr = S, NT\np1stateno = 810\n"
    "[Statedef 810]\n"
    "[State 810, throw]\ntype = TargetLifeAdd\nvalue = -80\n";
const char kRedDef[] = "[Files]\r\ncns = red.cns\r\n";
const char kRedCns[] =
    "[Statedef 1000]\r\n"
    "[State 1000, fire]\r\ntype = Projectile\r\nattr = S, SP\r\ndamage = 50, 5\r\n"
    "[State 1000, poke]\r\ntype = HitDef\r\nattr = C, NA\r\nanimtype = Medium\r\ndamage = 25\r\n";
const char kZedDef[] = "[Files]\ncns = zed.zss\n";
const char kZedZss[] =
    "[StateDef 200]\n"
    "HitDef{attr: S, NA; damage: 40, 10}\n"
    "[StateDef 3000]\n"
    "HitDef{attr: A, HP; damage: 200}\n";

// The factor 0.8; red 0.5; kfm's hyper 0.6.
const char kBalance[] =
    "[Balance]\n"
    "roster = select.def   ; beside this file\n"
    "factor = 0.8\n"
    "\n"
    "[Factors]\n"
    "red/red.def = 0.5\n"
    "kfm.hyper = 0.6\n";

Files game() {
    return {{"data/select.def", kSelect},  {"data/balance.def", kBalance}, {"chars/kfm/kfm.def", kKfmDef},
            {"chars/kfm/kfm.cns", kKfmCns}, {"chars/red/red.def", kRedDef},  {"chars/red/red.cns", kRedCns},
            {"chars/zed/zed.def", kZedDef}, {"chars/zed/zed.zss", kZedZss}};
}

const char kReport[] =
    "chars/kfm/kfm.def:\n"
    "chars/kfm/kfm.cns:\n"
    "   5: [State 200, jab] HitDef: damage (30,10) -> (24,10)\n"
    "  10: [State 200, kick] HitDef: damage (60,0) -> (48,0)\n"
    "  15: [State 3000, super] HitDef: damage (100,0) -> (60,0)\n"
    "  24: [State 810, throw] TargetLifeAdd: value (-80) -> (-64)\n"
    "  chars/kfm/kfm.def: scaled 4, left unchanged 0, passed over 0, files to save 1\n"
    "chars/red/red.def:\n"
    "chars/red/red.cns:\n"
    "   5: [State 1000, fire] Projectile: damage (50,5) -> (25,5)\n"
    "  10: [State 1000, poke] HitDef: damage (25,0) -> (13,0)\n"
    "  chars/red/red.def: scaled 2, left unchanged 0, passed over 0, files to save 1\n"
    "chars/zed/zed.def:\n"
    "chars/zed/zed.zss:\n"
    "   2: [StateDef 200] HitDef: damage (40,10) -> (32,10)\n"
    "   4: [StateDef 3000] HitDef: damage (200,0) -> (160,0)\n"
    "  chars/zed/zed.def: scaled 2, left unchanged 0, passed over 0, files to save 1\n"
    "Summary: scaled 8, left unchanged 0, passed over 0, files to save 3\n";

const char kSaved[] = "Save (y/n)? y\nSaved.\n\n";

class Balance : public testing::Test, public GameDir {};

}  // namespace

// The first run scales every file from its original by its character's and
// class's factor; a second run finds each file balanced: "Nothing to save.",
// not a byte of any file or of the ledger changed.
TEST_F(Balance, AppliedAgainChangesNothing) {
    put(game());
    expect_run(go({"-y", "data/balance.def"}), 0, std::string(kReport) + kSaved);
    const Files after = files();
    EXPECT_EQ(after.at("data/balance.originals/chars/kfm/kfm.cns"), kKfmCns);
    EXPECT_EQ(after.at("data/balance.originals/chars/red/red.cns"), kRedCns);
    EXPECT_EQ(after.at("data/balance.originals/chars/zed/zed.zss"), kZedZss);
    EXPECT_EQ(after.at("chars/zed/zed.zss"),
              "[StateDef 200]\nHitDef{attr: S, NA; damage: 32, 10}\n[StateDef 3000]\nHitDef{attr: A, HP; damage: 160}\n");
    const std::string ledger_text = ledger();
    EXPECT_EQ(ledger_text.substr(0, 18), "hitscale ledger 1\n");
    EXPECT_NE(ledger_text.find("chars/kfm/kfm.cns\t"), std::string::npos);
    EXPECT_NE(ledger_text.find("\t-\t0.800000012 hyper=0.600000024\t2027-01-15T08:00:00Z\n"), std::string::npos);

    std::string report = kReport;
    for (size_t at; (at = report.find("files to save 1")) != std::string::npos || (at = report.find("files to save 3")) != std::string::npos;)
        report.replace(at, 15, "files to save 0");
    expect_run(go({"-y", "data/balance.def"}), 0, report + "Nothing to save.\n\n");
    EXPECT_EQ(files(), after);
    expect_run(go({"-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
    EXPECT_EQ(files(), after);

    // The page of -p: each character's factors, its hits original -> new.
    expect_run(go({"-q", "-p", "page.html", "data/balance.def"}), 0, "Nothing to save.\n\n");
    Files with_page = files();
    const std::string page = with_page["page.html"];
    with_page.erase("page.html");
    EXPECT_EQ(with_page, after);
    for (const char *text : {"<dt>Factor 0.8 hyper=0.6</dt><dd>chars/kfm/kfm.def</dd>",
                             "<dt>Factor 0.5</dt><dd>chars/red/red.def</dd>",
                             "<code>hitscale -q -p page.html data/balance.def</code>", "-a on, -e on, -g off"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// 0.8 then 0.7 gives what a fresh balance at 0.7 gives, byte for byte; and
// --undo gives back every original and removes the originals folder.
TEST_F(Balance, ChangedFactorIsAFreshRunAndUndoGivesBackEveryByte) {
    put(game());
    const Files before = files();
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    std::string seven = kBalance;
    seven.replace(seven.find("0.8"), 3, "0.7");
    put({{"data/balance.def", seven}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    const Files twice = chars();

    {
        GameDir fresh;
        fresh.put(game());
        fresh.put({{"data/balance.def", seven}});
        expect_run(fresh.go({"-y", "-q", "data/balance.def"}), 0, kSaved);
        EXPECT_EQ(fresh.chars(), twice);
        EXPECT_EQ(fresh.ledger(), ledger());
    }

    // At factor 1 every file gets its original back, and the originals
    // folder goes; then the balance again at 0.7.
    put({{"data/balance.def", "[Balance]\nroster = select.def\n"}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    Files at_one = before;
    at_one["data/balance.def"] = "[Balance]\nroster = select.def\n";
    EXPECT_EQ(files(), at_one);
    put({{"data/balance.def", seven}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    EXPECT_EQ(chars(), twice);

    expect_run(go({"-y", "--undo", "data/balance.def"}), 0,
               "chars/kfm/kfm.cns: original back\n"
               "chars/red/red.cns: original back\n"
               "chars/zed/zed.zss: original back\n" +
                   std::string(kSaved));
    Files undone = before;
    undone["data/balance.def"] = seven;
    EXPECT_EQ(files(), undone);
    expect_run(go({"-y", "--undo", "data/balance.def"}), 0, "Nothing to save.\n\n");
}

// A state file that its .def names with '\\' between folders, as many a
// character's .def does: the ledger names it with '/', a second run has
// nothing to save, and --undo gives back every byte.
TEST_F(Balance, AFileNamedWithBackslashesIsUndone) {
    const std::string cns = "[Statedef 200]\r\n[State 200, jab]\r\ntype = HitDef\r\nattr = S, NA\r\ndamage = 30, 10\r\n";
    put({{"data/select.def", "[Characters]\nken\n"},
         {"data/balance.def", "[Balance]\nroster = select.def\nfactor = 0.5\n"},
         {"chars/ken/ken.def", "[Files]\r\ncns = States\\ken.cns\r\n"},
         {"chars/ken/States/ken.cns", cns}});
    const Files before = files();
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    EXPECT_EQ(files().at("chars/ken/States/ken.cns"),
              "[Statedef 200]\r\n[State 200, jab]\r\ntype = HitDef\r\nattr = S, NA\r\ndamage = 15, 10\r\n");
    EXPECT_NE(ledger().find("\nchars/ken/States/ken.cns\t"), std::string::npos) << ledger();
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
    expect_run(go({"-y", "--undo", "data/balance.def"}), 0, "chars/ken/States/ken.cns: original back\n" + std::string(kSaved));
    EXPECT_EQ(files(), before);
}

// A file edited since the balance was applied is neither reported nor
// counted nor saved, status 1, -n too; --adopt puts back each value the
// balance wrote, keeps the edit, and scales it once from the new original.
TEST_F(Balance, EditedFileLeftAloneThenAdopted) {
    put(game());
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    const std::string added = "[State 200, new]\ntype = HitDef\nattr = S, NA\ndamage = 10\n";
    std::string edited = cli::read_bytes(dir_.file("chars/kfm/kfm.cns"));
    edited.insert(edited.find("[Statedef 3000]"), added);
    put({{"chars/kfm/kfm.cns", edited}});
    const Files before = files();
    const char kEdited[] = "chars/kfm/kfm.cns: changed since the balance was applied, left alone\n";
    for (const Args &args : {Args{"-y", "-q", "data/balance.def"}, Args{"-n", "-q", "data/balance.def"}}) {
        expect_run(go(args), 1, std::string(kEdited) + (args[0] == "-n" ? "Dry run: nothing saved.\n\n" : "Nothing to save.\n\n"));
        EXPECT_EQ(files(), before);
    }
    expect_run(go({"-y", "-q", "--adopt", "chars/kfm/kfm.cns", "data/balance.def"}), 0,
               "   5: [State 200, jab] HitDef: damage (24, 10) put back to (30, 10)\n"
               "  10: [State 200, kick] HitDef: damage (48) put back to (60)\n"
               "  19: [State 3000, super] HitDef: damage (60) put back to (100)\n"
               "  28: [State 810, throw] TargetLifeAdd: value (-64) put back to (-80)\n"
               "chars/kfm/kfm.cns: adopted as its original, 4 values put back\n" +
                   std::string(kSaved));
    for (const char *name : {"chars/kfm/kfm.cns", "chars/red/red.def"}) {
        expect_run(go({"-y", "-q", "--adopt", name, "data/balance.def"}), 1,
                   std::string(name) +
                       (name[6] == 'k' ? ": not changed since the balance was applied, nothing to adopt\n"
                                       : ": not a file of the balance, nothing to adopt\n") +
                       "Nothing to save.\n\n");
    }
    std::string original = kKfmCns;
    original.insert(original.find("[Statedef 3000]"), added);
    EXPECT_EQ(cli::read_bytes(dir_.file("data/balance.originals/chars/kfm/kfm.cns")), original);

    GameDir fresh;
    Files fresh_game = game();
    fresh_game["chars/kfm/kfm.cns"] = original;
    fresh.put(fresh_game);
    expect_run(fresh.go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    EXPECT_EQ(chars(), fresh.chars());
    expect_run(go({"-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
}

// An ordinary run leaves the files of a balance's ledger alone, with -q too,
// and scales the rest as ever.
TEST_F(Balance, OrdinaryRunLeavesBalancedFilesAlone) {
    put(game());
    put({{"chars/solo.cns", "[Statedef 1]\n[State 1, a]\ntype = HitDef\ndamage = 10\n"}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    const Files balanced = chars();
    expect_run(go({"-y", "-q", "chars/kfm/kfm.def", "chars/solo.cns", "2"}), 0,
               "chars/kfm/kfm.cns: balanced by data/balance.def, left alone (change its factors there)\n" +
                   std::string(kSaved));
    Files expected = balanced;
    expected["solo.cns"] = "[Statedef 1]\r\n[State 1, a]\r\ntype = HitDef\r\ndamage = 20\r\n";
    EXPECT_EQ(chars(), expected);

    // A second balance of the game leaves the first one's files alone.
    put({{"other.def", "[Balance]\nroster = data/select.def\nfactor = 2\n"}});
    const std::string alone = ": balanced by data/balance.def, left alone (change its factors there)\n";
    expect_run(go({"-y", "-q", "other.def"}), 0,
               "chars/kfm/kfm.cns" + alone + "chars/red/red.cns" + alone + "chars/zed/zed.zss" + alone +
                   "Nothing to save.\n\n");
    EXPECT_EQ(chars(), expected);
}

// A class of one character wins over the character's factor, which wins
// over the roster-wide class; a value at factor 1 keeps its text; a
// character out of the roster is told and its files get their originals back.
TEST_F(Balance, FactorOfAValueAndCharactersLeavingTheRoster) {
    put(game());
    put({{"data/balance.def", "[Balance]\nroster = select.def\nhyper = 0.5\nthrow = 0.25\n"
                              "[Factors]\nKFM = 0.9\nkfm.HYPER = 0.1\nzed = 1\n"}});
    expect_run(go({"-y", "data/balance.def"}), 0,
               "chars/kfm/kfm.def:\n"
               "chars/kfm/kfm.cns:\n"
               "   5: [State 200, jab] HitDef: damage (30,10) -> (27,10)\n"
               "  10: [State 200, kick] HitDef: damage (60,0) -> (54,0)\n"
               "  15: [State 3000, super] HitDef: damage (100,0) -> (10,0)\n"
               "  24: [State 810, throw] TargetLifeAdd: value (-80) -> (-72)\n"
               "  chars/kfm/kfm.def: scaled 4, left unchanged 0, passed over 0, files to save 1\n"
               "chars/red/red.def:\n"
               "chars/red/red.cns:\n"
               "   5: [State 1000, fire] Projectile: damage (50, 5) left unchanged: factor 1\n"
               "  10: [State 1000, poke] HitDef: damage (25) left unchanged: factor 1\n"
               "  chars/red/red.def: scaled 0, left unchanged 2, passed over 0, files to save 0\n"
               "chars/zed/zed.def:\n"
               "chars/zed/zed.zss:\n"
               "   2: [StateDef 200] HitDef: damage (40, 10) left unchanged: factor 1\n"
               "   4: [StateDef 3000] HitDef: damage (200) left unchanged: factor 1\n"
               "  chars/zed/zed.def: scaled 0, left unchanged 2, passed over 0, files to save 0\n"
               "Summary: scaled 4, left unchanged 4, passed over 0, files to save 1\n" +
                   std::string(kSaved));
    put({{"data/select.def", "[Characters]\nred/red.def\nzed\n"},
         {"data/balance.def", "[Balance]\nroster = select.def\nfactor = 0.5\n[Factors]\nkfm = 0.9\n"}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0,
               "kfm: not in the roster, left alone\n"
               "chars/kfm/kfm.cns: no longer in the balance, its original back\n" +
                   std::string(kSaved));
    EXPECT_EQ(cli::read_bytes(dir_.file("chars/kfm/kfm.cns")), kKfmCns);
    EXPECT_EQ(ledger().find("chars/kfm/"), std::string::npos);
}

// Errors of the balance file and of the command line: the message, status
// 1, nothing saved.
TEST_F(Balance, ErrorsSaveNothing) {
    put(game());
    put({{"outside/balance.def", "[Balance]\nroster = ../data/select.def\n"}});
    const Files before = files();
    struct Case {
        std::string balance;  // data/balance.def; empty: as the game has it
        Args args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"[Balance]\nroster = select.def\n[Factors]\nkfm = 0\n", {}, "data/balance.def:4: not a factor above 0: 0\n"},
        {"[Balance]\nroster = select.def\nfactor = 1e\n", {}, "data/balance.def:3: not a factor above 0: 1e\n"},
        {"[Balance]\nroster = select.def\n[Factors]\nkfm.jab = 0.5\n", {}, "data/balance.def:4: unknown class jab\n"},
        {"[Balance]\nroster = select.def\nspeed = 2\n", {}, "data/balance.def:3: unknown key speed\n"},
        {"[Balance]\nroster = select.def\n[Factors]\nghost = 0.5\n", {}, "data/balance.def:4: unknown key ghost\n"},
        {"[Balance]\nroster = select.def\nguard = 2\n", {}, "data/balance.def:3: guard must be 0 or 1: 2\n"},
        {"[Balance]\n; no roster\nfactor = 0.5\n", {}, "data/balance.def:1: no roster named (roster = select.def)\n"},
        {"", {"outside/balance.def"}, "Error: the balance file is outside the game\n"},
        {"", {"data/balance.def", "0.5"}, "Error: a balance file takes its factors from the file\n"},
        {"", {"data/balance.def", "chars/kfm/kfm.def", "0.5"}, "Error: a balance file runs alone\n"},
        {"", {"-g", "data/balance.def"}, "Error: a balance file decides -g itself\n"},
        {"", {"-ya", "data/balance.def"}, "Error: a balance file decides -a itself\n"},
        {"", {"-r", "200", "data/balance.def"}, "Error: a balance file decides -r itself\n"},
        {"", {"--undo", "chars/kfm/kfm.def", "0.5"}, "Error: --undo takes a balance file alone\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance + " / " + (c.args.empty() ? "" : c.args[0]));
        put({{"data/balance.def", c.balance.empty() ? kBalance : c.balance}});
        Args args = c.args.empty() ? Args{"data/balance.def"} : c.args;
        args.insert(args.begin(), "-y");
        expect_run(go(args), 1, c.out);
        Files now = files();
        now["data/balance.def"] = kBalance;
        EXPECT_EQ(now, before);
    }
}

// Two entries in folders of one name: the key of that name names both,
// which is an error at its line.
TEST_F(Balance, KeyNamingTwoCharacters) {
    put(game());
    put({{"chars/team/kfm/kfm.def", kKfmDef},
         {"chars/team/kfm/kfm.cns", kKfmCns},
         {"chars/old/kfm/kfm.def", kKfmDef},
         {"chars/old/kfm/kfm.cns", kKfmCns},
         {"data/select.def", "[Characters]\nteam/kfm\nold/kfm\n"},
         {"data/balance.def", "[Balance]\nroster = select.def\n[Factors]\nKfm = 0.5\n"}});
    const Files before = files();
    expect_run(go({"-y", "data/balance.def"}), 1,
               "data/balance.def:4: Kfm names two characters: chars/team/kfm/kfm.def and chars/old/kfm/kfm.def\n");
    EXPECT_EQ(files(), before);
}

// The ledger is refused when a path in it leads out of the game's chars
// folder, or through a link.
TEST_F(Balance, LedgerOutsideTheGameIsRefused) {
    if (cli::on_windows()) GTEST_SKIP() << "links";
    put(game());
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    const std::string good = ledger();
    const std::vector<std::pair<std::string, std::string>> swaps = {{"chars/kfm/", "chars/../../x/"},
                                                                    {"chars/kfm/", "data/kfm/"}};
    for (const auto &swap : swaps) {
        std::string bad = good;
        bad.replace(bad.find(swap.first), swap.first.size(), swap.second);
        put({{"data/balance.originals/ledger.txt", bad}});
        const cli::Result r = go({"-y", "data/balance.def"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("Error: the ledger is refused: "), 0u) << r.out;
    }
    // A link in the game (zed's folder) or among the originals (red's).
    const std::vector<std::pair<std::string, std::string>> links = {{"chars/zed", "zed_elsewhere"},
                                                                    {"data/balance.originals/chars/red", "red_kept"}};
    for (const auto &link : links) {
        put({{"data/balance.originals/ledger.txt", good}});
        ASSERT_EQ(rename(dir_.file(link.first).c_str(), dir_.file(link.second).c_str()), 0);
        ASSERT_EQ(symlink(dir_.file(link.second).c_str(), dir_.file(link.first).c_str()), 0);
        const cli::Result r = go({"-y", "data/balance.def"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Error: the ledger is refused: "), std::string::npos) << r.out;
        ASSERT_EQ(unlink(dir_.file(link.first).c_str()), 0);
        ASSERT_EQ(rename(dir_.file(link.second).c_str(), dir_.file(link.first).c_str()), 0);
    }
    expect_run(go({"-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
}

// A file that two characters' .defs name: left alone, status 1, when their
// factors differ; scaled once when they agree.
TEST_F(Balance, SharedFileOfCharactersWhoseFactorsDiffer) {
    put({{"data/select.def", "[Characters]\na/a.def\na/b.def\n"},
         {"chars/a/a.def", "[Files]\ncns = common.cns\n"},
         {"chars/a/b.def", "[Files]\ncns = common.cns\n"},
         {"chars/a/common.cns", "[Statedef 1]\n[State 1, x]\ntype = HitDef\nattr = S, NA\ndamage = 10\n"},
         {"data/balance.def", "[Balance]\nroster = select.def\n[Factors]\na/a.def = 0.5\na/b.def = 0.7\n"}});
    const Files before = files();
    expect_run(go({"-y", "-q", "data/balance.def"}), 1,
               "chars/a/common.cns: shared by chars/a/a.def and chars/a/b.def, whose factors differ, left alone\n"
               "chars/a/common.cns: named before, left alone\n"
               "Nothing to save.\n\n");
    EXPECT_EQ(files(), before);
    put({{"data/balance.def", "[Balance]\nroster = select.def\nfactor = 0.5\n[Factors]\na/a.def = 0.5\n"}});
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, "chars/a/common.cns: named before, left alone\n" + std::string(kSaved));
    EXPECT_EQ(cli::read_bytes(dir_.file("chars/a/common.cns")),
              "[Statedef 1]\n[State 1, x]\ntype = HitDef\nattr = S, NA\ndamage = 5\n");
}

// A save cut off after its files were in place and before its ledger was
// written as saved: the ledger still names the file's old bytes and what it
// was to become. -n tells; the next run writes the ledger as saved.
TEST_F(Balance, SaveCutOffBeforeItsLastLedgerIsFinished) {
    put(game());
    expect_run(go({"-y", "-q", "data/balance.def"}), 0, kSaved);
    const std::string settled = ledger();
    // kfm's line as the save left it before the files: written = original,
    // becoming = what it wrote.
    const size_t at = settled.find("chars/kfm/kfm.cns\t");
    std::vector<std::string> fields;
    for (size_t from = at, tab;; from = tab + 1) {
        tab = settled.find_first_of("\t\n", from);
        fields.push_back(settled.substr(from, tab - from));
        if (settled[tab] == '\n') break;
    }
    ASSERT_EQ(fields.size(), 6u);
    const std::string line = fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[3] + "\t";
    std::string cut = settled;
    cut.replace(cut.find(line), line.size(), fields[0] + "\t" + fields[1] + "\t" + fields[1] + "\t" + fields[2] + "\t");
    put({{"data/balance.originals/ledger.txt", cut}});
    const Files before = files();
    const char kCut[] = "A save of this balance was cut off; saving finishes it.\n";
    expect_run(go({"-n", "-q", "data/balance.def"}), 0, std::string(kCut) + "Dry run: nothing saved.\n\n");
    EXPECT_EQ(files(), before);
    expect_run(go({"-q", "data/balance.def"}), 0, std::string(kCut) + "The cut-off save is finished.\n\n");
    EXPECT_EQ(ledger(), settled);
    expect_run(go({"-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
}

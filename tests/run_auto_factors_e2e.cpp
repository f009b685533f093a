// End-to-end: a balance file whose factors are `auto`, on a made-up game
// with an outlier: the factors chosen and shown before the report, the
// files they give, the same run again, -o and its file run on the originals.
#include "cli_harness.h"
#include "game_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

using cli::expect_run;

namespace {

struct Move {
    const char *type;      // HitDef or Projectile
    const char *attr;
    const char *animtype;  // nullptr for none
    int hit;
};

// A character's .cns: [Data] with `attack`, then a state per move with its
// controller, every damage with a guard part of 1.
std::string cns(int attack, const std::vector<Move> &moves) {
    std::string text = "[Data]\nlife = 1000\nattack = " + std::to_string(attack) + "\ndefence = 100\n";
    int state = 200;
    for (const Move &m : moves) {
        const std::string n = std::to_string(state++);
        text += "\n[Statedef " + n + "]\ntype = S\n\n[State " + n + ", 1]\ntype = " + m.type +
                "\ntrigger1 = AnimElem = 2\nattr = " + m.attr + "\n";
        if (m.animtype) text += std::string("animtype = ") + m.animtype + "\n";
        text += "damage = " + std::to_string(m.hit) + ", 1\n";
    }
    return text;
}

// alpha's moves with each hit × `times`.
std::vector<Move> alpha_moves(int times) {
    std::vector<Move> moves;
    auto add = [&](const char *type, const char *attr, const char *anim, std::vector<int> hits) {
        for (int h : hits) moves.push_back(Move{type, attr, anim, h * times});
    };
    add("HitDef", "S, NA", "Light", {10, 12, 14});
    add("HitDef", "S, NA", "Medium", {20, 22, 24});
    add("HitDef", "C, NA", "Hard", {30, 33, 36});
    add("HitDef", "S, SA", nullptr, {50, 60, 70});
    add("HitDef", "S, HA", nullptr, {200, 250, 300});
    add("HitDef", "S, NT", nullptr, {80, 80, 90});
    add("Projectile", "S, NP", nullptr, {40, 40, 40});
    return moves;
}

// Four characters: alpha; beta at attack 150 with only 2 medium normals;
// gamma with 2 hits in all; delta, alpha with every hit doubled.
Files game() {
    std::vector<Move> beta = {
        {"HitDef", "S, NA", nullptr, 8},  {"HitDef", "S, NA", "light", 8},   {"HitDef", "S, NA", "LIGHT", 8},
        {"HitDef", "S, NA", "Med", 16},   {"HitDef", "S, NA", "Medium", 16}, {"HitDef", "S, NA", "Heavy", 24},
        {"HitDef", "S, NA", "Back", 24},  {"HitDef", "S, NA", "Up", 24},     {"HitDef", "S, SA", nullptr, 30},
        {"HitDef", "S, SA", nullptr, 40}, {"HitDef", "S, SA", nullptr, 50},  {"HitDef", "S, HA", nullptr, 150},
        {"HitDef", "S, HA", nullptr, 150}, {"HitDef", "S, HA", nullptr, 150}, {"HitDef", "S, NT", nullptr, 60},
        {"HitDef", "S, NT", nullptr, 60}, {"HitDef", "S, NT", nullptr, 60},
    };
    Files files = {{"data/select.def", "[Characters]\nalpha\nbeta\ngamma\ndelta\n"},
                   {"data/balance.def", "[Balance]\nroster = select.def\nfactor = auto\ntarget.hyper = 250\n"}};
    const std::pair<const char *, std::string> chars[] = {
        {"alpha", cns(100, alpha_moves(1))},
        {"beta", cns(150, beta)},
        {"gamma", cns(100, {{"HitDef", "S, SA", nullptr, 100}, {"HitDef", "S, HA", nullptr, 300}})},
        {"delta", cns(100, alpha_moves(2))},
    };
    for (const auto &[name, text] : chars) {
        const std::string n = name;
        files["chars/" + n + "/" + n + ".def"] = "[Files]\ncns = " + n + ".cns\n";
        files["chars/" + n + "/" + n + ".cns"] = text;
    }
    return files;
}

// What the run shows before its report.
const char kChosen[] =
    "  chars/alpha/alpha.def: light 1.00 (median 12.0, target 12), medium 1.50 (median 22.0, target 33), "
    "hard 1.09 (median 33.0, target 36), special 1.00 (median 60.0, target 60), hyper 1.00 (median 250.0, "
    "target 250), throw 1.13 (median 80.0, target 90), projectile 1.50 (median 40.0, target 60)\n"
    "  chars/beta/beta.def: normal 1.00 (median 24.0, target 24), special 1.00 (median 60.0, target 60), "
    "hyper 1.11 (median 225.0, target 250), throw 1.00 (median 90.0, target 90)\n"
    "  chars/gamma/gamma.def: special 1.00 (fewer than 3 hits in all), hyper 1.00 (fewer than 3 hits in all)\n"
    "  chars/delta/delta.def: light 0.50 (median 24.0, target 12), medium 0.75 (median 44.0, target 33), "
    "hard 0.55 (median 66.0, target 36), special 0.50 (median 120.0, target 60), hyper 0.50 (median 500.0, "
    "target 250), throw 0.56 (median 160.0, target 90), projectile 0.75 (median 80.0, target 60)\n";

// What -o writes of it: every factor of each character, as chosen.
const char kChosenFile[] =
    "; The factors hitscale chose for `auto` in data/balance.def, as plain numbers.\n"
    "[Balance]\n"
    "roster = select.def\n"
    "originals = balance.originals\n"
    "\n"
    "[Factors]\n"
    "alpha/alpha.def = 1.13\nalpha/alpha.def.hyper = 1\nalpha/alpha.def.throw = 1.13\n"
    "alpha/alpha.def.projectile = 1.5\nalpha/alpha.def.special = 1\nalpha/alpha.def.light = 1\n"
    "alpha/alpha.def.medium = 1.5\nalpha/alpha.def.hard = 1.09\n"
    "beta/beta.def = 1\nbeta/beta.def.hyper = 1.11\nbeta/beta.def.throw = 1\nbeta/beta.def.projectile = 1\n"
    "beta/beta.def.special = 1\nbeta/beta.def.light = 1\nbeta/beta.def.medium = 1\nbeta/beta.def.hard = 1\n"
    "gamma/gamma.def = 1\ngamma/gamma.def.hyper = 1\ngamma/gamma.def.throw = 1\ngamma/gamma.def.projectile = 1\n"
    "gamma/gamma.def.special = 1\ngamma/gamma.def.light = 1\ngamma/gamma.def.medium = 1\ngamma/gamma.def.hard = 1\n"
    "delta/delta.def = 0.56\ndelta/delta.def.hyper = 0.5\ndelta/delta.def.throw = 0.56\n"
    "delta/delta.def.projectile = 0.75\ndelta/delta.def.special = 0.5\ndelta/delta.def.light = 0.5\n"
    "delta/delta.def.medium = 0.75\ndelta/delta.def.hard = 0.55\n";

// alpha's moves as its chosen factors make them: medium × 1.5, hard × 1.09,
// throw × 1.13, projectile × 1.5.
std::vector<Move> alpha_balanced() {
    std::vector<Move> moves = alpha_moves(1);
    const int hits[] = {10, 12, 14, 30, 33, 36, 33, 36, 39, 50, 60, 70, 200, 250, 300, 90, 90, 102, 60, 60, 60};
    for (size_t i = 0; i < moves.size(); ++i) moves[i].hit = hits[i];
    return moves;
}

class AutoBalance : public testing::Test, public GameDir {};

}  // namespace

// The factors are chosen from the originals and shown before the report;
// the run is the one the -o file makes on a fresh game, byte for byte; run
// again, nothing changes.
TEST_F(AutoBalance, ChosenShownAppliedAndWrittenDown) {
    put(game());
    const cli::Result first = go({"-y", "-o", "data/chosen.def", "data/balance.def"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(cli::read_bytes(dir_.file("data/chosen.def")), kChosenFile);
    EXPECT_EQ(chars().at("alpha/alpha.cns"), cns(100, alpha_balanced()));

    GameDir fresh;
    fresh.put(game());
    fresh.put({{"data/chosen.def", kChosenFile}});
    const cli::Result by_hand = fresh.go({"-y", "data/chosen.def"});
    EXPECT_EQ(by_hand.status, 0);
    EXPECT_EQ(first.out, cli::console(kChosen) + by_hand.out);
    EXPECT_EQ(fresh.chars(), chars());

    const Files after = files();
    expect_run(go({"-q", "data/balance.def"}), 0, "Nothing to save.\n\n");
    expect_run(go({"-q", "data/chosen.def"}), 0, "Nothing to save.\n\n");
    EXPECT_EQ(files(), after);
    // Shown with -n too, hidden by -q.
    const cli::Result again = go({"-n", "data/balance.def"});
    EXPECT_EQ(again.out.substr(0, cli::console(kChosen).size()), cli::console(kChosen));
    expect_run(go({"-q", "-n", "data/balance.def"}), 0, "Dry run: nothing saved.\n\n");
}

// The keys of `auto` that are wrong, and -o where it can't be: nothing saved.
TEST_F(AutoBalance, ErrorsSaveNothing) {
    put(game());
    const Files before = files();
    const std::string head = "[Balance]\nroster = select.def\nfactor = auto\n";
    struct Case {
        std::string balance;  // empty: the game's
        Args args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {head + "target.jab = 40\n", {}, "data/balance.def:4: unknown class jab\n"},
        {head + "target.hyper = 0\n", {}, "data/balance.def:4: not a figure above 0: 0\n"},
        {head + "target.hyper = 1e30\n", {}, "data/balance.def:4: not a figure above 0: 1e30\n"},
        {head + "auto.min = 3\n", {}, "data/balance.def:4: auto.min above auto.max\n"},
        {head + "auto.max = 0.5\nauto.min = 0.6\n", {}, "data/balance.def:5: auto.min above auto.max\n"},
        {head + "[Factors]\nalpha = automatic\n", {}, "data/balance.def:5: not a factor above 0: automatic\n"},
        {"", {"-o", "chosen.txt", "data/balance.def"}, "Error: the balance file of -o must end in .def: chosen.txt\n"},
        {"", {"-o", "chars/alpha/alpha.def", "data/balance.def"}, ""},
        {"", {"-o", "x.def", "chars/alpha/alpha.def", "2"}, "Error: -o writes the factors of a balance file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance + " / " + (c.args.empty() ? "" : c.args[1]));
        put({{"data/balance.def", c.balance.empty() ? before.at("data/balance.def") : c.balance}});
        Args args = c.args.empty() ? Args{"data/balance.def"} : c.args;
        args.insert(args.begin(), {"-y", "-q"});
        const cli::Result r = go(args);
        EXPECT_EQ(r.status, 1);
        if (c.out.empty())
            EXPECT_EQ(r.out, cli::console("Error: the balance file of -o can't be written over chars/alpha/alpha.def\n"));
        else
            EXPECT_EQ(r.out, cli::console(c.out));
        Files now = files();
        now["data/balance.def"] = before.at("data/balance.def");
        EXPECT_EQ(now, before);
    }
}

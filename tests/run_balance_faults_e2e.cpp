// End-to-end: a balance run killed (SIGKILL) at random moments of its run
// and save leaves every file of the game its original, balanced, or what it
// was to become, and the next run brings the game to its balance.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using Files = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCharacters = 60;

// A made-up game of kCharacters characters of one .cns file each (attacks
// of every kind, CR LF line ends) and a .zss one; the balance at `factor`.
Files game(const std::string &factor) {
    Files files;
    std::string select = "[Characters]\n";
    for (int c = 0; c < kCharacters; ++c) {
        const std::string name = "c" + std::to_string(c);
        select += name + "\n";
        files["chars/" + name + "/" + name + ".def"] = "[Files]\ncns = " + name + ".cns\n";
        std::string cns;
        for (int s = 0; s < 40; ++s) {
            const std::string n = std::to_string(200 + s);
            cns += "[Statedef " + n + "]\r\n[State " + n + ", a]\r\ntype = HitDef\r\nattr = S, " +
                   (s % 3 == 0 ? "HA" : s % 3 == 1 ? "NA" : "ST") + "\r\ndamage = " + std::to_string(10 + s + c) +
                   ", " + std::to_string(s % 7) + "\r\nfall.damage = " + std::to_string(s) + "\r\n";
        }
        files["chars/" + name + "/" + name + ".cns"] = cns;
    }
    select += "zed\n";
    files["chars/zed/zed.def"] = "[Files]\ncns = zed.zss\n";
    files["chars/zed/zed.zss"] = "[StateDef 200]\nHitDef{attr: S, NA; damage: 40, 10}\n";
    files["data/select.def"] = select;
    files["data/balance.def"] =
        "[Balance]\nroster = select.def\nfactor = " + factor + "\n[Factors]\nc1 = 0.5\nc2.hyper = 0.25\n";
    return files;
}

void put(const cli::TempDir &dir, const Files &files) {
    for (const auto &f : files) {
        for (size_t slash = f.first.find('/'); slash != std::string::npos; slash = f.first.find('/', slash + 1))
            mkdir(dir.file(f.first.substr(0, slash)).c_str(), 0755);
        cli::write_bytes(dir.file(f.first), f.second);
    }
}

cli::Options in(const cli::TempDir &dir) {
    cli::Options options;
    options.cwd = dir.path();
    return options;
}

void no_core_file(long) {
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The chars/ files of a fresh game balanced at `factor`.
Files balanced(const std::string &factor) {
    cli::TempDir dir;
    put(dir, game(factor));
    const cli::Result r = cli::run({"-y", "-q", "data/balance.def"}, in(dir));
    EXPECT_EQ(r.status, 0) << r.out;
    return cli::tree_files(dir.file("chars"));
}

}  // namespace

// Half the runs apply the balance to a fresh game, half change its factor
// from 0.8 to 0.7; each is killed at a random moment of its run or a little
// after. Each file is then one its ledger allows, and one more run gives
// every file of the balance at 0.7, with nothing left to save after it.
TEST(BalanceFaults, KilledAtRandomMomentsTheNextRunConverges) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    const Files original = cli::tree_files([] {
        static cli::TempDir dir;
        put(dir, game("0.7"));
        return dir.file("chars");
    }());
    const Files at_08 = balanced("0.8");
    const Files at_07 = balanced("0.7");

    // How long a whole run takes: from a fresh game, and from one at 0.8.
    Clock::duration whole[2];
    {
        cli::TempDir dir;
        put(dir, game("0.8"));
        for (int change = 0; change < 2; ++change) {
            put(dir, {{"data/balance.def", game(change ? "0.7" : "0.8").at("data/balance.def")}});
            const Clock::time_point start = Clock::now();
            ASSERT_EQ(cli::run({"-y", "-q", "data/balance.def"}, in(dir)).status, 0);
            whole[change] = Clock::now() - start;
        }
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int killed = 0, mixed = 0, copies_left = 0;
    // Runs until 40 have been killed (a run that ends first is tried again).
    const int runs = 40;
    int tried = 0;
    for (int k = 0; killed < runs && k < 3 * runs; ++k) {
        ++tried;
        SCOPED_TRACE(testing::Message() << "run " << k << ", seed " << seed);
        cli::TempDir game_dir;
        put(game_dir, game("0.8"));
        const bool change = k % 2 == 1;
        if (change) {
            ASSERT_EQ(cli::run({"-y", "-q", "data/balance.def"}, in(game_dir)).status, 0);
        }
        put(game_dir, {{"data/balance.def", game("0.7").at("data/balance.def")}});
        {
            cli::Process p({"-y", "-q", "data/balance.def"}, in(game_dir), no_core_file);
            const Clock::time_point moment =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   whole[change] * std::uniform_real_distribution<double>(0.0, 0.9)(random));
            while (!p.done() && Clock::now() < moment) std::this_thread::sleep_for(std::chrono::microseconds(50));
            p.kill(SIGKILL);
            const cli::Result r = p.wait();
            if (r.signal == SIGKILL) ++killed;
        }
        int old_files = 0, new_files = 0;
        for (const auto &f : cli::tree_files(game_dir.file("chars"))) {
            // A new copy a kill cut off before its rename (the journal's to clear).
            if (f.first.find("/.hs-") != std::string::npos) {
                ++copies_left;
                std::remove(game_dir.file("chars/" + f.first).c_str());
                continue;
            }
            const bool known = f.second == original.at(f.first) || f.second == at_07.at(f.first) ||
                               (change && f.second == at_08.at(f.first));
            EXPECT_TRUE(known) << f.first << " is neither its original nor balanced";
            (f.second == at_07.at(f.first) ? new_files : old_files) += 1;
        }
        if (old_files > 0 && new_files > 0) ++mixed;
        const cli::Result next = cli::run({"-y", "-q", "data/balance.def"}, in(game_dir));
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(cli::tree_files(game_dir.file("chars")), at_07);
        const cli::Result again = cli::run({"-q", "data/balance.def"}, in(game_dir));
        EXPECT_EQ(again.out, "Nothing to save.\n\n");
        const std::string ledger = cli::read_bytes(game_dir.file("data/balance.originals/ledger.txt"));
        // A line per file, none with a save under way.
        size_t lines = 0, settled = 0;
        for (size_t at = ledger.find('\n'); at != std::string::npos; at = ledger.find('\n', at + 1)) ++lines;
        for (size_t at = ledger.find("\t-\t"); at != std::string::npos; at = ledger.find("\t-\t", at + 1)) ++settled;
        EXPECT_EQ(lines, static_cast<size_t>(kCharacters + 2));
        EXPECT_EQ(settled, static_cast<size_t>(kCharacters + 1));
        // Every original kept is the file's original.
        for (const auto &f : cli::tree_files(game_dir.file("data/balance.originals/chars")))
            EXPECT_EQ(f.second, original.at(f.first)) << f.first;
    }
    std::printf("a balance run took %lld ms, a change of its factor %lld ms; %d of %d runs killed, %d of them leaving a game partly balanced, "
                "%d new copies cut off before their rename (seed %u); the next run balanced every one\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole[0]).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole[1]).count()), killed,
                tried, mixed, copies_left, seed);
    EXPECT_EQ(killed, runs);
}

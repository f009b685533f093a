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

// A run of each of three kinds in turn: the balance at 0.7 applied to a
// fresh game, a change from 0.8 to 0.7, and from 0.7 to factor 1 (every
// original back), each killed at a random moment of its run. Each file is
// then one the ledger allows, and one more run gives every file its bytes
// under the new balance, with nothing left to save after it.
TEST(BalanceFaults, KilledAtRandomMomentsTheNextRunConverges) {
    if (cli::launched()) GTEST_SKIP() << "too slow under a launcher";
    const Files original = cli::tree_files([] {
        static cli::TempDir dir;
        put(dir, game("0.7"));
        return dir.file("chars");
    }());
    const Files at_08 = balanced("0.8");
    const Files at_07 = balanced("0.7");
    const std::string at_one = "[Balance]\nroster = select.def\n";

    struct Kind {
        const char *from;        // the balance applied first, or nullptr
        std::string to;          // the balance file of the run killed
        const Files *before;     // what the files hold before it (besides the originals)
        const Files *after;      // what they hold once it is done
    };
    const std::vector<Kind> kinds = {{nullptr, game("0.7").at("data/balance.def"), &original, &at_07},
                                     {"0.8", game("0.7").at("data/balance.def"), &at_08, &at_07},
                                     {"0.7", at_one, &at_07, &original}};
    // How long a whole run of each kind takes.
    std::vector<Clock::duration> whole;
    for (const Kind &kind : kinds) {
        cli::TempDir dir;
        put(dir, game(kind.from ? kind.from : "0.7"));
        if (kind.from) {
            ASSERT_EQ(cli::run({"-y", "-q", "data/balance.def"}, in(dir)).status, 0);
        }
        put(dir, {{"data/balance.def", kind.to}});
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(cli::run({"-y", "-q", "data/balance.def"}, in(dir)).status, 0);
        whole.push_back(Clock::now() - start);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int killed = 0, mixed = 0, copies_left = 0;
    // Runs until 40 have been killed (a run that ends first is tried again).
    const int runs = 40;
    int tried = 0;
    for (int k = 0; killed < runs && k < 3 * runs; ++k) {
        ++tried;
        const Kind &kind = kinds[static_cast<size_t>(k) % kinds.size()];
        SCOPED_TRACE(testing::Message() << "run " << k << ", seed " << seed);
        cli::TempDir game_dir;
        put(game_dir, game(kind.from ? kind.from : "0.7"));
        if (kind.from) {
            ASSERT_EQ(cli::run({"-y", "-q", "data/balance.def"}, in(game_dir)).status, 0);
        }
        put(game_dir, {{"data/balance.def", kind.to}});
        {
            cli::Process p({"-y", "-q", "data/balance.def"}, in(game_dir), no_core_file);
            const Clock::time_point moment =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   whole[static_cast<size_t>(k) % kinds.size()] *
                                   std::uniform_real_distribution<double>(0.0, 0.9)(random));
            while (!p.done() && Clock::now() < moment) std::this_thread::sleep_for(std::chrono::microseconds(50));
            p.kill(SIGKILL);
            const cli::Result r = p.wait();
            if (r.signal == SIGKILL) ++killed;
        }
        int old_files = 0, new_files = 0;
        for (const auto &f : cli::tree_files(game_dir.file("chars"))) {
            // A new copy a kill cut off before its rename: the next run removes it.
            if (f.first.find("/.hs-") != std::string::npos) {
                ++copies_left;
                continue;
            }
            const bool is_new = f.second == kind.after->at(f.first);
            const bool known = is_new || f.second == original.at(f.first) || f.second == kind.before->at(f.first);
            EXPECT_TRUE(known) << f.first << " is neither its original nor balanced";
            (is_new ? new_files : old_files) += 1;
        }
        if (old_files > 0 && new_files > 0) ++mixed;
        const cli::Result next = cli::run({"-y", "-q", "data/balance.def"}, in(game_dir));
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(cli::tree_files(game_dir.file("chars")), *kind.after);  // no copy left behind either
        const cli::Result again = cli::run({"-q", "data/balance.def"}, in(game_dir));
        EXPECT_EQ(again.out, "Nothing to save.\n\n");
        if (kind.after == &original) {
            EXPECT_EQ(cli::read_bytes(game_dir.file("data/balance.originals/ledger.txt")), "<missing>")
                << "a ledger left at factor 1";
            continue;
        }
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
    using ms = std::chrono::milliseconds;
    std::printf("a balance run took %lld ms, a change of its factor %lld ms, its undoing by factor 1 %lld ms; "
                "%d of %d runs killed, %d of them leaving a game partly saved, %d new copies cut off before their "
                "rename (seed %u); the next run brought the game to its balance and removed the copies every time\n",
                static_cast<long long>(std::chrono::duration_cast<ms>(whole[0]).count()),
                static_cast<long long>(std::chrono::duration_cast<ms>(whole[1]).count()),
                static_cast<long long>(std::chrono::duration_cast<ms>(whole[2]).count()), killed, tried, mixed,
                copies_left, seed);
    EXPECT_EQ(killed, runs);
}

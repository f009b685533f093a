// A made-up game in a temporary folder, for end-to-end tests of balance
// files: its files written, runs of the program in it, its files read back.
#ifndef HITSCALE_TESTS_GAME_DIR_H
#define HITSCALE_TESTS_GAME_DIR_H

#include "cli_harness.h"

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

struct GameDir {
    using Files = std::map<std::string, std::string>;

    // Writes `files` (paths relative to the game's folder), making their folders.
    void put(const Files &files) const {
        for (const auto &f : files) {
            for (size_t slash = f.first.find('/'); slash != std::string::npos; slash = f.first.find('/', slash + 1))
                mkdir(dir_.file(f.first.substr(0, slash)).c_str(), 0755);
            cli::write_bytes(dir_.file(f.first), f.second);
        }
    }
    // Runs the program in the game's folder, its date fixed.
    cli::Result go(const std::vector<std::string> &args) const {
        cli::Options options;
        options.cwd = dir_.path();
        options.environment = {{"SOURCE_DATE_EPOCH", "1800000000"}};
        return cli::run(args, options);
    }
    Files files() const { return cli::tree_files(dir_.path()); }
    // The files below chars/.
    Files chars() const { return cli::tree_files(dir_.file("chars")); }
    std::string ledger() const { return cli::read_bytes(dir_.file("data/balance.originals/ledger.txt")); }

    cli::TempDir dir_;
};

#endif

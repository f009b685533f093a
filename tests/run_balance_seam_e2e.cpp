// The save of a balance run with a signal at its end (HITSCALE_KILL_AT,
// through hitscale_faulty): the result reaches a log of standard output
// before the run ends by the signal.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace {

const std::map<std::string, std::string> kGame = {
    {"chars/kfm/kfm.def", "[Files]\ncns = kfm.cns\n"},
    {"chars/kfm/kfm.cns", "[Statedef 200]\r\n[State 200, a]\r\ntype = HitDef\r\nattr = S, NA\r\ndamage = 40, 10\r\n"},
    {"data/select.def", "[Characters]\nkfm\n"},
    {"data/balance.def", "[Balance]\nroster = select.def\nfactor = 0.5\n"}};

}  // namespace

// The balance applied, then undone, each with a signal (on Windows a Ctrl-C)
// just before "Saved." is printed: the log holds the whole result, the files
// are saved, and the run ends by the signal (on Windows with the low byte
// of STATUS_CONTROL_C_EXIT under Wine).
TEST(BalanceSeam, ASignalDuringTheSaveWaitsForSavedInTheLog) {
    const int signal = cli::on_windows() ? SIGINT : SIGTERM;
    cli::TempDir top, logs;
    cli::write_tree(top.path(), kGame);
    struct Step {
        std::vector<std::string> args;
        std::string log;
        std::string cns;  // chars/kfm/kfm.cns after it
    };
    const std::vector<Step> steps = {
        {{"-y", "-q", "data/balance.def"}, "Save (y/n)? y\nSaved.\n\n",
         "[Statedef 200]\r\n[State 200, a]\r\ntype = HitDef\r\nattr = S, NA\r\ndamage = 20, 10\r\n"},
        {{"-y", "-q", "--undo", "data/balance.def"}, "chars/kfm/kfm.cns: original back\nSave (y/n)? y\nSaved.\n\n",
         kGame.at("chars/kfm/kfm.cns")}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.args[2]);
        cli::Options options;
        options.cwd = top.path();
        options.out = cli::Options::Out::file;
        options.out_path = logs.file(step.args[2] == "--undo" ? "undo" : "apply");
        cli::write_bytes(options.out_path, "");
        options.environment = {{"HITSCALE_KILL_AT", "saved:1:" + std::to_string(signal)}};
        const cli::Result r = cli::run(step.args, options);
        if (cli::on_windows())
            EXPECT_EQ(r.status, 0x3A);
        else
            EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(cli::read_bytes(options.out_path), cli::console(step.log));
        EXPECT_EQ(cli::read_bytes(top.file("chars/kfm/kfm.cns")), step.cns);
    }
}

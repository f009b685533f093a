// The balance page in a real browser: Chromium, headless, opens the page
// of a made-up game from disk and renders a row per character and a bar per
// character and class with a hit, with the figures the table's columns
// give; at 390 pixels wide nothing but the tables' own boxes scrolls; and a
// screenshot is made. Without Chromium the test is skipped, except under CI
// (the variable CI set), where it fails.
#include "cli_harness.h"
#include "page_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path of `name` in PATH, or "".
std::string find_program(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t begin = 0; begin <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
        if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return "";
}

// Runs Chromium headless with `args` behind its fixed flags and a profile
// folder of its own, standard output to `out_path`, standard error thrown
// away; gives its exit status, -1 when it did not end by itself in 120 s.
int chromium(const std::string &program, const std::string &profile, const std::vector<std::string> &args,
             const std::string &out_path) {
    std::vector<std::string> words = {program, "--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + profile};
    if (geteuid() == 0) words.push_back("--no-sandbox");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        if (out < 0 || null < 0) _exit(126);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int waited = 0; waited < 1200; ++waited) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The values of every `attribute="..."` of the elements that begin with `start`.
std::vector<std::string> values_of(const std::string &html, const std::string &start, const std::string &attribute) {
    std::vector<std::string> values;
    for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
        const size_t a = html.find(attribute + "=\"", at);
        const size_t begin = a + attribute.size() + 2;
        values.push_back(page_game::unescaped(html.substr(begin, html.find('"', begin) - begin)));
    }
    return values;
}

TEST(Browser, RendersThePageOfAGame) {
    const std::string program = find_program("chromium");
    if (program.empty()) {
        if (std::getenv("CI")) FAIL() << "CI is set and chromium is not installed";
        GTEST_SKIP() << "chromium is not installed";
    }
    cli::TempDir dir;
    cli::write_tree(dir.path(), page_game::files());
    cli::Options options;
    options.cwd = dir.path();
    options.environment = {{"SOURCE_DATE_EPOCH", "86400"}};
    const cli::Result r = cli::run({"-gaen", "-p", "page.html", "-t", "game.csv", "game/data/select.def", "0.8"}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string url = "file://" + dir.file("page.html");

    ASSERT_EQ(mkdir(dir.file("profile").c_str(), 0700), 0);
    ASSERT_EQ(chromium(program, dir.file("profile"), {"--dump-dom", url}, dir.file("dom.html")), 0);
    const std::string dom = cli::read_bytes(dir.file("dom.html"));
    EXPECT_EQ(values_of(dom, "<tr data-character=", "data-character"), page_game::names());
    const std::map<std::string, std::string> names = {{"game/chars/alpha/alpha.def", "Alpha & <Omega>"},
                                                      {"game/chars/beta/beta.def", "Beta"},
                                                      {"game/chars/gamma/gamma.def", "gamma"}};
    const auto bars = page_game::bars_from_table(page_game::read_csv(cli::read_bytes(dir.file("game.csv"))), names);
    EXPECT_EQ(bars.size(), 24u);
    EXPECT_EQ(page_game::bars_in(dom), bars);
    EXPECT_NE(dom.find("<g class=\"bar high\" data-character=\"Beta\" data-class=\"light\""), std::string::npos);

    // At 390 pixels wide the page itself does not scroll sideways.
    cli::write_bytes(dir.file("narrow.html"),
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                     "<iframe id=\"f\" src=\"page.html\" style=\"width:390px;height:700px;border:0\"></iframe><script>"
                     "document.getElementById('f').addEventListener('load',function(){"
                     "document.body.setAttribute('data-wide',this.contentDocument.documentElement.scrollWidth>390);"
                     "});</script></body></html>");
    ASSERT_EQ(mkdir(dir.file("profile2").c_str(), 0700), 0);
    ASSERT_EQ(chromium(program, dir.file("profile2"),
                       {"--allow-file-access-from-files", "--virtual-time-budget=5000", "--dump-dom",
                        "file://" + dir.file("narrow.html")},
                       dir.file("narrow-dom.html")),
              0);
    EXPECT_NE(cli::read_bytes(dir.file("narrow-dom.html")).find("data-wide=\"false\""), std::string::npos);

    ASSERT_EQ(mkdir(dir.file("profile3").c_str(), 0700), 0);
    ASSERT_EQ(chromium(program, dir.file("profile3"),
                       {"--hide-scrollbars", "--window-size=390,1200", "--screenshot=" + dir.file("page.png"), url},
                       dir.file("screenshot.out")),
              0);
    EXPECT_EQ(cli::read_bytes(dir.file("page.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace

// End-to-end: a whole character, named by its definition file, scaled in
// one run with one answer.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;

using cli::expect_run;

namespace {

// A character folder "chr" with a file that lies beside it, outside.
// The definition names its files in several spellings: "\" for "/", a name
// in other letter case, quotes, one file twice, one outside the folder and
// the game's shared file, which is not in the folder.
const char kDef[] =
    "; test character\r\n"
    "[Info]\r\n"
    "name = \"Test\"\r\n"
    "\r\n"
    "[Files]\r\n"
    "cmd      = kfm.cmd\r\n"
    "cns\t = kfm.cns          ; constants\r\n"
    "st       = States\\Normal.st\r\n"
    "st1      = \"states/SPECIAL.st\"\r\n"
    "st2      = kfm.cns\r\n"
    "st3      = ../outside.cns\r\n"
    "stcommon = common1.cns\r\n"
    "sprite   = kfm.sff\r\n"
    "\r\n"
    "[Palette Keymap]\r\n"
    "st4 = other.cns\r\n";

const char kCmd[] =
    "[Command]\n"
    "name = \"x\"\n"
    "command = x\n"
    "\n"
    "[State -1, x]\n"
    "type = ChangeState\n"
    "value = 200\n";

const char kCns[] =
    "[Data]\r\n"
    "life = 1000\r\n"
    "[Statedef 195]\r\n"
    "[State 195, 1]\r\n"
    "type = LifeAdd\r\n"
    "value = 20   ; heal\r\n";

// A state indented with tabs: without -a its lines are not even a section.
const char kNormal[] =
    "[Statedef 200]\r\n"
    "[State 200, 1]\r\n"
    "type = HitDef\r\n"
    "damage = 30, 10  ; x\r\n"
    "animtype = Light\r\n"
    "\t[State 240, 1]\r\n"
    "\ttype = HitDef\r\n"
    "\tdamage\t= 60,5\r\n"
    "\tfall.damage = 40\r\n"
    "\tanimtype = Heavy\r\n";

const char kSpecial[] =
    "[State 1000, 1]\n"
    "type = Projectile\n"
    "damage = 60, 15 ; chip\n"
    "offset = 40, -70\n"
    "[State 800, 1]\n"
    "type = TargetLifeAdd\n"
    "value = -floor(enemy, lifemax * 0.08)\n"
    "kill = 1\n"
    "[State 800, 2]\n"
    "type = HitDef\n"
    "damage = ceil(40 * root, fvar(10)), 5   ; strong\n"
    "hitflag = MAF\n";

const char kOutside[] = "[State 1]\ntype = LifeAdd\nvalue = 7\n";

class Character : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("chr").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.file("chr/States").c_str(), 0755), 0);
        reset();
    }
    void reset() {
        for (const auto &f : original()) cli::write_bytes(dir_.file(f.first), f.second);
    }
    static std::map<std::string, std::string> original() {
        return {{"chr/kfm.def", kDef},
                {"chr/kfm.cmd", kCmd},
                {"chr/kfm.cns", kCns},
                {"chr/States/Normal.st", kNormal},
                {"chr/States/Special.st", kSpecial},
                {"outside.cns", kOutside}};
    }
    cli::Result go(const Args &args, const std::string &answer = "", long file_size_limit = -1) {
        cli::Options options;
        options.input = answer;
        options.cwd = dir_.path();
        options.file_size_limit = file_size_limit;
        return cli::run(args, options);
    }
    // Every file below the folder with its bytes.
    std::map<std::string, std::string> files() const { return cli::tree_files(dir_.path()); }

    cli::TempDir dir_;
};


// What -g -a -e with the factor 1.5 makes of the folder.
std::map<std::string, std::string> scaled() {
    std::map<std::string, std::string> after = {
        {"chr/kfm.def", kDef},
        {"chr/kfm.cmd", kCmd},  // no value in it changes, so it is not written
        {"chr/kfm.cns", kCns},  // a heal, left alone with -a: not written either
        {"chr/States/Normal.st",
         "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 45, 15  ; x\r\nanimtype = Light\r\n"
         "\t[State 240, 1]\r\n\ttype = HitDef\r\n\tdamage\t= 90, 8\r\n\tfall.damage = 60\r\n\tanimtype = Heavy\r\n"},
        {"chr/States/Special.st",
         "[State 1000, 1]\r\ntype = Projectile\r\ndamage = 90, 23 ; chip\r\noffset = 40, -70\r\n"
         "[State 800, 1]\r\ntype = TargetLifeAdd\r\nvalue = floor((-floor(enemy, lifemax * 0.08))*1.5 + 0.5)\r\n"
         "kill = 1\r\n[State 800, 2]\r\ntype = HitDef\r\n"
         "damage = floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 8; strong\r\nhitflag = MAF\r\n"},
        {"outside.cns", kOutside},
    };
    return after;
}

const char kReport[] =
    "chr/kfm.cmd:\n"
    "chr/kfm.cns:\n"
    "   6: [State 195, 1] LifeAdd: value (20) left unchanged: own life in state 195\n"
    "chr/States/Normal.st:\n"
    "   4: [State 200, 1] HitDef: damage (30,10) -> (45,15)\n"
    "   8: [State 240, 1] HitDef: damage (60,5) -> (90,8)\n"
    "   9: [State 240, 1] HitDef: fall.damage (40) -> (60)\n"
    "chr/states/SPECIAL.st:\n"
    "   3: [State 1000, 1] Projectile: damage (60,15) -> (90,23)\n"
    "   7: [State 800, 1] TargetLifeAdd: value (-floor(enemy, lifemax * 0.08)) -> "
    "(floor((-floor(enemy, lifemax * 0.08))*1.5 + 0.5))\n"
    "  11: [State 800, 2] HitDef: damage (ceil(40 * root, fvar(10)), 5) -> "
    "(floor((ceil(40 * root, fvar(10)))*1.5 + 0.5), 8)\n"
    "chr/../outside.cns: outside the character's folder, left alone\n"
    "chr/common1.cns: not in the character's folder, left alone\n";

// The summary of that run, and the lines that -q keeps.
const char kSummary[] = "Summary: scaled 6, left unchanged 1, passed over 0, files to save 2\n";
const char kLeftAlone[] =
    "chr/../outside.cns: outside the character's folder, left alone\n"
    "chr/common1.cns: not in the character's folder, left alone\n";

}  // namespace

TEST_F(Character, EveryStateFileWithOneAnswer) {
    expect_run(go({"-g", "-a", "-e", "chr/kfm.def", "1.5"}, "y"), 0,
               std::string(kReport) + kSummary + "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(files(), scaled());
}

TEST_F(Character, QuietAndAborted) {
    expect_run(go({"-q", "-g", "-a", "-e", "chr/kfm.def", "1.5"}, "y"), 0,
               std::string(kLeftAlone) + "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(files(), scaled());

    reset();
    expect_run(go({"-g", "-a", "-e", "chr/kfm.def", "1.5"}, "n"), 0,
               std::string(kReport) + kSummary + "Save (y/n)? n\nAborted.\n\n");
    EXPECT_EQ(files(), original());
}

// Without the new options each file is scaled as a run on it alone would.
TEST_F(Character, WithoutOptionsEachFileAsAlone) {
    expect_run(go({"chr/kfm.def", "2"}, "y"), 0,
               "chr/kfm.cmd:\n"
               "chr/kfm.cns:\n"
               "   6: [State 195, 1] LifeAdd: value (20) -> (40)\n"
               "chr/States/Normal.st:\n"
               "   4: [State 200, 1] HitDef: damage (30,10) -> (60,10)\n"
               "chr/states/SPECIAL.st:\n"
               "chr/../outside.cns: outside the character's folder, left alone\n"
               "chr/common1.cns: not in the character's folder, left alone\n"
               "Summary: scaled 2, left unchanged 0, passed over 1, files to save 2\n"
               "Save (y/n)? y\nSaved.\n\n");
    // The files in which no value changes keep their bytes, line ends too.
    std::map<std::string, std::string> after = original();
    after["chr/kfm.cns"] = "[Data]\r\nlife = 1000\r\n[Statedef 195]\r\n[State 195, 1]\r\ntype = LifeAdd\r\nvalue = 40   ; heal\r\n";
    after["chr/States/Normal.st"] =
        "[Statedef 200]\r\n[State 200, 1]\r\ntype = HitDef\r\ndamage = 60, 10  ; x\r\nanimtype = Light\r\n"
        "\t[State 240, 1]\r\n\ttype = HitDef\r\n\tdamage\t= 60,5\r\n\tfall.damage = 40\r\n\tanimtype = Heavy\r\n";
    EXPECT_EQ(files(), after);
}

// The paths shown follow the definition's folder as it was typed.
TEST_F(Character, PathsAsTyped) {
    cli::Options options;
    options.cwd = dir_.file("chr");
    options.input = "n";
    const cli::Result r = cli::run({"-a", "kfm.def", "1"}, options);
    EXPECT_EQ(r.status, 0);
    const std::string out = r.out;
    for (const char *line : {"kfm.cmd:", "kfm.cns:", "States/Normal.st:", "states/SPECIAL.st:",
                             "../outside.cns: outside the character's folder, left alone",
                             "common1.cns: not in the character's folder, left alone"}) {
        EXPECT_NE(out.find(cli::console(std::string(line) + "\n")), std::string::npos) << line;
    }
    EXPECT_EQ(files(), original());
}

TEST_F(Character, UnreadableStateFileSavesNothing) {
    ASSERT_EQ(mkdir(dir_.file("chr/broken.st").c_str(), 0755), 0);
    std::string def = kDef;
    def.replace(def.find("sprite"), 0, "st5 = broken.st\r\n");
    cli::write_bytes(dir_.file("chr/kfm.def"), def);
    std::map<std::string, std::string> before = files();
    const cli::Result r = go({"-y", "-q", "chr/kfm.def", "1.5"});
    expect_run(r, 1, std::string(kLeftAlone) + "Can't read chr/broken.st\n");
    EXPECT_EQ(files(), before);
}

TEST_F(Character, MissingDefinition) {
    expect_run(go({"-y", "chr/none.def", "1.5"}), 1, "Can't read chr/none.def\n");
    EXPECT_EQ(files(), original());
}

// The second file's new bytes do not fit under the size limit: no file is
// replaced and nothing is left beside them.
TEST_F(Character, WriteFailureInTheSecondFileChangesNone) {
    if (cli::on_windows()) GTEST_SKIP() << "resource limits of a POSIX process";
    std::string big = kCns;
    big += std::string(200000, ';') + "\r\n";
    cli::write_bytes(dir_.file("chr/kfm.cns"), big);
    std::map<std::string, std::string> before = files();
    // Without -a the LifeAdd of kfm.cns is scaled, so that file is written.
    expect_run(go({"-q", "-g", "-e", "chr/kfm.def", "1.5"}, "y", 100000), 1,
               std::string(kLeftAlone) + "Save (y/n)? y\nError writing file\n");
    EXPECT_EQ(files(), before);
}

TEST_F(Character, BackupOfEachFileSaved) {
    expect_run(go({"-q", "-b", "-g", "-a", "-e", "chr/kfm.def", "1.5"}, "y"), 0,
               std::string(kLeftAlone) + "Save (y/n)? y\nSaved.\n\n");
    std::map<std::string, std::string> after = scaled();
    for (const char *name : {"chr/States/Normal.st", "chr/States/Special.st"})  // kfm.cns has only a heal
        after[std::string(name) + ".bak"] = original()[name];
    EXPECT_EQ(files(), after);
}

// A small character keeps its states in the definition itself.
TEST_F(Character, DefinitionThatNamesItself) {
    cli::write_bytes(dir_.file("chr/one.def"),
                     "[Files]\ncns = one.def\nst = ONE.DEF\n\n[State 1]\ntype = LifeAdd\nvalue = 10\n");
    expect_run(go({"-y", "chr/one.def", "3"}), 0,
               "chr/one.def:\n   7: [State 1] LifeAdd: value (10) -> (30)\n"
               "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\nSave (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(cli::read_bytes(dir_.file("chr/one.def")),
              "[Files]\r\ncns = one.def\r\nst = ONE.DEF\r\n\r\n[State 1]\r\ntype = LifeAdd\r\nvalue = 30\r\n");
}

// The sample character of the README, copied: the report shown there, and
// every file saved with its backup.
TEST(SampleCharacter, AsTheReadmeShowsIt) {
    cli::TempDir dir;
    const std::string from = HITSCALE_SAMPLES_DIR "/demo-char";
    const std::vector<std::string> names = {"demo.def", "demo.cmd", "demo.cns", "States/Normal.st",
                                            "States/Attacks.st"};
    ASSERT_EQ(mkdir(dir.file("demo-char").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("demo-char/States").c_str(), 0755), 0);
    for (const std::string &name : names)
        cli::write_bytes(dir.file("demo-char/" + name), cli::read_bytes(from + "/" + name));
    cli::Options options;
    options.cwd = dir.path();
    options.input = "y";
    expect_run(cli::run({"-g", "-a", "-e", "-b", "demo-char/demo.def", "0.8"}, options), 0,
               "demo-char/demo.cmd:\n"
               "demo-char/demo.cns:\n"
               "  21: [State 195, 1] LifeAdd: value (20) left unchanged: own life in state 195\n"
               "demo-char/States/Normal.st:\n"
               "  13: [State 200, 1] HitDef: damage (23,0) -> (18,0)\n"
               "  27: [State 240, 1] HitDef: damage (63,8) -> (50,6)\n"
               "  28: [State 240, 1] HitDef: fall.damage (40) -> (32)\n"
               "  40: [State 400, 1] HitDef: damage (30 + 10 * (power >= 1000), 5) -> "
               "(floor((30 + 10 * (power >= 1000))*0.8 + 0.5), 4)\n"
               "demo-char/states/attacks.st:\n"
               "  13: [State 1000, 1] Projectile: damage (60,15) -> (48,12)\n"
               "  26: [State 800, 1] TargetLifeAdd: value (-floor(enemy, lifemax * 0.08)) -> "
               "(floor((-floor(enemy, lifemax * 0.08))*0.8 + 0.5))\n"
               "  34: [State 800, 2] TargetLifeAdd: value (-35) -> (-28)\n"
               "  43: [State 3000, 1] HitDef: damage (120,30) -> (96,24)\n"
               "  45: [State 3000, 1] HitDef: fall.damage (50) -> (40)\n"
               "  49: [State 3000, 2] LifeAdd: value (ifelse(life < 300, 40, 20)) left unchanged: a heal\n"
               "demo-char/common1.cns: not in the character's folder, left alone\n"
               "Summary: scaled 9, left unchanged 2, passed over 0, files to save 2\n"
               "Save (y/n)? y\nSaved.\n\n");
    // The commands file and the constants file (whose one value is a heal)
    // hold no value that changes: they are neither written nor backed up.
    EXPECT_EQ(cli::folder_entries(dir.file("demo-char")),
              (std::vector<std::string>{"States", "demo.cmd", "demo.cns", "demo.def"}));
    EXPECT_EQ(cli::read_bytes(dir.file("demo-char/demo.cmd")), cli::read_bytes(from + "/demo.cmd"));
    EXPECT_EQ(cli::read_bytes(dir.file("demo-char/demo.cns")), cli::read_bytes(from + "/demo.cns"));
    for (const std::string &name : names) {
        if (name == "demo.def" || name == "demo.cmd" || name == "demo.cns") continue;
        EXPECT_EQ(cli::read_bytes(dir.file("demo-char/" + name + ".bak")), cli::read_bytes(from + "/" + name)) << name;
    }
    const std::string attacks = cli::read_bytes(dir.file("demo-char/States/Attacks.st"));
    EXPECT_NE(attacks.find("\r\nvalue = floor((-floor(enemy, lifemax * 0.08))*0.8 + 0.5)\r\n"), std::string::npos);
    EXPECT_NE(attacks.find("\r\ndamage = 48, 12                 ; chip damage on guard\r\n"), std::string::npos);
}

// A definition that names no state file it can scale is an error after the
// lines on its files, with -q and -n too; nothing is asked or written.
TEST_F(Character, NothingToScaleIsAnError) {
    struct Row {
        const char *def;
        std::string left_alone;  // the lines on the files, shown with and without -q
    };
    const std::vector<Row> rows = {
        {"[Info]\r\nname = \"x\"\r\n", ""},
        {"[Files]\r\nsprite = kfm.sff\r\nsnd = kfm.snd\r\ncns =\r\n", ""},
        {"[Files]\r\ncns = gone.cns\r\nst = ../outside.cns\r\nst2 = /abs/x.st\r\nstcommon = common1.cns\r\n",
         "chr/gone.cns: not in the character's folder, left alone\n"
         "chr/../outside.cns: outside the character's folder, left alone\n"
         "/abs/x.st: outside the character's folder, left alone\n"
         "chr/common1.cns: not in the character's folder, left alone\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.def);
        cli::write_bytes(dir_.file("chr/kfm.def"), row.def);
        std::map<std::string, std::string> before = files();
        for (const Args &options : {Args{}, Args{"-q"}, Args{"-n"}, Args{"-y", "-g"}, Args{"-qyb"}}) {
            SCOPED_TRACE(testing::PrintToString(options));
            Args args = options;
            args.insert(args.end(), {"chr/kfm.def", "2"});
            expect_run(go(args, "y"), 1, row.left_alone + "Error: no state file to scale in chr/kfm.def\n");
            EXPECT_EQ(files(), before);
        }
    }
}

// -r picks the states in every file; the summary counts what it picked, and
// a dry run ends the character's run as it does a file's. Special.st has no
// Statedef: none of its sections belongs to a known state.
TEST_F(Character, StateListAndDryRunOverEveryFile) {
    expect_run(go({"-gaen", "-r", "195,800-1000", "chr/kfm.def", "1.5"}, "y"), 0,
               "chr/kfm.cmd:\n"
               "chr/kfm.cns:\n"
               "   6: [State 195, 1] LifeAdd: value (20) left unchanged: own life in state 195\n"
               "chr/States/Normal.st:\n"
               "chr/states/SPECIAL.st:\n"
               "chr/../outside.cns: outside the character's folder, left alone\n"
               "chr/common1.cns: not in the character's folder, left alone\n"
               "Summary: scaled 0, left unchanged 1, passed over 0, files to save 0\n"
               "Dry run: nothing saved.\n\n");
    EXPECT_EQ(files(), original());
    expect_run(go({"-qr200", "chr/kfm.def", "2"}, "n"), 0,
               "chr/../outside.cns: outside the character's folder, left alone\n"
               "chr/common1.cns: not in the character's folder, left alone\n"
               "Save (y/n)? n\nAborted.\n\n");
    expect_run(go({"-ar", "200", "chr/kfm.def", "2"}, "y"), 0,
               "chr/kfm.cmd:\n"
               "chr/kfm.cns:\n"
               "chr/States/Normal.st:\n"
               "   4: [State 200, 1] HitDef: damage (30,10) -> (60,10)\n"
               "   8: [State 240, 1] HitDef: damage (60,5) -> (120,5)\n"
               "   9: [State 240, 1] HitDef: fall.damage (40) -> (80)\n"
               "chr/states/SPECIAL.st:\n"
               "chr/../outside.cns: outside the character's folder, left alone\n"
               "chr/common1.cns: not in the character's folder, left alone\n"
               "Summary: scaled 3, left unchanged 0, passed over 0, files to save 1\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(cli::read_bytes(dir_.file("chr/kfm.cmd")), kCmd);
    EXPECT_EQ(cli::read_bytes(dir_.file("chr/kfm.cns")),
              "[Data]\r\nlife = 1000\r\n[Statedef 195]\r\n[State 195, 1]\r\ntype = LifeAdd\r\nvalue = 20   ; heal\r\n");
}

// Files whose place the tool cannot tell are left alone, and the rest of the
// character is saved: a folder that may be listed but not searched, and one
// that may be searched but not listed where a name is matched in other case.
TEST_F(Character, FilesThatCannotBePlacedAreLeftAlone) {
    if (cli::on_windows()) GTEST_SKIP() << "file modes are POSIX";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(mkdir(dir_.file("chr/Brain").c_str(), 0755), 0);
    cli::write_bytes(dir_.file("chr/Brain/yun.cns"), kOutside);
    cli::write_bytes(dir_.file("chr/kfm.def"),
                     "[Files]\r\ncmd = kfm.cmd\r\ncns = kfm.cns\r\nst = States\\Normal.st\r\nst1 = states/SPECIAL.st\r\n"
                     "st2 = Brain/yun.cns\r\nst3 = brain/YUN.cns\r\n");
    std::map<std::string, std::string> after = files();
    after["chr/kfm.cns"] = "[Data]\r\nlife = 1000\r\n[Statedef 195]\r\n[State 195, 1]\r\ntype = LifeAdd\r\nvalue = 40   ; heal\r\n";
    after["chr/Brain/yun.cns"] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 14\r\n";
    // Every user may write the folders that are saved in; none but root may
    // search States or list Brain.
    for (const char *name : {"chr", "chr/kfm.cmd", "chr/kfm.cns", "chr/Brain/yun.cns"})
        ASSERT_EQ(chmod(dir_.file(name).c_str(), 0777), 0) << name;
    ASSERT_EQ(chmod(dir_.file("chr/States").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.file("chr/Brain").c_str(), 0333), 0);
    cli::Options options;
    options.input = "y";
    options.cwd = dir_.path();
    options.as_nobody = true;
    const cli::Result r = cli::run({"chr/kfm.def", "2"}, options);
    ASSERT_EQ(chmod(dir_.file("chr/States").c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir_.file("chr/Brain").c_str(), 0755), 0);
    expect_run(r, 0,
               "chr/kfm.cmd:\n"
               "chr/kfm.cns:\n"
               "   6: [State 195, 1] LifeAdd: value (20) -> (40)\n"
               "chr/States/Normal.st: can't tell whether it is in the character's folder, left alone\n"
               "chr/states/SPECIAL.st: can't tell whether it is in the character's folder, left alone\n"
               "chr/Brain/yun.cns:\n"
               "   3: [State 1] LifeAdd: value (7) -> (14)\n"
               "chr/brain/YUN.cns: can't tell whether it is in the character's folder, left alone\n"
               "Summary: scaled 2, left unchanged 0, passed over 0, files to save 2\n"
               "Save (y/n)? y\nSaved.\n\n");
    EXPECT_EQ(files(), after);
}

// Run inside a character folder that lies below one the user may not search,
// no real path can be made for the folder: a link in it that points
// elsewhere is not followed out, nor is any other file taken as inside.
TEST_F(Character, LinkOutOfAFolderBelowOneThatCannotBeSearched) {
    if (cli::on_windows()) GTEST_SKIP() << "file modes and links are POSIX";
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a run in a folder that it may not reach";
    if (const std::string why = cli::unprivileged_run_problem(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(mkdir(dir_.file("locked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.file("locked/chr").c_str(), 0777), 0);
    cli::write_bytes(dir_.file("locked/chr/kfm.def"), "[Files]\r\ncns = kfm.cns\r\nst = away.cns\r\n");
    cli::write_bytes(dir_.file("locked/chr/kfm.cns"), kOutside);
    ASSERT_EQ(symlink(dir_.file("outside.cns").c_str(), dir_.file("locked/chr/away.cns").c_str()), 0);
    for (const char *name : {"locked/chr/kfm.cns", "outside.cns"})
        ASSERT_EQ(chmod(dir_.file(name).c_str(), 0666), 0) << name;
    const std::map<std::string, std::string> before = files();
    cli::Options options;
    options.input = "y";
    options.cwd = dir_.file("locked/chr");
    options.as_nobody = true;
    expect_run(cli::run({"kfm.def", "2"}, options), 1,
               "kfm.cns: can't tell whether it is in the character's folder, left alone\n"
               "away.cns: can't tell whether it is in the character's folder, left alone\n"
               "Error: no state file to scale in kfm.def\n");
    EXPECT_EQ(files(), before);
}

namespace {

const char kLife[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 10\r\n";
const char kLifeDoubled[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 20\r\n";
const char kLifeReport[] = ":\n   3: [State 1] LifeAdd: value (10) -> (20)\n";

// A character folder made of `names` (each a file holding kLife, its folders
// made on the way) and a kfm.def holding `def`.
void make_character(const cli::TempDir &dir, const std::vector<std::string> &names, const std::string &def) {
    for (const std::string &name : names) {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            mkdir(dir.file(name.substr(0, slash)).c_str(), 0755);
        cli::write_bytes(dir.file(name), kLife);
    }
    cli::write_bytes(dir.file("kfm.def"), def);
}

// Runs `kfm.def 2` in the folder with the answer y, under the locale
// `locale` from the compiled locales in `locales` when given.
cli::Result run_def(const cli::TempDir &dir, const std::string &locale = "", const std::string &locales = "") {
    const char *old_all = std::getenv("LC_ALL");
    const char *old_path = std::getenv("LOCPATH");
    const std::string saved_all = old_all ? old_all : "";
    const std::string saved_path = old_path ? old_path : "";
    if (!locale.empty()) {
        setenv("LC_ALL", locale.c_str(), 1);
        setenv("LOCPATH", locales.c_str(), 1);
    }
    cli::Options options;
    options.cwd = dir.path();
    options.input = "y";
    const cli::Result r = cli::run({"kfm.def", "2"}, options);
    if (!locale.empty()) {
        old_all ? setenv("LC_ALL", saved_all.c_str(), 1) : unsetenv("LC_ALL");
        old_path ? setenv("LOCPATH", saved_path.c_str(), 1) : unsetenv("LOCPATH");
    }
    return r;
}

std::string left_alone(const std::string &shown) { return shown + ": not in the character's folder, left alone\n"; }

}  // namespace

// UTF-8 names, names in other letter case and names no file can have give
// the same lines and files on Linux and on Windows (where the ANSI code page
// 1252 reads the UTF-8 bytes as other names, which no file has).
TEST(CharacterNames, Utf8AndLetterCaseAlikeOnBothSystems) {
    cli::TempDir dir;
    const std::string too_long(300, 'x');
    make_character(dir, {"Brain/yun.cmd", "D\xc3\xa4mon.cns", "\xc3\x89tats/\xc3\x9cn\xc3\xaf.st", "\xe6\x97\xa5.cns",
                         "States/Normal.st"},
                   "[Files]\r\n"
                   "cmd = brain/YUN.cmd\r\n"
                   "cns = D\xc3\xa4mon.cns\r\n"
                   "st = \xc3\x89tats\\\xc3\x9cn\xc3\xaf.st\r\n"
                   "st1 = \xe6\x97\xa5.cns\r\n"
                   "st2 = STATES\\normal.ST\r\n"
                   "st3 = n\xc3\xb6.cns\r\n"
                   "st4 = a*b.cns\r\n"
                   "st5 = " + too_long + ".cns\r\n");
    expect_run(run_def(dir), 0,
               "brain/YUN.cmd" + std::string(kLifeReport) + "D\xc3\xa4mon.cns" + kLifeReport +
                   "\xc3\x89tats/\xc3\x9cn\xc3\xaf.st" + kLifeReport + "\xe6\x97\xa5.cns" + kLifeReport +
                   "STATES/normal.ST" + kLifeReport + left_alone("n\xc3\xb6.cns") + left_alone("a*b.cns") +
                   left_alone(too_long + ".cns") +
                   "Summary: scaled 5, left unchanged 0, passed over 0, files to save 5\nSave (y/n)? y\nSaved.\n\n");
    for (const char *name : {"Brain/yun.cmd", "D\xc3\xa4mon.cns", "\xc3\x89tats/\xc3\x9cn\xc3\xaf.st",
                             "\xe6\x97\xa5.cns", "States/Normal.st"})
        EXPECT_EQ(cli::read_bytes(dir.file(name)), kLifeDoubled) << name;
}

// Names in a .def written in GBK and Shift-JIS bytes, the files on disk
// under their UTF-8 names. After the system's own readings (Linux: the bytes;
// Windows: the ANSI code page, 1252 here or 936 through a compiled zh_CN
// locale, then UTF-8), a name that found nothing is read as GBK, then as
// Shift-JIS, each decoded whole before it is split into folders; the line
// shows the name as found. A name no reading finds is shown as before.
TEST(CharacterNames, NamesInOtherCodePagesOnBothSystems) {
    const std::string zhongwen = "\xd6\xd0\xce\xc4";   // GBK, two characters
    const std::string cheng = "\x81\x5c";              // GBK, its second byte is '\'
    const std::string nihon = "\x93\xfa\x96\x7b";      // Shift-JIS; as GBK, two other characters
    const std::string hyou = "\x95\x5c";               // Shift-JIS, its second byte is '\'
    const std::string wu = "\xce\xde";                 // GBK, no file has it
    const std::string def = "[Files]\r\n"
                            "cns = " + zhongwen + ".cns\r\n"
                            "st = " + cheng + ".cns\r\n"
                            "st1 = " + cheng + "\\x.cns\r\n"  // a folder, then its file
                            "st2 = " + nihon + ".cns\r\n"
                            "st3 = " + hyou + ".cns\r\n"
                            "st4 = " + wu + ".cns\r\n"
                            "st5 = \x81.cns\r\n"      // no code page reads it, nor is it UTF-8
                            "st6 = caf\xe9.cns\r\n";  // 1252
    const std::string u_zhongwen = "\xe4\xb8\xad\xe6\x96\x87.cns";
    const std::string u_cheng = "\xe4\xb9\x97.cns";
    const std::string u_cheng_x = "\xe4\xb9\x97/x.cns";
    const std::string u_nihon = "\xe6\x97\xa5\xe6\x9c\xac.cns";
    const std::string u_hyou = "\xe8\xa1\xa8.cns";
    const std::string u_cafe = "caf\xc3\xa9.cns";
    const std::vector<std::string> on_disk = {u_zhongwen, u_cheng, u_cheng_x, u_nihon, u_hyou, u_cafe};
    const std::string found = u_zhongwen + kLifeReport + u_cheng + kLifeReport + u_cheng_x + kLifeReport + u_nihon +
                              kLifeReport + u_hyou + kLifeReport;
    // The summary of a run that scales `files` files with one value each.
    auto saved = [](int files) {
        return "Summary: scaled " + std::to_string(files) + ", left unchanged 0, passed over 0, files to save " +
               std::to_string(files) + "\nSave (y/n)? y\nSaved.\n\n";
    };
    struct System {
        const char *title;
        std::string locale;  // empty: the default
        std::string out;
        bool cafe_found;
    };
    std::vector<System> systems;
    if (!cli::on_windows()) {
        systems.push_back({"Linux", "",
                           found + left_alone(wu + ".cns") + left_alone("\x81.cns") + left_alone("caf\xe9.cns") +
                               saved(5),
                           false});
    } else {
        systems.push_back({"code page 1252", "",
                           found + left_alone("\xc3\x8e\xc3\x9e.cns") + left_alone("\xc2\x81.cns") + u_cafe +
                               kLifeReport + saved(6),
                           true});
        systems.push_back({"code page 936", "zh_CN.UTF-8",
                           found + left_alone("\xe6\x97\xa0.cns") + left_alone("\x81.cns") + left_alone("caf\xe9.cns") +
                               saved(5),
                           false});
    }
    for (const System &system : systems) {
        SCOPED_TRACE(system.title);
        cli::TempDir locales;
        if (!system.locale.empty()) {
            const std::string compile = "localedef -i zh_CN -f UTF-8 '" + locales.file(system.locale) + "'";
            ASSERT_EQ(std::system(compile.c_str()), 0) << compile << " (Debian: locales)";
        }
        cli::TempDir dir;
        make_character(dir, on_disk, def);
        expect_run(run_def(dir, system.locale, locales.path()), 0, system.out);
        for (const std::string &name : on_disk) {
            const bool scaled = name != u_cafe || system.cafe_found;
            EXPECT_EQ(cli::read_bytes(dir.file(name)), scaled ? kLifeDoubled : kLife) << name;
        }
    }
}

// End-to-end: -b keeps the previous bytes of the saved file as NAME.bak
// beside it, or under the next free number when that name is taken; a backup
// that cannot be made fails the save as a whole.
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;
// Every name in a folder and below it with the bytes of its file, or
// kFolder for a folder.
using Tree = std::map<std::string, std::string>;

// Stands in a Tree for a folder's missing bytes. A file holding exactly this text would look the
// same as a folder, so no row may use it as file content.
const char kFolder[] = "<folder>";
const char kOld[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 7 ; v\r\n";
// Factor 2 turns 7 into 14. The extra digit takes up the space before the semicolon, so the
// comment stays in its column and the file keeps its length.
const char kNew[] = "[State 1]\r\ntype = LifeAdd\r\nvalue = 14; v\r\n";
const char kSaved[] = "Save (y/n)? y\nSaved.\n\n";
const char kFailed[] = "Save (y/n)? y\nError writing file\n";

// Relies on the map's sorted order: "sub" comes before "sub/chr.cns", so a folder exists before
// anything is written into it. A tree must name each folder itself, since parents are not made on
// demand. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void put_tree(const cli::TempDir &dir, const Tree &tree) {
    for (const auto &entry : tree) {
        if (entry.second == kFolder)
            ASSERT_EQ(mkdir(dir.file(entry.first).c_str(), 0777), 0) << entry.first;
        else
            cli::write_bytes(dir.file(entry.first), entry.second);
    }
}

// Calls itself for each folder and adds its name to `prefix`, so the keys stay relative to the
// first folder: "sub", then "sub/chr.cns". They have the same form as the keys put_tree() takes,
// which lets a test compare the two trees directly.
Tree tree_of(const std::string &folder, const std::string &prefix = "") {
    Tree tree;
    for (const std::string &name : cli::folder_entries(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is never walked into. A link takes
        // the other branch, where read_bytes() gives the bytes of the file it points to; the tree
        // alone therefore can't tell a link from a copy.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            tree[prefix + name] = kFolder;
            const Tree below = tree_of(path, prefix + name + "/");
            tree.insert(below.begin(), below.end());
        } else {
            tree[prefix + name] = cli::read_bytes(path);
        }
    }
    return tree;
}

// The folder is the run's working directory, so arguments and expected messages can use bare names
// such as chr.cns. `answer` is the run's input and may be empty when -y is among the arguments.
cli::Result run_in(const cli::TempDir &dir, const Args &args, const std::string &answer) {
    cli::Options options;
    options.cwd = dir.path();
    options.input = answer;
    return cli::run(args, options);
}

}  // namespace

// What a run leaves in its folder, with and without -b, on yes and on no.
TEST(Backup, KeepsThePreviousBytesBesideTheSavedFile) {
    struct Row {
        const char *what;
        Args args;
        const char *answer;
        // Both trees are complete: a stray temporary file or an unexpected backup fails the row
        // just as wrong bytes do.
        Tree before;
        int status;
        std::string out;
        Tree after;
    };
    const std::string report = "   3: [State 1] LifeAdd: value (7) -> (14)\n";
    // The rows pin down how the name is chosen. NAME.bak is used if free, even when NAME.bak2
    // exists. Otherwise the number is one above the highest counted, and at least 2: gaps are not
    // filled, so bak and bak3 give bak4, and numbers compare by value, so bak9 and bak10 give
    // bak11. If bak03 counted, its row would end with bak4 instead of bak2.
    const std::vector<Row> rows = {
        {"-b on yes", {"-b", "chr.cns", "2"}, "y", {{"chr.cns", kOld}}, 0,
         report + "Summary: scaled 1, left unchanged 0, passed over 0, files to save 1\n" + kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", kOld}}},
        {"an older backup stays, the new one is NAME.bak2", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", "older"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", "older"}, {"chr.cns.bak2", kOld}}},
        {"NAME.bak and NAME.bak3 taken: NAME.bak4", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", "1"}, {"chr.cns.bak3", "3"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", "1"}, {"chr.cns.bak3", "3"}, {"chr.cns.bak4", kOld}}},
        {"numbers below 2, with leading zeros or letters are not counted", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", "1"}, {"chr.cns.bak1", "x"}, {"chr.cns.bak03", "x"},
          {"chr.cns.bak0", "x"}, {"chr.cns.bak4x", "x"}, {"chr.cns.bak-5", "x"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", "1"}, {"chr.cns.bak1", "x"}, {"chr.cns.bak03", "x"},
          {"chr.cns.bak0", "x"}, {"chr.cns.bak4x", "x"}, {"chr.cns.bak-5", "x"}, {"chr.cns.bak2", kOld}}},
        {"numbers past nine", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", "1"}, {"chr.cns.bak9", "9"}, {"chr.cns.bak10", "10"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", "1"}, {"chr.cns.bak9", "9"}, {"chr.cns.bak10", "10"},
          {"chr.cns.bak11", kOld}}},
        {"NAME.bak free again comes first", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak2", "2"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak2", "2"}, {"chr.cns.bak", kOld}}},
        {"-b behind the arguments, with -y", {"chr.cns", "2", "-q", "-y", "-b"}, "", {{"chr.cns", kOld}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", kOld}}},
        {"in a subfolder, beside the file", {"-q", "-b", "sub/chr.cns", "2"}, "y",
         {{"sub", kFolder}, {"sub/chr.cns", kOld}, {"chr.cns.bak", "other"}}, 0, kSaved,
         {{"sub", kFolder}, {"sub/chr.cns", kNew}, {"sub/chr.cns.bak", kOld}, {"chr.cns.bak", "other"}}},
        {"-b on no", {"-q", "-b", "chr.cns", "2"}, "n", {{"chr.cns", kOld}, {"chr.cns.bak", "older"}}, 0,
         "Save (y/n)? n\nAborted.\n\n", {{"chr.cns", kOld}, {"chr.cns.bak", "older"}}},
        {"without -b an older backup stays", {"-q", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", "older"}}, 0, kSaved, {{"chr.cns", kNew}, {"chr.cns.bak", "older"}}},
        {"a folder named NAME.bak counts as taken", {"-q", "-b", "chr.cns", "2"}, "y",
         {{"chr.cns", kOld}, {"chr.cns.bak", kFolder}, {"chr.cns.bak/x", "x"}}, 0, kSaved,
         {{"chr.cns", kNew}, {"chr.cns.bak", kFolder}, {"chr.cns.bak/x", "x"}, {"chr.cns.bak2", kOld}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cli::TempDir dir;
        put_tree(dir, row.before);
        const cli::Result r = run_in(dir, row.args, row.answer);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, cli::console(row.out));
        EXPECT_EQ(tree_of(dir.path()), row.after);
    }
}

// Saved through a link, the backup lies beside the file replaced, and the
// backup keeps the old file's permission bits as the saved file does.
TEST(Backup, BesideTheFileBehindALinkWithItsPermissionBits) {
    if (cli::on_windows()) GTEST_SKIP() << "file modes and links are POSIX";
    for (const mode_t mode : {0600, 0640, 0755}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        cli::TempDir dir;
        put_tree(dir, {{"real", kFolder}, {"real/chr.cns", kOld}});
        // Set by chmod so that the bits are exactly `mode`, whatever the umask did when the file
        // was created.
        ASSERT_EQ(chmod(dir.file("real/chr.cns").c_str(), mode), 0);
        ASSERT_EQ(symlink("real/chr.cns", dir.file("link.cns").c_str()), 0);
        const cli::Result r = run_in(dir, {"-q", "-b", "link.cns", "2"}, "y");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kSaved);
        // link.cns shows the new bytes because it is read through the link. The backup is named
        // after the real file and lies in its folder; there is no link.cns.bak.
        EXPECT_EQ(tree_of(dir.path()), (Tree{{"link.cns", kNew},
                                              {"real", kFolder},
                                              {"real/chr.cns", kNew},
                                              {"real/chr.cns.bak", kOld}}));
        struct stat st;
        // Needed besides the tree: a save that put a regular file in place of the link could show
        // the same bytes there. stat would follow the link and miss that.
        ASSERT_EQ(lstat(dir.file("link.cns").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        for (const char *name : {"real/chr.cns", "real/chr.cns.bak"}) {
            ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
            // The mask drops the file type from st_mode and keeps the permission, set-ID and
            // sticky bits.
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
        }
    }
}

// Each run keeps the backups before it, numbered in the order made; a link
// named NAME.bak, even one that points nowhere, counts as taken.
TEST(Backup, NeverReplacesABackupNorALinkInItsPlace) {
    cli::TempDir dir;
    put_tree(dir, {{"chr.cns", kOld}});
    // The value doubles each time, 7, 14, 28, 56, and each backup holds what its run found: 7 in
    // bak, 14 in bak2, 28 in bak3. Different bytes in each show that none was overwritten or
    // renumbered.
    for (int run = 0; run < 3; ++run) {
        const cli::Result r = run_in(dir, {"-q", "-b", "chr.cns", "2"}, "y");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cli::console(kSaved));
    }
    // Fits two-digit values only, where no space is left before the semicolon; the first backup
    // still has that space and is compared with kOld.
    auto value = [](const char *v) { return "[State 1]\r\ntype = LifeAdd\r\nvalue = " + std::string(v) + "; v\r\n"; };
    EXPECT_EQ(tree_of(dir.path()), (Tree{{"chr.cns", value("56")},
                                         {"chr.cns.bak", kOld},
                                         {"chr.cns.bak2", value("14")},
                                         {"chr.cns.bak3", value("28")}}));
    // A plain return, not a skip, because the checks above have already run and should count.
    if (cli::on_windows()) return;  // links are POSIX here
    cli::TempDir linked;
    put_tree(linked, {{"chr.cns", kOld}});
    // The target does not exist, so a check that follows links would report the name as free. The
    // link must survive unchanged and the backup go to bak2.
    ASSERT_EQ(symlink("nowhere", linked.file("chr.cns.bak").c_str()), 0);
    const cli::Result r = run_in(linked, {"-q", "-b", "chr.cns", "2"}, "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kSaved);
    // readlink adds no terminating NUL. The zeroed buffer and the size less one make sure there is
    // one for the string comparison; 7 is the length of "nowhere".
    char target[64] = {};
    EXPECT_EQ(readlink(linked.file("chr.cns.bak").c_str(), target, sizeof target - 1), 7);
    EXPECT_STREQ(target, "nowhere");
    EXPECT_EQ(cli::read_bytes(linked.file("chr.cns.bak2")), kOld);
    EXPECT_EQ(cli::read_bytes(linked.file("chr.cns")), kNew);
}

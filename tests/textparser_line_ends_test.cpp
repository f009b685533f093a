// Line ends: what a save writes with and without TP_KEEP_LINE_ENDS, and
// whether tp_is_modified tells a save that would change the file's bytes.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace std::string_literals;

namespace {

using test::File;

// The 1 asks for the raw view, which line_ends and the tests below reach through without checking
// it first.
File load_with(const std::string &bytes, int options) {
    return File(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
}

// What tp_save puts on disk for `file`.
std::string saved_bytes(TpFile *file) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array. The file
    // already exists when tp_save gets its name, so each save here goes over an existing file.
    char name[] = "/tmp/hitscale-ends-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "<no temporary file>";
    close(fd);
    // What the caller gets when tp_save fails. It equals none of the byte strings in the tables,
    // so a failed save shows as a mismatch.
    std::string bytes = "<not saved>";
    if (tp_save(file, name) == 1) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    unlink(name);
    return bytes;
}

using test::written_bytes;

// Gives one entry per raw line. The result is empty both when the load kept no line ends and when
// the file has no lines.
std::vector<int> line_ends(const TpFile &f) {
    if (!f.raw->line_ends) return {};
    return std::vector<int>(f.raw->line_ends, f.raw->line_ends + f.raw->raw_count);
}

constexpr int N = TP_LINE_END_NONE;
constexpr int L = TP_LINE_END_LF;
constexpr int C = TP_LINE_END_CRLF;

}  // namespace

// Kept, each line ends as read; else with CR LF. A rewritten line keeps its
// own end; the tail follows the last line as it was.
TEST(LineEnds, SavedAsReadWithTheOptionAndAsCrLfWithout) {
    struct Row {
        const char *what;
        std::string bytes;
        std::vector<int> ends;  // as loaded with TP_KEEP_LINE_ENDS
        std::string kept;       // saved with it, the value of x rewritten to 22
        std::string crlf;       // the same saved without it
    };
    // In "mixed" only the value changes: x keeps its LF between two CR LF lines. A CR belongs to
    // the line end only directly before an LF, so "x = 1;\r\r\n" is the text "x = 1;\r" ended by
    // CR LF. A lone CR at the end of the file is text too, and a save without the option puts CR
    // LF behind it, giving "\r\r\n". The Ctrl-Z and what follows it are written back unchanged,
    // but without the option an unended last line first gets its CR LF.
    const std::vector<Row> rows = {
        {"LF", "[S]\nx = 1\n", {L, L}, "[S]\nx = 22\n", "[S]\r\nx = 22\r\n"},
        {"CR LF", "[S]\r\nx = 1\r\n", {C, C}, "[S]\r\nx = 22\r\n", "[S]\r\nx = 22\r\n"},
        {"mixed", "[S]\r\nx = 1\ny = 2\r\n\n", {C, L, C, L}, "[S]\r\nx = 22\ny = 2\r\n\n",
         "[S]\r\nx = 22\r\ny = 2\r\n\r\n"},
        {"no final line end", "[S]\nx = 1", {L, N}, "[S]\nx = 22", "[S]\r\nx = 22\r\n"},
        {"lone CR at the end is text", "[S]\nx = 1 ;c\r", {L, N}, "[S]\nx = 22;c\r", "[S]\r\nx = 22;c\r\r\n"},
        {"CR inside a line", "[S]\r\nx = 1\r\r\n", {C, C}, "[S]\r\nx = 22\r\n", "[S]\r\nx = 22\r\n"},
        {"two CRs before the LF", "[S]\nx = 1;\r\r\n", {L, C}, "[S]\nx = 22;\r\r\n", "[S]\r\nx = 22;\r\r\n"},
        {"Ctrl-Z tail", "[S]\nx = 1\n\x1a\n\r\x1a"s, {L, L},
         "[S]\nx = 22\n\x1a\n\r\x1a"s, "[S]\r\nx = 22\r\n\x1a\n\r\x1a"s},
        {"Ctrl-Z behind a line without end", "[S]\nx = 1\x1a"s, {L, N},
         "[S]\nx = 22\x1a"s, "[S]\r\nx = 22\r\n\x1a"s},
        {"NUL bytes and a byte order mark", "\xEF\xBB\xBF[S]\nx = 1\0z\n"s, {L, L},
         "\xEF\xBB\xBF[S]\nx = 22\0z\n"s, "\xEF\xBB\xBF[S]\r\nx = 22\0z\r\n"s},
        {"empty file", "", {}, "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // No row holds a tab, so the expected bytes are the same for both settings.
        for (const int tabs : {0, TP_TAB_IS_SPACE}) {
            SCOPED_TRACE(tabs);
            const File kept = load_with(row.bytes, TP_KEEP_LINE_ENDS | tabs);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(line_ends(*kept), row.ends);
            // Has to come before the rewrite below: an untouched file loaded with the option must
            // be saved byte for byte as it was read.
            EXPECT_EQ(saved_bytes(kept.get()), row.bytes);
            const File plain = load_with(row.bytes, tabs);
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->raw->line_ends, nullptr);
            // tp_set_value is used on the section selected here, so a section must be chosen first
            // in each of the two files. The empty file has none; it skips the rewrite and is still
            // saved as nothing.
            if (tp_first_section(kept.get())) {
                tp_first_section(plain.get());
                EXPECT_EQ(tp_set_value(kept.get(), "x", "%d", 22), 1);
                EXPECT_EQ(tp_set_value(plain.get(), "x", "%d", 22), 1);
            }
            EXPECT_EQ(written_bytes(kept.get()), row.kept);
            EXPECT_EQ(saved_bytes(kept.get()), row.kept);
            EXPECT_EQ(written_bytes(plain.get()), row.crlf);
            EXPECT_EQ(saved_bytes(plain.get()), row.crlf);
        }
    }
}

// The option changes only the line ends: both views are those of a load
// without it; from a file it works as from memory.
TEST(LineEnds, TheOptionChangesNothingButTheLineEnds) {
    // Seven raw lines with LF, CR LF and no line end mixed, among them a comment line and an empty
    // line that give no clean line.
    const std::string bytes = "; top\n[State 1]\r\n type\t= HitDef ;c\n\ndamage = 1,2\r\n[State 2]\nvalue = 3";
    for (const int tabs : {0, TP_TAB_IS_SPACE}) {
        const File kept = load_with(bytes, TP_KEEP_LINE_ENDS | tabs);
        const File plain = load_with(bytes, tabs);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(test::raw_lines(*kept), test::raw_lines(*plain));
        // Must hold before the loop, which uses one index for the arrays of both files.
        ASSERT_EQ(kept->line_count, plain->line_count);
        for (int i = 0; i < kept->line_count; ++i) {
            EXPECT_STREQ(kept->lines[i], plain->lines[i]);
            EXPECT_EQ(kept->raw->raw_of_line[i], plain->raw->raw_of_line[i]);
        }
        EXPECT_EQ(kept->section_count, plain->section_count);
    }
    char name[] = "/tmp/hitscale-ends-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    const File from_disk(tp_open_edit_options(name, TP_KEEP_LINE_ENDS));
    ASSERT_NE(from_disk, nullptr);
    // One entry for each of the seven lines, the comment line and the empty one included; the last
    // is N because "value = 3" ends with the file.
    EXPECT_EQ(line_ends(*from_disk), (std::vector<int>{L, C, L, L, C, L, N}));
    EXPECT_EQ(saved_bytes(from_disk.get()), bytes);
    unlink(name);
}

// tp_is_modified against the bytes a save really writes, for every kind of
// line end, untouched and after a rewrite to the same or other text.
TEST(IsModified, TellsWhetherTheSaveWouldChangeTheBytes) {
    const std::vector<std::pair<const char *, std::string>> files = {
        {"LF", "[S]\nx = 1\n"},
        {"CR LF", "[S]\r\nx = 1 ; c\r\n"},
        {"mixed", "[S]\r\nx = 1\n"},
        {"no final line end", "[S]\r\nx = 1"},
        {"Ctrl-Z tail", "[S]\r\nx = 1\r\n\x1a\nrest"s},
        {"lone CR at the end", "[S]\r\nx = 1\r"},
        {"value with tab and comment", "[S]\r\nx = 1\t; c\r\n"},
        {"value with trailing spaces", "[S]\r\nx = 1  \r\n"},
        {"empty", ""},
    };
    struct Action {
        const char *what;
        const char *format;
        // A negative value stands for two rewrites, first to 2 and then back to the 1 the file
        // holds. It is not itself written.
        int value;
    };
    const std::vector<Action> actions = {
        {"untouched", nullptr, 0},  {"same text", "%d", 1},          {"other text", "%d", 2},
        {"there and back", "%d", -1}, {"same text as the tool writes it", "%i", 1}, {"other text as the tool writes it", "%i", 2}};
    for (const auto &file : files) {
        for (const Action &action : actions) {
            for (const int options : {0, TP_KEEP_LINE_ENDS, TP_KEEP_LINE_ENDS | TP_TAB_IS_SPACE}) {
                SCOPED_TRACE(testing::Message() << file.first << ", " << action.what << ", options " << options);
                const File f = load_with(file.second, options);
                ASSERT_NE(f, nullptr);
                // The empty file has no section, so every action leaves it untouched.
                if (action.format && tp_first_section(f.get())) {
                    if (action.value < 0) {
                        ASSERT_EQ(tp_set_value(f.get(), "x", "%d", 2), 1);
                        ASSERT_EQ(tp_set_value(f.get(), "x", "%d", 1), 1);
                    } else {
                        ASSERT_EQ(tp_set_value(f.get(), "x", action.format, action.value), 1);
                    }
                }
                // The expected answer is measured, not listed, because it depends on the options
                // too. Untouched "[S]\nx = 1\n" is 10 bytes; without TP_KEEP_LINE_ENDS it is saved
                // with CR LF as 12, so it counts as modified, while with the option it does not.
                // The save comes before the question, so a save must not reset the answer.
                const bool differs = saved_bytes(f.get()) != file.second;
                if (action.value < 0) {
                    // Counted once changed, even when put back.
                    EXPECT_EQ(tp_is_modified(f.get()), file.second.empty() ? 0 : 1);
                } else {
                    EXPECT_EQ(tp_is_modified(f.get()), differs ? 1 : 0);
                }
            }
        }
    }
    // Without a raw view there is nothing a save could write, so the answer is -1, neither yes nor
    // no, as it is for a null file.
    const File clean_only = test::load("[S]\n", 0);
    EXPECT_EQ(tp_is_modified(clean_only.get()), -1);
    EXPECT_EQ(tp_is_modified(nullptr), -1);
}

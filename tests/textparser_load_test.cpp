// Loading: how the bytes of a file become the clean view, the section index
// and the raw view.
#include "parsed_file.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::File;
using test::load;
using test::raw_lines;

// Each clean line is read as a C string, so it ends at its first NUL byte.
std::vector<std::string> clean_lines(const TpFile &f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.line_count; ++i) out.emplace_back(f.lines[i]);
    return out;
}

// For each clean line, the index of the raw line it came from. The file must have been loaded with
// its raw view.
std::vector<int> raw_map(const TpFile &f) {
    return std::vector<int>(f.raw->raw_of_line, f.raw->raw_of_line + f.line_count);
}

// For each section, the index of its header among the clean lines, not among the raw ones.
std::vector<int> headers(const TpFile &f) {
    return std::vector<int>(f.section_index, f.section_index + f.section_count);
}

using test::Lines;

}  // namespace

// One line as read becomes at most one clean line; headers need '[' first and ']' last.
TEST(Load, CleanLineOfEachKindOfLine) {
    struct Row {
        std::string line;
        const char *clean;  // nullptr: no clean line
        bool header;
    };
    // The comment is cut and the spaces are trimmed before the header test, so "  [State 200, 1]
    // ; first hit" is a header. Tabs are not trimmed here: a tab before '[' or behind ']' makes
    // the line an ordinary one, and a line of tabs alone is a clean line. Quotes do not protect a
    // semicolon, so the name in quotes is cut to "a.
    const std::vector<Row> rows = {
        {"[Statedef 200]", "[Statedef 200]", true},
        {"  [State 200, 1]  ; first hit", "[State 200, 1]", true},
        {"[State 200]x", "[State 200]x", false},
        {"\t[State 200]", "\t[State 200]", false},
        {"[State 200]\t", "[State 200]\t", false},
        {"  type = HitDef   ; comment", "type = HitDef", false},
        {"value = 1 ; a ; b", "value = 1", false},
        {"name = \"a;b\"", "name = \"a", false},
        {"  ; only a comment", nullptr, false},
        {"", nullptr, false},
        {"   ", nullptr, false},
        {"\t\t", "\t\t", false},
        {"[", "[", false},
        {"[]", "[]", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        File f = load(row.line + "\r\n");
        ASSERT_TRUE(f);
        EXPECT_EQ(raw_lines(*f), Lines{row.line});
        // A line without a clean line is still a raw line, which the check above has already
        // confirmed.
        if (!row.clean) {
            EXPECT_EQ(f->line_count, 0);
            continue;
        }
        EXPECT_EQ(clean_lines(*f), Lines{row.clean});
        EXPECT_EQ(f->section_count, row.header ? 1 : 0);
    }
}

// With TP_TAB_IS_SPACE tabs are trimmed like spaces around a clean line and
// nowhere else; lines with carriage returns inside follow the same rule. Each
// row is loaded alone, with each line end and as a last line without one.
TEST(Load, CleanLineWithTabsAsSpaces) {
    struct Row {
        std::string line;
        const char *without;  // nullptr: no clean line
        const char *with;
    };
    // The order of the steps shows in the results. The byte order mark goes first, so the tab
    // behind it is at the start and is trimmed. The comment goes before the trimming, so "\t;c\t"
    // leaves a lone tab, which is a clean line only without the option. A dropped carriage return
    // leaves the tabs around it inside the line, where they stay. The row with a NUL gives its
    // length, 10, because a string made from a plain literal would stop at the NUL.
    const std::vector<Row> rows = {
        {"\t[State 200]\t", "\t[State 200]\t", "[State 200]"},
        {"\t\t", "\t\t", nullptr},
        {"\t", "\t", nullptr},
        {" \t type = HitDef \t ; c", "\t type = HitDef \t", "type = HitDef"},
        {"\tvalue\t=\t1\t", "\tvalue\t=\t1\t", "value\t=\t1"},
        {"\t;c\t", "\t", nullptr},
        {"\t \t \t \t \t \tvalue = 12345678\t \t \t \t \t", "\t \t \t \t \t \tvalue = 12345678\t \t \t \t \t",
         "value = 12345678"},
        {"x\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", "x\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", "x"},
        {"\ta\t\r\tb\t", "\ta\t\tb\t", "a\t\tb"},
        {"\t\r\r\t", "\t\r\t", "\r"},
        {"\xEF\xBB\xBF\t[S]\t", "\t[S]\t", "[S]"},
        {std::string("\tk = 1\t\0\tx", 10), "\tk = 1\t", "k = 1"},
    };
    for (const Row &row : rows) {
        for (const char *end : {"\r\n", "\n", ""}) {
            for (int options : {0, TP_TAB_IS_SPACE}) {
                SCOPED_TRACE(testing::Message() << testing::PrintToString(row.line) << " end "
                                                << testing::PrintToString(std::string(end)) << " options " << options);
                const std::string bytes = row.line + end;
                File f(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
                ASSERT_TRUE(f);
                EXPECT_EQ(raw_lines(*f), Lines{row.line});
                const char *want = options ? row.with : row.without;
                EXPECT_EQ(clean_lines(*f), want ? Lines{want} : Lines{});
                // Looking at the first character is enough here, as every expected line in the
                // table that starts with '[' also ends with ']'. Without the option "\t[State
                // 200]\t" starts with a tab and is no section.
                EXPECT_EQ(f->section_count, want && want[0] == '[' ? 1 : 0);
            }
        }
    }
}

TEST(Load, RawLinesAreEveryLineAndMapToCleanOnes) {
    File f = load("a\r\n\r\n ; c\r\nb");
    ASSERT_TRUE(f);
    EXPECT_EQ(raw_lines(*f), (Lines{"a", "", " ; c", "b"}));
    EXPECT_EQ(clean_lines(*f), (Lines{"a", "b"}));
    EXPECT_EQ(raw_map(*f), (std::vector<int>{0, 3}));
    // The one slot more than there are lines holds the null pointer that ends the array.
    EXPECT_EQ(f->raw->raw_capacity, f->raw->raw_count + 1);
    EXPECT_EQ(f->raw->raw_lines[f->raw->raw_count], nullptr);
}

TEST(Load, LineEndsOfBothKindsGiveTheSameViews) {
    File crlf = load("[S]\r\nk = 1\r\n");
    File lf = load("[S]\nk = 1\n");
    ASSERT_TRUE(crlf && lf);
    EXPECT_EQ(raw_lines(*crlf), raw_lines(*lf));
    EXPECT_EQ(clean_lines(*crlf), clean_lines(*lf));
    EXPECT_EQ(raw_lines(*lf), (Lines{"[S]", "k = 1"}));
}

// Carriage returns that are not part of a line end stay in the raw line;
// the clean line drops them as a text-mode read does.
TEST(Load, CarriageReturnsInsideLines) {
    struct Row {
        std::string bytes;
        Lines raw;
        Lines clean;
    };
    // In "a\r\r\n" the second CR belongs to the line end, and the first stays in both views. In
    // "a\rb\rc\r" the last CR has no LF behind it, so it is raw text, yet the clean line loses it
    // like the other two.
    const std::vector<Row> rows = {
        {"dam\rage = 5\r\n", {"dam\rage = 5"}, {"damage = 5"}},
        {"a\r\r\nb\n", {"a\r", "b"}, {"a\r", "b"}},
        {"a\rb\rc\r", {"a\rb\rc\r"}, {"abc"}},
        {"x\r;y\n", {"x\r;y"}, {"x"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        File f = load(row.bytes);
        ASSERT_TRUE(f);
        EXPECT_EQ(raw_lines(*f), row.raw);
        EXPECT_EQ(clean_lines(*f), row.clean);
    }
}

TEST(Load, CtrlZEndsTheInputUnlessACarriageReturnCarriesIt) {
    struct Row {
        std::string bytes;
        Lines raw;
    };
    // A carriage return carries the byte behind it. After one CR the Ctrl-Z is carried and is
    // ordinary text; after two, the first CR carries the second and the Ctrl-Z ends the input;
    // after three, the third CR carries it again. The literals are split behind \x1a because a, b
    // and c are hex digits and would become part of the escape.
    const std::vector<Row> rows = {
        {std::string("a\r\nb\x1a" "c\r\nd\r\n"), {"a", "b"}},
        {std::string("a\r\n\x1a"), {"a"}},
        {std::string("\x1a" "a\r\n"), {}},
        {std::string("a\r\x1a" "b\r\n"), {"a\r\x1a" "b"}},
        {std::string("a\r\r\x1a" "b\r\n"), {"a\r\r"}},
        {std::string("a\r\r\r\x1a" "b\n"), {"a\r\r\r\x1a" "b"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        File f = load(row.bytes);
        ASSERT_TRUE(f);
        EXPECT_EQ(raw_lines(*f), row.raw);
        // The size counts all the bytes given, also those from the Ctrl-Z on that appear in no
        // line.
        EXPECT_EQ(f->file_size, static_cast<int>(row.bytes.size()));
    }
}

TEST(Load, NulByteEndsTheCleanLineButStaysInTheRawLine) {
    // The length must be given, or the string would end at the NUL: 13 bytes of "type = HitDef",
    // the NUL, 8 bytes of "junk ; x" and CR LF make 24, and "next = 1" with its CR LF makes 34.
    const std::string bytes("type = HitDef\0junk ; x\r\nnext = 1\r\n", 34);
    File f = load(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(raw_lines(*f), (Lines{std::string("type = HitDef\0junk ; x", 22), "next = 1"}));
    EXPECT_EQ(clean_lines(*f), (Lines{"type = HitDef", "next = 1"}));
}

TEST(Load, LongLinesStayWhole) {
    for (size_t length : {254u, 255u, 256u, 300u, 100000u}) {
        SCOPED_TRACE(length);
        const std::string line(length, 'x');
        File f = load(line + "\r\n[State 1]\r\n");
        ASSERT_TRUE(f);
        EXPECT_EQ(raw_lines(*f), (Lines{line, "[State 1]"}));
        EXPECT_EQ(clean_lines(*f), (Lines{line, "[State 1]"}));
        EXPECT_EQ(headers(*f), std::vector<int>{1});
    }
}

TEST(Load, LongCommentLineGivesNoCleanLine) {
    // The end of the line looks like a header. If the line were cut into parts, the last part
    // would no longer start with a semicolon and could be taken for text or a section.
    const std::string line = "; " + std::string(400, 'c') + " [State 9]";
    File f = load(line + "\n");
    ASSERT_TRUE(f);
    EXPECT_EQ(raw_lines(*f), Lines{line});
    EXPECT_EQ(f->line_count, 0);
    EXPECT_EQ(f->section_count, 0);
}

TEST(Load, ByteOrderMarkStaysRawButNotInTheHeader) {
    File f = load("\xEF\xBB\xBF[Statedef 0]\r\ntype = S\r\n");
    ASSERT_TRUE(f);
    EXPECT_EQ(raw_lines(*f), (Lines{"\xEF\xBB\xBF[Statedef 0]", "type = S"}));
    EXPECT_EQ(clean_lines(*f), (Lines{"[Statedef 0]", "type = S"}));
    EXPECT_EQ(headers(*f), std::vector<int>{0});

    // Only at the very start of the file.
    File later = load("a\n\xEF\xBB\xBF[S]\n");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->section_count, 0);
}

TEST(Load, TextBlockHoldsCleanLinesBackToBackThenTheEndMarker) {
    File f = load("  [A]  \r\nk = v ; c\r\n\r\n[B]\r\n");
    ASSERT_TRUE(f);
    // The marker follows the NUL of the last clean line directly. "[A]" with its NUL takes 4 bytes
    // and "k = v" with its NUL takes 6, which gives the offsets 4 and 10 checked below.
    const char expected[] = "[A]\0k = v\0[B]\0[TPEnd]";
    // Both strings are built with a length, so the comparison goes past the NULs between the lines
    // and includes the one behind the marker.
    EXPECT_EQ(std::string(f->text, sizeof expected), std::string(expected, sizeof expected));
    EXPECT_EQ(f->lines[0], f->text);
    EXPECT_EQ(f->lines[1], f->text + 4);
    EXPECT_EQ(f->lines[2], f->text + 10);
    // Both arrays have one entry behind the last clean line: a null pointer here and a 0 in
    // raw_of_line.
    EXPECT_EQ(f->lines[f->line_count], nullptr);
    EXPECT_EQ(f->raw->raw_of_line[f->line_count], 0);
    EXPECT_EQ(headers(*f), (std::vector<int>{0, 2}));
    EXPECT_EQ(raw_map(*f), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(f->body_start + f->body_offset + f->cursor + f->section + f->at_section_end, 0);
}

// The loader copies lines in blocks of bytes that reach past a line's
// comment; what they left behind the last clean line must not stay there.
TEST(Load, TextBlockIsZeroBehindTheEndMarker) {
    // Each input has at least one clean line, which the search for the marker needs, and enough
    // dropped text that the lines and the marker together are shorter than the input.
    const std::string inputs[] = {
        "a longer key = 12345 ; and a comment behind it\r\n",
        "[State 1]\r\nsome key = some value   ; comment, comment, comment\r\n; only a comment\r\n\r\n",
        "k = v\r\na longer key = 1\rx ; a carriage return inside\r\n",
        "tabbed\tkey = 1\t\t\t\t; comment\n",
    };
    for (const std::string &bytes : inputs) {
        for (const int options : {0, TP_TAB_IS_SPACE}) {
            File f(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
            ASSERT_TRUE(f);
            // The marker starts right behind the NUL of the last clean line.
            const char *marker = f->lines[f->line_count - 1] + std::strlen(f->lines[f->line_count - 1]) + 1;
            ASSERT_EQ(std::string(marker), TP_END_MARKER);
            // The first input has 48 bytes. Its clean line and NUL take 21 and the marker with its
            // NUL takes 8, so the 19 bytes from offset 29 on must be zero. An input shorter than
            // this offset would make the subtraction below wrap round.
            const size_t behind = static_cast<size_t>(marker - f->text) + sizeof TP_END_MARKER;
            EXPECT_EQ(std::string(f->text + behind, bytes.size() - behind), std::string(bytes.size() - behind, '\0'))
                << bytes;
        }
    }
}

TEST(Load, EmptyAndCommentOnlyFiles) {
    File empty = load("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->line_count, 0);
    EXPECT_EQ(empty->section_count, 0);
    EXPECT_EQ(empty->raw->raw_count, 0);
    // With no clean lines the text block starts with the marker itself.
    EXPECT_STREQ(empty->text, TP_END_MARKER);

    File comments = load("; one\r\n\r\n   ; two\r\n");
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->line_count, 0);
    EXPECT_EQ(raw_lines(*comments), (Lines{"; one", "", "   ; two"}));
}

TEST(Load, ManyLinesAndSections) {
    std::string bytes;
    for (int s = 0; s < 300; ++s) {
        bytes += "[State " + std::to_string(s) + "]\r\n; note\r\n";
        for (int k = 0; k < 3; ++k) bytes += "k" + std::to_string(k) + " = " + std::to_string(s) + "\r\n";
    }
    File f = load(bytes);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->section_count, 300);
    ASSERT_EQ(f->line_count, 1200);
    ASSERT_EQ(f->raw->raw_count, 1500);
    for (int s = 0; s < 300; ++s) {
        EXPECT_EQ(f->section_index[s], 4 * s);
        EXPECT_EQ(f->raw->raw_of_line[4 * s], 5 * s);
        EXPECT_EQ(f->raw->raw_of_line[4 * s + 1], 5 * s + 2);
    }
    EXPECT_EQ(std::string(f->lines[1199]), "k2 = 299");
    EXPECT_EQ(f->lines[f->line_count], nullptr);
}

// Files of nothing but line feeds, and of one line feed in every few bytes,
// of lengths around the blocks the line count reads at once.
TEST(Load, EveryLineFeedCountsAsALine) {
    for (size_t n : {0, 1, 15, 16, 17, 31, 4079, 4080, 4081, 4096, 8160, 8161, 70000}) {
        SCOPED_TRACE(n);
        File feeds = load(std::string(n, '\n'));
        ASSERT_TRUE(feeds);
        // The last line feed ends a line and starts no new one, so n line feeds are n lines and
        // not n + 1.
        EXPECT_EQ(feeds->raw->raw_count, static_cast<int>(n));
        EXPECT_EQ(feeds->line_count, 0);

        std::string mixed;
        // Every third byte is a line feed, so each line is "kk" apart from a shorter last one.
        // With n = 16 there are five ended lines and a single 'k' behind them, which makes 16 / 3
        // + 1 = 6.
        for (size_t i = 0; i < n; ++i) mixed += (i % 3 == 2) ? '\n' : 'k';
        File f = load(mixed);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->raw->raw_count, static_cast<int>(n / 3 + (n % 3 ? 1 : 0)));
        EXPECT_EQ(f->line_count, f->raw->raw_count);
    }
}

TEST(Load, WithoutRawView) {
    File f = load("[S]\nk = 1\n", 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->raw, nullptr);
    EXPECT_EQ(clean_lines(*f), (Lines{"[S]", "k = 1"}));
    // A file loaded without its raw view can be read but neither saved nor edited: the save gives
    // 0 and the rewrite gives -1.
    EXPECT_EQ(tp_save(f.get(), "/nonexistent/never-written"), 0);
    EXPECT_EQ(tp_set_value(f.get(), "k", "%i", 2), -1);
}

TEST(Load, FromStreamAndFromPath) {
    char dir_template[] = "/tmp/hitscale-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string path = dir + "/f.cns";
    const std::string bytes = "[S]\r\nk = 1\r\n\x1a tail";
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    File from_path(tp_open_edit(path.c_str()));
    ASSERT_TRUE(from_path);
    EXPECT_EQ(raw_lines(*from_path), (Lines{"[S]", "k = 1"}));
    // The size includes the Ctrl-Z and the tail behind it, though neither shows up as a line.
    EXPECT_EQ(from_path->file_size, static_cast<int>(bytes.size()));

    FILE *in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Takes one byte off the stream first. The load starts at the stream's position and not at the
    // start of the file, so the first line becomes "S]".
    ASSERT_EQ(std::fgetc(in), '[');
    File from_stream(tp_read_stream(in, 0));
    ASSERT_TRUE(from_stream);
    EXPECT_EQ(clean_lines(*from_stream), (Lines{"S]", "k = 1"}));
    EXPECT_EQ(from_stream->raw, nullptr);
    // The load has also consumed the bytes behind the Ctrl-Z, so nothing is left to read. Closing
    // the stream remains the caller's task.
    EXPECT_EQ(std::fgetc(in), EOF);  // the stream stays open
    std::fclose(in);

    EXPECT_EQ(tp_open_edit((dir + "/missing.cns").c_str()), nullptr);
    EXPECT_EQ(tp_open_edit(dir.c_str()), nullptr);  // a folder is not a file

    unlink(path.c_str());
    rmdir(dir.c_str());
}

namespace {

// The bytes of `bytes` handed out `piece` at a time.
struct Pieces {
    // Only a reference, so the string must live as long as the reader is in use.
    const std::string &bytes;
    // Must not be 0, or the reader would report the end at once.
    size_t piece;
    // Offset of the next byte to hand out; it never passes the end of bytes, so the remainder
    // computed from it cannot wrap.
    size_t at = 0;
    // Lets a test tell how often the reader was called, or that it was not called at all.
    int calls = 0;
};

// Hands out the smallest of the room offered, the piece size and what is left. With 15 bytes in
// pieces of 7 and enough room, the calls return 7, 7, 1 and then 0 for the end.
long long next_piece(void *context, char *to, size_t room) {
    Pieces &p = *static_cast<Pieces *>(context);
    ++p.calls;
    const size_t n = std::min({room, p.piece, p.bytes.size() - p.at});
    std::memcpy(to, p.bytes.data() + p.at, n);
    p.at += n;
    return static_cast<long long>(n);
}

// Sets errno before it returns -1, so the test can check that this reason reaches tp_last_error.
long long failing_read(void *context, char *, size_t) {
    ++static_cast<Pieces *>(context)->calls;
    errno = EIO;
    return -1;
}

}  // namespace

// A load through the caller's reader holds what a load of the same file
// from its path holds, with every option, whatever the pieces the bytes
// come in and whether the size given is theirs, less or more.
TEST(Load, ThroughAReaderAsFromThePath) {
    char dir_template[] = "/tmp/hitscale-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/f.cns";
    const std::vector<std::string> inputs = {
        "",
        "[State 1]\r\n\tdamage = 30, 10 ; c\r\nvalue = 1\n\x1a tail\r\n",
        std::string("a\rb\r\n\0nul = 1\nlast"),
        std::string(100000, 'x') + "\r\n[S]\r\nk = 1",
    };
    for (const std::string &bytes : inputs) {
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        ASSERT_EQ(std::fclose(out), 0);
        for (const int options : {0, TP_TAB_IS_SPACE, TP_KEEP_LINE_ENDS, TP_TAB_IS_SPACE | TP_KEEP_LINE_ENDS}) {
            const File from_path(tp_open_edit_options(path.c_str(), options));
            ASSERT_TRUE(from_path);
            // One byte at a time splits every CR LF between two calls, while the last piece size
            // is larger than any of the inputs.
            for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
                // The size is the right one, 0, or more than twice too large. The result must not
                // depend on it: file_size is still that of the file on disk.
                for (const size_t size : {bytes.size(), size_t{0}, 2 * bytes.size() + 1}) {
                    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes, options " << options << ", pieces of "
                                                    << piece << ", size " << size);
                    Pieces pieces{bytes, piece};
                    const File read(tp_read_edit_options(next_piece, &pieces, size, options));
                    ASSERT_TRUE(read);
                    EXPECT_EQ(read->file_size, from_path->file_size);
                    EXPECT_EQ(clean_lines(*read), clean_lines(*from_path));
                    EXPECT_EQ(headers(*read), headers(*from_path));
                    EXPECT_EQ(raw_map(*read), raw_map(*from_path));
                    EXPECT_EQ(raw_lines(*read), raw_lines(*from_path));
                    const TpRawLines &a = *read->raw;
                    const TpRawLines &b = *from_path->raw;
                    // The tail is compared by its length, since its bytes are arbitrary and may
                    // include a NUL.
                    EXPECT_EQ(std::string(a.tail, static_cast<size_t>(a.tail_length)),
                              std::string(b.tail, static_cast<size_t>(b.tail_length)));
                    // Either both loads have line ends or neither has; this must be settled before
                    // the arrays are read below.
                    ASSERT_EQ(a.line_ends == nullptr, b.line_ends == nullptr);
                    if (a.line_ends) {
                        EXPECT_EQ(std::string(a.line_ends, a.line_ends + a.raw_count),
                                  std::string(b.line_ends, b.line_ends + b.raw_count));
                    }
                    EXPECT_EQ(tp_is_modified(read.get()), tp_is_modified(from_path.get()));
                }
            }
        }
    }
    unlink(path.c_str());
    rmdir(dir_template);
}

// A reader that fails gives its reason; a size of 2 GiB or more is refused
// before anything is read; a missing reader loads nothing.
TEST(Load, ThroughAReaderThatFailsOrIsTooLarge) {
    const std::string bytes = "[S]\r\n";
    Pieces pieces{bytes, 1};
    EXPECT_EQ(tp_read_edit_options(failing_read, &pieces, bytes.size(), 0), nullptr);
    EXPECT_EQ(tp_last_error(), EIO);
    // The failure ends the load at once, without a second try.
    EXPECT_EQ(pieces.calls, 1);
    // The first size is exactly 2 GiB, one more than a 32-bit int can hold. The second is 4 GiB +
    // 100, whose low 32 bits are just 100, so a size cut to 32 bits before the check would pass as
    // a small one.
    for (const unsigned long long size : {0x80000000ull, 0x100000064ull}) {
        Pieces untouched{bytes, 1};
        EXPECT_EQ(tp_read_edit_options(next_piece, &untouched, size, 0), nullptr);
        EXPECT_EQ(tp_last_error(), EFBIG);
        EXPECT_EQ(untouched.calls, 0);
    }
    EXPECT_EQ(tp_read_edit_options(nullptr, nullptr, 0, 0), nullptr);
}

// file_size is the length of the file behind the stream wherever the load
// begins; a pipe has no length, so there it is what was read.
TEST(Load, FileSizeFromTheStream) {
    char dir_template[] = "/tmp/hitscale-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/f.cns";
    const std::string bytes = "[S]\r\nkey = 1\r\n\x1a";  // 15 bytes
    ASSERT_EQ(bytes.size(), 15u);
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    // The start of the file, the first byte behind "[S]\r\n", and the very end.
    for (long start : {0L, 5L, 15L}) {
        SCOPED_TRACE(start);
        FILE *in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(std::fseek(in, start, SEEK_SET), 0);
        File f(tp_read_stream(in, 1));
        // Closed before the checks, which may leave the test early; the loaded file does not need
        // the stream any more.
        std::fclose(in);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->file_size, 15);
        const Lines whole = {"[S]", "key = 1"};
        // Starting at byte 5 leaves only the second line. Starting at the end gives a file without
        // lines, which is still a successful load.
        EXPECT_EQ(raw_lines(*f), start == 0 ? whole : start == 5 ? Lines{"key = 1"} : Lines{});
    }

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Ten bytes from offset 5 on: "key = 1", CR LF and the Ctrl-Z. They fit into the pipe, so the
    // write does not wait for a reader.
    ASSERT_EQ(write(ends[1], bytes.data() + 5, 10), 10);
    // The load reads until the end of the input, and a pipe has an end only once its writing side
    // is closed; otherwise the read would wait forever.
    close(ends[1]);
    // The stream takes over the descriptor, so the fclose below closes the reading side too.
    FILE *in = fdopen(ends[0], "rb");
    ASSERT_NE(in, nullptr);
    File f(tp_read_stream(in, 1));
    std::fclose(in);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->file_size, 10);
    EXPECT_EQ(raw_lines(*f), Lines{"key = 1"});

    unlink(path.c_str());
    rmdir(dir_template);
}

// There is no value to check: the test passes when the call returns.
TEST(Load, FreeAcceptsNull) { tp_free(nullptr); }

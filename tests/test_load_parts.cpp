// Loading in parts: a file split into lines by several workers at once must
// give the very record that one worker gives, whatever the cut between the
// parts falls on.
#include "parsed_file.h"
#include "store.h"
#include "textparser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using test::File;

// Pieces that fixtures are made of: every kind of line end, carriage returns
// inside lines, NUL bytes, tabs, spaces around text and comments, headers,
// lines longer than a copy's sixteen bytes.
const std::string kPieces[] = {
    "[State 200, 1]"s,
    "  [State 201, 2]  ; header"s,
    "[Statedef 5]\t"s,
    "type = HitDef"s,
    "damage = 30, 10   ; hit"s,
    "\tdamage\t=\t30\t"s,
    "value = -40"s,
    "; only a comment"s,
    "   "s,
    "\t"s,
    ""s,
    "x\r"s,
    "a\rb"s,
    "\r\r"s,
    "\r\r\r"s,
    "nul\0inside = 3"s,
    "\0"s,
    "fall.damage = 20                                ; a comment behind many spaces"s,
    "trigger1 = AnimElem = 3 && Time > 10 && Var(5) = 1 && MoveContact && !MoveGuarded"s,
    "[unclosed"s,
    "]"s,
    ";"s,
    "k=v;"s,
};

const char *const kEnds[] = {"\n", "\r\n", "\r\r\n", "\n\n", "\r\n\r\n"};

// A file of `lines` pieces with random line ends, seeded by `seed`.
std::string fixture(unsigned seed, int lines) {
    std::mt19937 random(seed);
    std::string bytes;
    if (seed % 5 == 0) bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < lines; ++i) {
        bytes += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
        bytes += kEnds[random() % (sizeof kEnds / sizeof *kEnds)];
    }
    // Some files end without a line feed, or with a Ctrl-Z and what follows.
    if (seed % 3 == 0) bytes += "last = 1";
    if (seed % 7 == 0) bytes += std::string("\x1a") + "after\r\n";
    return bytes;
}

// Whether two loads of the same bytes hold the same record: views, maps,
// tail, line ends, and the text block's zeros behind the end marker (the
// block holds the input in front of any Ctrl-Z that ends it, `text_size`
// bytes, and sixteen more).
void expect_same_record(const TpFile &one, const TpFile &parts, size_t text_size) {
    ASSERT_EQ(one.line_count, parts.line_count);
    ASSERT_EQ(one.section_count, parts.section_count);
    EXPECT_EQ(one.file_size, parts.file_size);
    EXPECT_EQ(one.body_start, parts.body_start);
    EXPECT_EQ(one.cursor, parts.cursor);
    EXPECT_EQ(one.section, parts.section);
    for (size_t at = 0; at < text_size + 16; ++at) ASSERT_EQ(one.text[at], parts.text[at]) << "text byte " << at;
    for (int i = 0; i < one.line_count; ++i) {
        ASSERT_EQ(one.lines[i] - one.text, parts.lines[i] - parts.text) << "clean line " << i;
    }
    EXPECT_EQ(parts.lines[parts.line_count], nullptr);
    for (int k = 0; k <= one.section_count; ++k) ASSERT_EQ(one.section_index[k], parts.section_index[k]) << k;
    ASSERT_EQ(one.raw == nullptr, parts.raw == nullptr);
    if (!one.raw) return;
    const TpRawLines &a = *one.raw;
    const TpRawLines &b = *parts.raw;
    ASSERT_EQ(a.raw_count, b.raw_count);
    EXPECT_EQ(a.raw_capacity, b.raw_capacity);
    for (int i = 0; i <= one.line_count; ++i) ASSERT_EQ(a.raw_of_line[i], b.raw_of_line[i]) << "clean line " << i;
    for (int j = 0; j < a.raw_count; ++j) {
        ASSERT_EQ(a.raw_lengths[j], b.raw_lengths[j]) << "raw line " << j;
        ASSERT_EQ(std::memcmp(a.raw_lines[j], b.raw_lines[j], static_cast<size_t>(a.raw_lengths[j]) + 1), 0)
            << "raw line " << j;
    }
    EXPECT_EQ(b.raw_lines[b.raw_count], nullptr);
    ASSERT_EQ(a.tail_length, b.tail_length);
    // Without a tail the pointer may be NULL.
    if (a.tail_length) {
        EXPECT_EQ(std::memcmp(a.tail, b.tail, static_cast<size_t>(a.tail_length)), 0);
    }
    ASSERT_EQ(a.line_ends == nullptr, b.line_ends == nullptr);
    if (a.line_ends) {
        EXPECT_EQ(std::memcmp(a.line_ends, b.line_ends, static_cast<size_t>(a.raw_count)), 0);
    }
    EXPECT_EQ(tp_is_modified(&one), tp_is_modified(&parts));
}

File load_planned(const std::string &bytes, int flag, int options, size_t least, size_t most) {
    return File(tp_detail::load_bytes_planned(bytes.data(), bytes.size(), flag, options, {least, most, most > 1 ? 4u : 1u}));
}

// The input that the text block is made for: the bytes in front of the
// Ctrl-Z that ends the input, if any.
size_t text_size(const std::string &bytes) {
    const File f = test::load(bytes);
    return bytes.size() - static_cast<size_t>(f->raw->tail_length);
}

TEST(LoadInParts, EveryCutGivesTheRecordOfOneWorker) {
    const int option_sets[] = {0, TP_TAB_IS_SPACE, TP_KEEP_LINE_ENDS, TP_TAB_IS_SPACE | TP_KEEP_LINE_ENDS};
    int loads = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const std::string bytes = fixture(seed, 20 + static_cast<int>(seed % 40));
        for (const int options : option_sets) {
            for (const int flag : {1, 0}) {
                const File one = load_planned(bytes, flag, options, 0, 1);
                ASSERT_TRUE(one);
                // Parts of one byte on: a cut behind nearly every line.
                for (const size_t least : {size_t{1}, size_t{7}, size_t{40}, size_t{300}}) {
                    for (const size_t most : {size_t{2}, size_t{3}, size_t{16}, size_t{64}}) {
                        const File parts = load_planned(bytes, flag, options, least, most);
                        ASSERT_TRUE(parts);
                        SCOPED_TRACE("seed " + std::to_string(seed) + ", options " + std::to_string(options) +
                                     ", flag " + std::to_string(flag) + ", parts of " + std::to_string(least) +
                                     ", at most " + std::to_string(most));
                        expect_same_record(*one, *parts, text_size(bytes));
                        ++loads;
                    }
                }
            }
        }
    }
    EXPECT_EQ(loads, 60 * 4 * 2 * 16);
}

// Edge inputs: nothing, one line feed, no line feed at all, only line feeds,
// a cut that would fall behind the last byte.
TEST(LoadInParts, SmallAndDegenerateInputs) {
    const std::string inputs[] = {
        std::string(),
        "\n",
        "no line feed at all",
        std::string(50, '\n'),
        std::string(50, '\r') + "\n",
        "a\nb",
        "[State 1]\n",
        std::string("\x1a") + "x\n",
        "\r\x1a\n",
        // Lines longer than any room a worker measures in.
        "k = " + std::string(200000, 'v') + " ; c\r\n[S]\r\n" + std::string(70000, ' ') + "x\r\n",
        std::string(100000, 'a') + "\r" + std::string(100000, 'b') + "\r\n\tk = 1\r\n",
    };
    for (const std::string &bytes : inputs) {
        for (const int options : {0, TP_KEEP_LINE_ENDS}) {
            const File one = load_planned(bytes, 1, options, 0, 1);
            ASSERT_TRUE(one);
            for (const size_t most : {size_t{2}, size_t{5}, size_t{100}}) {
                const File parts = load_planned(bytes, 1, options, 1, most);
                ASSERT_TRUE(parts);
                SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes, at most " + std::to_string(most));
                expect_same_record(*one, *parts, text_size(bytes));
            }
        }
    }
}

// A large input is searched for the Ctrl-Z that ends it by several threads:
// one that a carriage return carries, early on, is text; the first one that
// none carries, in a later thread's stretch, ends the input.
TEST(LoadInParts, CtrlZOfALargeInput) {
    std::string bytes;
    while (bytes.size() < (size_t{18} << 20)) bytes += "[State 1]\r\ndamage = 30, 10 ; a comment\r\n";
    bytes.replace(1000, 3, "\r\x1a\n");
    std::string ended = bytes;
    const size_t at = ended.find("[State", ended.size() / 4 * 3);
    ended.insert(at, "\x1a");
    for (const std::string &input : {bytes, ended}) {
        const File one = load_planned(input, 1, 0, 0, 1);
        ASSERT_TRUE(one);
        EXPECT_EQ(static_cast<size_t>(one->raw->tail_length), input == bytes ? 0 : ended.size() - at);
        const File parts = load_planned(input, 1, 0, size_t{1} << 20, 32);
        ASSERT_TRUE(parts);
        expect_same_record(*one, *parts, text_size(input));
    }
}

// A rewrite on a file loaded in parts works on the raw view as on any other:
// the bytes written back are the same.
TEST(LoadInParts, RewriteAndWriteBackAsForOneWorker) {
    const std::string bytes = fixture(41, 400) + "[State 9, 1]\r\ntype = HitDef\r\ndamage = 12, 3 ; c\r\n";
    const File one = load_planned(bytes, 1, 0, 0, 1);
    const File parts = load_planned(bytes, 1, 0, 1, 32);
    ASSERT_TRUE(one && parts);
    std::vector<std::string> written;
    for (TpFile *f : {one.get(), parts.get()}) {
        for (const char *h = tp_first_section(f); h; h = tp_next_section(f)) {
            if (tp_find_value(f, "damage")) {
                ASSERT_EQ(tp_set_value(f, "damage", "%i, %i", 123456, 7), 1);
            }
        }
        std::FILE *out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(tp_write_stream(f, out), 1);
        std::string content(static_cast<size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        ASSERT_EQ(std::fread(&content[0], 1, content.size(), out), content.size());
        std::fclose(out);
        written.push_back(content);
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_NE(written[0].find("\r\ndamage = 123456, 7"), std::string::npos);
}

}  // namespace

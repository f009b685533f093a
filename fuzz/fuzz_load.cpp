// Loads any bytes with and without the raw view, from memory and from a
// stream, with and without tabs as spaces and kept line ends, checks both
// views against the model, walks every section with the tool's lookups, and
// writes the untouched raw view back, which changes its bytes exactly when
// tp_is_modified says so.
#include "file_model.h"
#include "fuzz_check.h"
#include "textparser.h"

#include <cstdint>
#include <cstring>

namespace {

// Compares the parser with the model on arbitrary bytes, aborting at the first difference. For
// each set of load options, check_bytes builds the model's answer, loads the same bytes with and
// without the raw view, and passes both files through the checks. The order matters: check_views
// expects the walk state of a fresh load, while check_walk moves that state and so comes after it.
// Writing back follows the walk, which shows that lookups leave the raw lines alone.
const char *const kKeys[] = {"type", "damage", "fall.damage", "value", ""};

// Call it before any lookup or section step, since the last check wants all walk fields at zero.
// size is the whole input, including bytes behind a Ctrl-Z that ended it.
void check_views(const TpFile &f, const model::Loaded &want, size_t size) {
    FUZZ_CHECK(f.file_size == static_cast<int>(size));
    FUZZ_CHECK(f.line_count == want.clean_count());
    FUZZ_CHECK(f.lines[f.line_count] == nullptr);
    // next is where the coming line must start. For the lines " a ; x" and "b" the text holds "a",
    // NUL, "b", NUL and then the end marker, so next goes 0, 2, 4.
    const char *next = f.text;
    for (int i = 0; i < f.line_count; ++i) {
        const char *line = f.lines[i];
        const size_t n = std::strlen(line);
        FUZZ_CHECK(line == next);  // back to back in text
        FUZZ_CHECK(n > 0 && line[0] != ' ' && line[n - 1] != ' ');
        FUZZ_CHECK(std::memchr(line, ';', n) == nullptr && std::memchr(line, '\n', n) == nullptr);
        FUZZ_CHECK(std::string(line, n) == want.clean(i));
        next = line + n + 1;
    }
    FUZZ_CHECK(std::strcmp(next, TP_END_MARKER) == 0);

    FUZZ_CHECK(f.section_count == static_cast<int>(want.headers.size()));
    // Section entries count clean lines, not raw ones.
    for (int k = 0; k < f.section_count; ++k) FUZZ_CHECK(f.section_index[k] == want.headers[static_cast<size_t>(k)]);
    FUZZ_CHECK(f.body_start == 0 && f.body_offset == 0 && f.cursor == 0 && f.section == 0 && f.at_section_end == 0);
}

// Checks the side of the file that saving uses. With line ends kept, raw.line_ends holds the
// length of each end: 2 for CR LF, 1 for a bare line feed, 0 for a last line without one.
void check_raw(const TpFile &f, const model::Loaded &want, bool keep_line_ends = false) {
    const TpRawLines &raw = *f.raw;
    FUZZ_CHECK((raw.line_ends != nullptr) == keep_line_ends);
    for (int j = 0; keep_line_ends && j < raw.raw_count; ++j)
        FUZZ_CHECK(model::line_ends(want)[static_cast<size_t>(j)].size() == raw.line_ends[j]);
    FUZZ_CHECK(raw.raw_count == static_cast<int>(want.lines.size()));
    // The count stays below the capacity because the slot behind the last line holds the closing
    // null.
    FUZZ_CHECK(raw.raw_count < raw.raw_capacity && raw.raw_lines[raw.raw_count] == nullptr);
    FUZZ_CHECK(fuzz::raw_lines(f) == model::raw_lines(want));
    FUZZ_CHECK(std::string(raw.tail, static_cast<size_t>(raw.tail_length)) == want.tail);
    for (int i = 0; i < f.line_count; ++i) {
        FUZZ_CHECK(raw.raw_of_line[i] == want.clean_to_raw[static_cast<size_t>(i)]);
        FUZZ_CHECK(raw.raw_of_line[i] < raw.raw_count);
        // Raw lines without clean text are skipped, so indices may jump but must rise: "a", an
        // empty line and "b" give 0 and 2.
        FUZZ_CHECK(i == 0 || raw.raw_of_line[i] > raw.raw_of_line[i - 1]);
    }
}

// The tool's lookups in the body that starts at clean line `body_start`.
void check_lookups(TpFile *f, const model::Loaded &want, int body_start) {
    for (const char *key : kKeys) {
        const int line = model::key_line(want, body_start, key);
        FUZZ_CHECK(tp_find_key_line(f, key) == line);

        // Taken before the lookup, because a key that is not found must leave both fields as they
        // were.
        const int cursor = f->cursor;
        const int at_end = f->at_section_end;
        const char *value = tp_find_value(f, key);
        if (line < 0) {
            FUZZ_CHECK(value == nullptr && f->cursor == cursor && f->at_section_end == at_end);
            continue;
        }
        FUZZ_CHECK(f->cursor == line + 1);
        const bool last = line + 1 == want.clean_count() || want.clean(line + 1)[0] == '[';
        // The flag is raised when the key line is the last of its body and otherwise keeps its
        // value. Once a lookup has set it, finding an earlier line in the same section does not
        // clear it.
        FUZZ_CHECK(f->at_section_end == (last ? 1 : at_end));
        // "damage 5" counts as a key line because a space follows the key, but without '=' it has
        // no value. The cursor has still moved past it.
        const size_t offset = model::value_offset(want.clean(line), key, want.tab_is_space);
        if (offset == std::string::npos) {
            FUZZ_CHECK(value == nullptr);
        } else {
            FUZZ_CHECK(value == f->lines[line] + offset);
        }

        // The odd start value shows whether the call wrote to it. A value that is no number still
        // counts as found and reads as 0.
        int number = 12345;
        const int got = tp_get_int(f, key, &number);
        FUZZ_CHECK(got == (value ? 1 : 0));
        FUZZ_CHECK(number == (value ? model::decimal_value(value) : 12345));

        int hit = 111, guard = 222;
        const int scanned = tp_scan(f, key, "%i,%i", &hit, &guard);
        // -1 is what the scanf family returns when the text ends before the first conversion. For
        // "10" the result is 1, with hit at 10 and guard still 222.
        FUZZ_CHECK(scanned >= -1 && scanned <= 2);
        if (!value) FUZZ_CHECK(scanned == 0 && hit == 111 && guard == 222);
        if (scanned < 2) FUZZ_CHECK(guard == 222);
        if (scanned < 1) FUZZ_CHECK(hit == 111);
    }
}

void check_walk(TpFile *f, const model::Loaded &want) {
    check_lookups(f, want, 0);  // before the walk: the lines ahead of the first '['
    size_t k = 0;
    for (const char *header = tp_first_section(f); header; header = tp_next_section(f), ++k) {
        // Guards the index below, should the parser report more sections than the model.
        FUZZ_CHECK(k < want.headers.size());
        const int h = want.headers[k];
        FUZZ_CHECK(header == f->lines[h]);
        // Entering a section must clear the end flag that lookups in the previous body may have
        // raised.
        FUZZ_CHECK(f->body_start == h + 1 && f->cursor == h + 1 && f->at_section_end == 0);
        // The body starts behind the header's NUL, where the end marker stands
        // when the header is the last clean line.
        FUZZ_CHECK(f->text + f->body_offset == f->lines[h] + std::strlen(f->lines[h]) + 1);
        const std::string text = want.clean(h);
        // Index 0 is the bracket, 1 to 5 the word, 6 the space. "[State 200]" passes; "[Statedef
        // 200]" has a 'd' at 6.
        bool state = text.size() > 6 && text[6] == ' ';
        for (size_t c = 0; c < 5 && state; ++c) state = model::same_nocase(text[c + 1], "state"[c]);
        FUZZ_CHECK(str_prefix_match_nocase(header + 1, "state ") == (state ? 1 : 0));
        // These lookups move the cursor, and the next tp_next_section must still find the right
        // header.
        check_lookups(f, want, h + 1);
    }
    FUZZ_CHECK(k == want.headers.size());
    FUZZ_CHECK(f->section == f->section_count);
}

// The edit load must be able to write itself back; the plain load must give the same clean view
// yet refuse every editing call.
void check_bytes(const std::string &bytes, int options) {
    const model::Loaded want = model::load(bytes, (options & TP_TAB_IS_SPACE) != 0);
    const bool keep = (options & TP_KEEP_LINE_ENDS) != 0;

    fuzz::Loaded edit(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
    FUZZ_CHECK(edit.file != nullptr && edit.file->raw != nullptr);
    check_views(*edit.file, want, bytes.size());
    check_raw(*edit.file, want, keep);
    check_walk(edit.file, want);
    bool ok = false;
    const std::string out = fuzz::written(edit.file, ok);
    FUZZ_CHECK(out == model::saved(want, keep));
    FUZZ_CHECK(ok);
    // Without kept line ends, "a\n" is saved as "a\r\n" and counts as modified, while "a\r\n"
    // comes back unchanged and does not.
    FUZZ_CHECK(tp_is_modified(edit.file) == (out != bytes ? 1 : 0));
    if (keep) FUZZ_CHECK(out == bytes);

    fuzz::Loaded plain(tp_load_bytes_options(bytes.data(), bytes.size(), 0, options));
    FUZZ_CHECK(plain.file != nullptr && plain.file->raw == nullptr);
    check_views(*plain.file, want, bytes.size());
    check_walk(plain.file, want);
    // written sets ok before the right side of && reads it, so the true left from the edit load
    // does no harm.
    FUZZ_CHECK(fuzz::written(plain.file, ok).empty() && !ok);
    FUZZ_CHECK(tp_is_modified(plain.file) == -1);
    // Without raw lines there is nothing to rewrite, so the call must fail whether or not the key
    // exists.
    FUZZ_CHECK(tp_set_value(plain.file, "damage", "%s", "1") == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    for (const int options : {0, TP_TAB_IS_SPACE, TP_KEEP_LINE_ENDS, TP_KEEP_LINE_ENDS | TP_TAB_IS_SPACE})
        check_bytes(bytes, options);

    // The same bytes from a stream.
    if (size > 0) {
        // Empty input is left out because fmemopen may refuse a size of zero. The cast only
        // satisfies its signature; a stream opened for reading does not write to the data.
        FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        FUZZ_CHECK(stream != nullptr);
        fuzz::Loaded streamed(tp_read_stream(stream, 1));
        // Closed before the checks, so the loaded file must stand on its own without the stream.
        std::fclose(stream);
        FUZZ_CHECK(streamed.file != nullptr);
        // tp_read_stream takes no options here, so the model uses its defaults: tabs are not
        // spaces and line ends are not kept.
        const model::Loaded want = model::load(bytes);
        check_views(*streamed.file, want, size);
        check_raw(*streamed.file, want);
    }
    return 0;
}

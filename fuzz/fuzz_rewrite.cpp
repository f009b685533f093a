// Rewrites values with arbitrary text and checks each raw line against the
// model: only the key's line changes, keeping what stands in front of the
// value, the comment in its column and the bytes from a NUL on; the clean
// view and the walk stay as they were.
//
// Input: the new value text, a NUL byte, then the file. Without a NUL byte
// the whole input is the file and the value is empty. The file is loaded
// with and without tabs as spaces and kept line ends; a save that would
// change the file's bytes is always told by tp_is_modified.
#include "file_model.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The tool's keys, one in other letter case, and the first word of the
// section's first line, so that any key of the file gets rewritten.
std::vector<std::string> keys_for(const model::Loaded &want, int body_start) {
    std::vector<std::string> keys = {"type", "damage", "fall.damage", "value", "DaMaGe", ""};
    if (body_start < want.clean_count()) {
        const std::string line = want.clean(body_start);
        keys.push_back(line.substr(0, line.find_first_of(want.tab_is_space ? " \t=" : " =")));
    }
    return keys;
}

struct Walk {
    int section, body_start, body_offset, cursor, at_section_end;
    explicit Walk(const TpFile &f)
        : section(f.section), body_start(f.body_start), body_offset(f.body_offset), cursor(f.cursor),
          at_section_end(f.at_section_end) {}
    bool operator==(const Walk &o) const {
        return section == o.section && body_start == o.body_start && body_offset == o.body_offset &&
               cursor == o.cursor && at_section_end == o.at_section_end;
    }
};

// Rewrites `key` to `value` in the current section and checks the one line
// it may touch; `lines` is the model's raw view, updated to match.
void rewrite_and_check(TpFile *f, const model::Loaded &want, int body_start, const std::string &key,
                       const std::string &value, std::vector<std::string> &lines) {
    const Walk before(*f);
    const int line = model::key_line(want, body_start, key);
    const int r = line < 0 ? -1 : want.clean_to_raw[static_cast<size_t>(line)];
    const std::string old = r < 0 ? std::string() : lines[static_cast<size_t>(r)];

    const int result = tp_set_value(f, key.c_str(), "%s", value.c_str());
    FUZZ_CHECK(Walk(*f) == before);
    if (r < 0) {
        FUZZ_CHECK(result == 0);
        return;
    }
    const std::string now(f->raw->raw_lines[r], static_cast<size_t>(f->raw->raw_lengths[r]));
    std::string expected;
    if (!model::rewrite(old, value, expected, want.tab_is_space, want.keep_line_ends)) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(now == old);
        return;
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(now == expected);
    FUZZ_CHECK(f->raw->raw_lines[r][now.size()] == '\0');
    lines[static_cast<size_t>(r)] = expected;
}

void check_rewrites(const std::string &bytes, const std::string &value, const std::string &reversed, int options) {
    const bool keep = (options & TP_KEEP_LINE_ENDS) != 0;
    model::Loaded want = model::load(bytes, (options & TP_TAB_IS_SPACE) != 0);
    want.keep_line_ends = keep;
    fuzz::Loaded loaded(tp_load_bytes_options(bytes.data(), bytes.size(), 1, options));
    TpFile *f = loaded.file;
    FUZZ_CHECK(f != nullptr);
    const std::string clean_before = fuzz::clean_block(*f);
    std::vector<std::string> lines = model::raw_lines(want);

    // Before the walk, then in every section: each key twice, so that the
    // second rewrite works on the first one's result and wins.
    int body_start = 0;
    const char *header = nullptr;
    do {
        for (const std::string &key : keys_for(want, body_start)) {
            rewrite_and_check(f, want, body_start, key, value, lines);
            rewrite_and_check(f, want, body_start, key, reversed, lines);
        }
        header = header ? tp_next_section(f) : tp_first_section(f);
        body_start = f->body_start;
    } while (header);

    FUZZ_CHECK(fuzz::clean_block(*f) == clean_before);
    FUZZ_CHECK(fuzz::raw_lines(*f) == lines);
    bool ok = false;
    const std::string out = fuzz::written(f, ok);
    FUZZ_CHECK(out == model::saved(lines, want.tail, keep ? model::line_ends(want) : std::vector<std::string>()));
    FUZZ_CHECK(ok);
    // Once changed a line stays counted, even when put back.
    if (out != bytes) FUZZ_CHECK(tp_is_modified(f) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string value = nul == std::string::npos ? std::string() : input.substr(0, nul);
    const std::string bytes = nul == std::string::npos ? input : input.substr(nul + 1);
    std::string reversed(value.rbegin(), value.rend());

    for (int options : {0, TP_TAB_IS_SPACE, TP_KEEP_LINE_ENDS, TP_KEEP_LINE_ENDS | TP_TAB_IS_SPACE})
        check_rewrites(bytes, value, reversed, options);
    return 0;
}

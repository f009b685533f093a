// What loading, lookups, rewriting, saving and scaling must give, restated
// from the rules in the simplest way, without the parser's shortcuts, so that
// the fuzz targets and the tests can check the real code against it.
//
//  - The input ends at the first Ctrl-Z that does not stand behind an odd
//    run of carriage returns; the bytes from it on are the tail.
//  - Lines are split at each line feed; one carriage return directly in
//    front of the line feed belongs to the line end. A last piece without a
//    line feed is a line when it is not empty.
//  - The clean line is what text mode reads of the line (its line-end
//    carriage return included): a carriage return is dropped and the byte
//    behind it taken as it is, so of two in a row the second stays. It ends
//    at a NUL byte, loses its comment from the first ';' and the spaces at
//    both ends. A UTF-8 byte order mark at the start of the file is not part
//    of it.
//  - Loaded with tabs as spaces, a tab is trimmed, follows a key and is
//    skipped in front of a value wherever a space is.
//  - Saving writes every raw line followed by CR LF, then the tail; with line
//    ends kept, each line is followed by the end it was read with.
#ifndef HITSCALE_FILE_MODEL_H
#define HITSCALE_FILE_MODEL_H

#include "platform/ascii.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace model {

struct Line {
    std::string raw;        // the line as kept: without its line end
    bool cr_end = false;    // a carriage return stood right before its line feed
    bool lf_end = false;    // a line feed ended it (not so a last line without one)
    std::string clean;      // empty: the line gives no clean line
};

struct Loaded {
    std::vector<Line> lines;
    std::vector<int> clean_to_raw;  // raw index of each clean line
    std::vector<int> headers;       // clean index of each header line
    std::string tail;               // the bytes from the Ctrl-Z that ended the input on
    bool tab_is_space = false;
    bool keep_line_ends = false;    // loaded with them kept: see rewrite()
    std::string clean(int i) const { return lines[static_cast<size_t>(clean_to_raw[static_cast<size_t>(i)])].clean; }
    int clean_count() const { return static_cast<int>(clean_to_raw.size()); }
};

inline size_t input_end(const std::string &bytes) {
    size_t crs = 0;  // carriage returns directly in front of position i
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1a' && crs % 2 == 0) return i;
        crs = c == '\r' ? crs + 1 : 0;
    }
    return bytes.size();
}

inline bool is_blank(char c, bool tab_is_space) { return c == ' ' || (tab_is_space && c == '\t'); }

inline std::string clean_of(const std::string &piece, bool tab_is_space) {
    std::string read;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\r') {
            if (i + 1 < piece.size() && piece[i + 1] == '\r') read += piece[++i];
            continue;
        }
        read += piece[i];
    }
    const size_t stop = read.find_first_of(std::string(";\0", 2));
    if (stop != std::string::npos) read.resize(stop);
    const char *blanks = tab_is_space ? " \t" : " ";
    const size_t first = read.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const size_t last = read.find_last_not_of(blanks);
    return read.substr(first, last - first + 1);
}

inline Loaded load(const std::string &bytes, bool tab_is_space = false) {
    Loaded out;
    out.tab_is_space = tab_is_space;
    const std::string in = bytes.substr(0, input_end(bytes));
    out.tail = bytes.substr(in.size());
    size_t pos = 0;
    while (pos < in.size()) {
        size_t lf = in.find('\n', pos);
        const bool has_lf = lf != std::string::npos;
        if (!has_lf) lf = in.size();
        Line line;
        std::string piece = in.substr(pos, lf - pos);
        line.raw = piece;
        if (has_lf && !line.raw.empty() && line.raw.back() == '\r') {
            line.raw.pop_back();
            line.cr_end = true;
        }
        line.lf_end = has_lf;
        if (pos == 0 && piece.compare(0, 3, "\xEF\xBB\xBF") == 0) piece.erase(0, 3);
        line.clean = clean_of(piece, tab_is_space);
        if (!line.clean.empty()) {
            if (line.clean.front() == '[' && line.clean.back() == ']') out.headers.push_back(out.clean_count());
            out.clean_to_raw.push_back(static_cast<int>(out.lines.size()));
        }
        out.lines.push_back(line);
        pos = lf + 1;
    }
    return out;
}

// The end each line was read with: "\r\n", "\n", or "" for a last line
// without a line feed.
inline std::vector<std::string> line_ends(const Loaded &file) {
    std::vector<std::string> out;
    for (const Line &line : file.lines) out.push_back(line.cr_end ? "\r\n" : line.lf_end ? "\n" : "");
    return out;
}

// The bytes saved of these raw lines and tail: each line followed by its
// end in `ends`, or by CR LF when `ends` is empty.
inline std::string saved(const std::vector<std::string> &raw_lines, const std::string &tail,
                         const std::vector<std::string> &ends = {}) {
    std::string out;
    for (size_t j = 0; j < raw_lines.size(); ++j) out += raw_lines[j] + (ends.empty() ? "\r\n" : ends[j]);
    return out + tail;
}

inline std::vector<std::string> raw_lines(const Loaded &file) {
    std::vector<std::string> out;
    for (const Line &line : file.lines) out.push_back(line.raw);
    return out;
}

// What saving the file untouched writes, its line ends kept or not.
inline std::string saved(const Loaded &file, bool keep_line_ends = false) {
    return saved(raw_lines(file), file.tail, keep_line_ends ? line_ends(file) : std::vector<std::string>());
}

using ascii::same_nocase;

// The clean index of the key line of `key` in the body that starts at
// clean line `body_start`, or -1.
inline int key_line(const Loaded &file, int body_start, const std::string &key) {
    for (int i = body_start; i < file.clean_count(); ++i) {
        const std::string line = file.clean(i);
        if (line[0] == '[') return -1;
        if (line.size() <= key.size()) continue;
        bool match = true;
        for (size_t k = 0; k < key.size() && match; ++k) match = same_nocase(line[k], key[k]);
        if (match && (line[key.size()] == '=' || is_blank(line[key.size()], file.tab_is_space))) return i;
    }
    return -1;
}

// The offset of the value text in key line `line` of `key`, or npos.
inline size_t value_offset(const std::string &line, const std::string &key, bool tab_is_space = false) {
    size_t at = line.find('=', key.size());
    if (at == std::string::npos) return at;
    ++at;
    while (at < line.size() && is_blank(line[at], tab_is_space)) ++at;
    return at;
}

// The decimal value of a text as atoi reads it, held to the int range.
inline int decimal_value(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 1LL << 40) v = 1LL << 40;
    }
    if (negative) v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The raw line `old` once its value is replaced by `value`: everything up to
// the first '=' in front of the comment and the spaces behind it, the value,
// then (with a comment) spaces up to the comment's column and the comment;
// bytes from a NUL byte on stay. With `keep_same` (line ends kept), a value
// that is the text in front of the comment, C white space behind it aside,
// leaves the line as it is. False when there is no such '='.
inline bool rewrite(const std::string &old, const std::string &value, std::string &out, bool tab_is_space = false,
                    bool keep_same = false) {
    const size_t text_end = std::min(old.find('\0'), old.size());
    const size_t comment = std::min(old.find(';'), text_end);
    const size_t eq = old.find('=');
    if (eq >= comment) return false;
    size_t start = eq + 1;
    while (start < text_end && is_blank(old[start], tab_is_space)) ++start;
    if (keep_same) {
        size_t end = comment;
        while (end > start && (old[end - 1] == ' ' || (old[end - 1] >= '\t' && old[end - 1] <= '\r'))) --end;
        if (end >= start && old.compare(start, end - start, value) == 0) {
            out = old;
            return true;
        }
    }
    out = old.substr(0, start) + value;
    if (comment < text_end) {
        if (out.size() < comment) out.append(comment - out.size(), ' ');
        out += old.substr(comment, text_end - comment);
    }
    out += old.substr(text_end);
    return true;
}

// value * factor + sign * 0.5 in extended precision, truncated toward zero
// and held to the int range; a NaN gives 0.
inline int scaled(int value, float factor) {
    const long double x = static_cast<long double>(value) * static_cast<long double>(factor) +
                          (value < 0 ? -0.5L : 0.5L);
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0L) return INT_MAX;
    if (x <= -2147483648.0L) return INT_MIN;
    return static_cast<int>(std::trunc(x));
}

}  // namespace model

#endif

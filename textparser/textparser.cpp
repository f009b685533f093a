#include "textparser.h"

#include "store.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1a';

int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Where the input ends: at the first Ctrl-Z that a carriage return does not
// carry (an odd run of carriage returns in front of it makes it text).
size_t text_mode_end(const char *data, size_t size) {
    size_t from = 0;
    while (from < size) {
        const void *hit = std::memchr(data + from, kCtrlZ, size - from);
        if (!hit) break;
        size_t at = static_cast<size_t>(static_cast<const char *>(hit) - data);
        size_t run = 0;
        while (run < at && data[at - 1 - run] == kCR) ++run;
        if (run % 2 == 0) return at;
        from = at + 1;
    }
    return size;
}

// Builds the clean line of bytes [s, e) (no line feed inside) at `out`, NUL
// included; returns its length, 0 when nothing remains.
size_t clean_line(const char *s, const char *e, char *out) {
    const bool plain = !std::memchr(s, kCR, static_cast<size_t>(e - s)) &&
                       !std::memchr(s, '\0', static_cast<size_t>(e - s));
    const char *from = s;
    const char *to = e;
    if (plain) {
        if (const void *stop = std::memchr(s, ';', static_cast<size_t>(e - s))) to = static_cast<const char *>(stop);
        while (from < to && *from == ' ') ++from;
        while (to > from && to[-1] == ' ') --to;
        size_t n = static_cast<size_t>(to - from);
        if (n == 0) return 0;
        std::memcpy(out, from, n);
        out[n] = '\0';
        return n;
    }
    // Text-mode reading: a carriage return is dropped and the byte behind it
    // taken whatever it is, so only the second of two is kept.
    size_t n = 0;
    for (const char *p = s; p < e; ++p) {
        char c = *p;
        if (c == kCR) {
            if (p + 1 < e && p[1] == kCR) {
                out[n++] = kCR;
                ++p;
            }
            continue;
        }
        if (c == '\0' || c == ';') break;
        out[n++] = c;
    }
    size_t lead = 0;
    while (lead < n && out[lead] == ' ') ++lead;
    while (n > lead && out[n - 1] == ' ') --n;
    if (n == lead) return 0;
    if (lead) std::memmove(out, out + lead, n - lead);
    n -= lead;
    out[n] = '\0';
    return n;
}

bool is_header(const char *line, size_t n) { return n >= 1 && line[0] == '[' && line[n - 1] == ']'; }

TpFile *build(std::unique_ptr<TpStore> store, size_t file_size, bool with_raw) {
    std::vector<char> &in = store->input;
    const size_t size = text_mode_end(in.data(), in.size());
    in.resize(size);
    in.push_back('\0');  // terminates a last line that has no line feed

    store->text.assign(size + 16, '\0');
    char *text = store->text.data();
    char *write = text;
    char *base = in.data();

    size_t pos = 0;
    size_t raw_index = 0;
    bool first = true;
    while (pos < size) {
        const void *lf = std::memchr(base + pos, kLF, size - pos);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - base) : size;
        size_t clean_from = pos;
        if (first && end - pos >= 3 && std::memcmp(base + pos, "\xEF\xBB\xBF", 3) == 0) clean_from += 3;
        first = false;

        const size_t n = clean_line(base + clean_from, base + end, write);
        if (n) {
            if (store->lines.size() >= static_cast<size_t>(INT_MAX)) return nullptr;
            store->lines.push_back(write);
            if (with_raw) store->raw_of_line.push_back(static_cast<int>(raw_index));
            if (is_header(write, n)) store->section_index.push_back(static_cast<int>(store->lines.size() - 1));
            write += n + 1;
        }
        if (with_raw) {
            size_t raw_end = end;
            if (lf && raw_end > pos && base[raw_end - 1] == kCR) --raw_end;
            store->raw_lines.push_back(base + pos);
            store->raw_lengths.push_back(static_cast<int>(raw_end - pos));
            base[raw_end] = '\0';
        }
        ++raw_index;
        pos = end + 1;
    }
    store->end_marker_offset = static_cast<int>(write - text);
    std::memcpy(write, TP_END_MARKER, sizeof TP_END_MARKER);

    auto file = std::make_unique<TpFile>();
    *file = TpFile{};
    file->text = text;
    file->file_size = static_cast<int>(file_size);
    file->line_count = static_cast<int>(store->lines.size());
    store->lines.push_back(nullptr);
    file->lines = store->lines.data();
    file->section_count = static_cast<int>(store->section_index.size());
    store->section_index.push_back(0);
    file->section_index = store->section_index.data();
    if (with_raw) {
        TpRawLines &raw = store->raw_record;
        raw.raw_count = static_cast<int>(store->raw_lines.size());
        store->raw_lines.push_back(nullptr);
        store->raw_of_line.push_back(0);
        raw.raw_capacity = static_cast<int>(store->raw_lines.size());
        raw.raw_lines = store->raw_lines.data();
        raw.raw_of_line = store->raw_of_line.data();
        raw.raw_lengths = store->raw_lengths.data();
        file->raw = &raw;
    }
    file->store = store.release();
    return file.release();
}

TpFile *load_store(std::unique_ptr<TpStore> store, size_t file_size, int flag) {
    if (store->input.size() > tp_detail::max_input) return nullptr;
    return build(std::move(store), file_size, flag == 1);
}

const char *line_at(const TpFile *f, int i) { return f->lines[i]; }

}  // namespace

extern "C" {

TpFile *tp_load_bytes(const char *data, size_t size, int flag) {
    if (size > tp_detail::max_input) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        store->input.reserve(size + 1);
        store->input.assign(data, data + size);
        return load_store(std::move(store), size, flag);
    } catch (...) {
        return nullptr;
    }
}

TpFile *tp_read_stream(FILE *stream, int flag) {
    if (!stream) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        std::vector<char> &in = store->input;
        std::vector<char> chunk(1 << 16);
        for (;;) {
            size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
            if (got) {
                if (in.size() + got > tp_detail::max_input) return nullptr;
                in.insert(in.end(), chunk.data(), chunk.data() + got);
            }
            if (got < chunk.size()) {
                if (std::ferror(stream)) return nullptr;
                if (std::feof(stream)) break;
            }
        }
        const size_t size = in.size();
        return load_store(std::move(store), size, flag);
    } catch (...) {
        return nullptr;
    }
}

TpFile *tp_open_edit(const char *path) {
    if (!path) return nullptr;
    try {
        auto store = std::make_unique<TpStore>();
        if (tp_detail::read_file(path, store->input) != tp_detail::ReadStatus::ok) return nullptr;
        const size_t size = store->input.size();
        return load_store(std::move(store), size, 1);
    } catch (...) {
        return nullptr;
    }
}

void tp_free(TpFile *file) {
    if (!file) return;
    delete file->store;
    delete file;
}

const char *tp_first_section(TpFile *file) {
    file->section = -1;
    return tp_next_section(file);
}

const char *tp_next_section(TpFile *file) {
    ++file->section;
    if (file->section >= file->section_count) return nullptr;
    const int h = file->section_index[file->section];
    file->body_start = h + 1;
    file->cursor = h + 1;
    file->body_offset = (h + 1 < file->line_count) ? static_cast<int>(file->lines[h + 1] - file->text)
                                                   : file->store->end_marker_offset;
    file->at_section_end = 0;
    return line_at(file, h);
}

int str_prefix_match_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        if (!*a || !*b) return 1;
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return 0;
    }
}

int str_nmatch_nocase(const char *a, const char *b, int n) {
    for (int i = 0; i < n; ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return 0;
        if (!a[i] || !b[i]) return 0;
    }
    return 1;
}

int tp_find_key_line(TpFile *file, const char *key) {
    const size_t len = std::strlen(key);
    if (len > static_cast<size_t>(INT_MAX)) return -1;
    const int n = static_cast<int>(len);
    for (int i = file->body_start; i < file->line_count; ++i) {
        const char *line = file->lines[i];
        if (line[0] == '[') break;
        if (str_nmatch_nocase(line, key, n) && (line[n] == ' ' || line[n] == '=')) return i;
    }
    return -1;
}

const char *tp_find_value(TpFile *file, const char *key) {
    const int i = tp_find_key_line(file, key);
    if (i < 0) return nullptr;
    file->cursor = i + 1;
    if (file->cursor == file->line_count || file->lines[file->cursor][0] == '[') file->at_section_end = 1;
    const char *eq = std::strchr(file->lines[i] + std::strlen(key), '=');
    if (!eq) return nullptr;
    ++eq;
    while (*eq == ' ') ++eq;
    return eq;
}

int tp_get_int(TpFile *file, const char *key, int *out) {
    const char *value = tp_find_value(file, key);
    if (!value) return 0;
    const char *p = value;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= 1LL << 32) magnitude = magnitude * 10 + (*p - '0');
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *out = static_cast<int>(v);
    return 1;
}

int tp_vscan_text(const char *text, const char *format, va_list args) {
    return std::vsscanf(text, format, args);
}

int tp_scan(TpFile *file, const char *key, const char *format, ...) {
    const char *value = tp_find_value(file, key);
    if (!value) return 0;
    va_list args;
    va_start(args, format);
    const int result = tp_vscan_text(value, format, args);
    va_end(args);
    return result;
}

int tp_set_value(TpFile *file, const char *key, const char *format, ...) {
    if (!file->raw) return -1;
    try {
        std::string value;
        {
            va_list args, copy;
            va_start(args, format);
            va_copy(copy, args);
            char small[64];
            const int n = std::vsnprintf(small, sizeof small, format, args);
            va_end(args);
            if (n < 0) {
                va_end(copy);
                return 0;
            }
            if (static_cast<size_t>(n) < sizeof small) {
                value.assign(small, static_cast<size_t>(n));
            } else {
                value.resize(static_cast<size_t>(n) + 1);
                std::vsnprintf(&value[0], value.size(), format, copy);
                value.resize(static_cast<size_t>(n));
            }
            va_end(copy);
        }

        const int line = tp_find_key_line(file, key);
        if (line < 0) return 0;
        TpStore &store = *file->store;
        const int r = store.raw_of_line[static_cast<size_t>(line)];
        const char *old = store.raw_lines[static_cast<size_t>(r)];
        const size_t old_len = static_cast<size_t>(store.raw_lengths[static_cast<size_t>(r)]);
        // Bytes from a NUL on never reach the clean view; keep them as they are.
        const char *nul = static_cast<const char *>(std::memchr(old, '\0', old_len));
        const size_t text_len = nul ? static_cast<size_t>(nul - old) : old_len;

        const char *semi = static_cast<const char *>(std::memchr(old, ';', text_len));
        const size_t before_comment = semi ? static_cast<size_t>(semi - old) : text_len;
        const char *eq = static_cast<const char *>(std::memchr(old, '=', before_comment));
        if (!eq) return -1;
        size_t value_start = static_cast<size_t>(eq - old) + 1;
        while (value_start < text_len && old[value_start] == ' ') ++value_start;

        std::string out;
        out.reserve(old_len + value.size() + 1);
        out.append(old, value_start);
        out.append(value);
        if (semi) {
            const size_t column = before_comment;
            if (out.size() < column) out.append(column - out.size(), ' ');
            out.append(semi, text_len - column);
        }
        out.append(old + text_len, old_len - text_len);
        if (out.size() > static_cast<size_t>(INT_MAX)) return 0;

        std::string &slot = store.replaced[r];
        const int length = static_cast<int>(out.size());
        slot = std::move(out);
        store.raw_lines[static_cast<size_t>(r)] = &slot[0];
        store.raw_lengths[static_cast<size_t>(r)] = length;
        return 1;
    } catch (...) {
        return 0;
    }
}

int tp_write_stream(TpFile *file, FILE *stream) {
    if (!file || !file->raw || !stream) return 0;
    auto put = [](void *context, const char *data, size_t size) {
        return std::fwrite(data, 1, size, static_cast<FILE *>(context)) == size;
    };
    return tp_detail::write_raw_lines(*file->raw, put, stream) && std::fflush(stream) == 0 ? 1 : 0;
}

int tp_save(TpFile *file, const char *path) {
    if (!file || !file->raw || !path) return 0;
    try {
        return tp_detail::replace_file(path, *file->raw) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

namespace tp_detail {

bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context) {
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> buffer;
    try {
        buffer.reserve(kChunk);
    } catch (...) {
        return false;
    }
    for (int j = 0; j < raw.raw_count; ++j) {
        const char *line = raw.raw_lines[j];
        const size_t n = static_cast<size_t>(raw.raw_lengths[j]);
        if (buffer.size() + n + 2 > kChunk) {
            if (!buffer.empty() && !sink(context, buffer.data(), buffer.size())) return false;
            buffer.clear();
            if (n + 2 > kChunk) {
                if (!sink(context, line, n) || !sink(context, "\r\n", 2)) return false;
                continue;
            }
        }
        buffer.insert(buffer.end(), line, line + n);
        buffer.push_back(kCR);
        buffer.push_back(kLF);
    }
    return buffer.empty() || sink(context, buffer.data(), buffer.size());
}

}  // namespace tp_detail

// The journal's text: writing it and reading it back (journal.h).
#include "journal.h"

#include "journal_text.h"

#include <cstdio>
#include <cstdlib>

namespace files {
namespace journal_text {
namespace {

// Turns a journal into text and reads that text back, refusing whatever is not whole. text_of
// builds the lines from put_field and put_number and closes them with a count and a digest of what
// stands before. read_text goes the other way: it checks the first line, then the end line and its
// digest, and then splits the lines between them. Writer and reader share the field order, the
// escapes and the number bases, so a change to one needs the same change in the other.
constexpr char kFirstLine[] = "hitscale-journal 1\n";

// The tab comes first, so an empty field still leaves its mark and is counted on reading. '%' is
// escaped too, else a name holding the characters %09 would read back as a tab: "a%b" is written
// a%25b.
void put_field(std::string &out, const std::string &field) {
    out += '\t';
    for (const char c : field) {
        switch (c) {
        case '%': out += "%25"; break;
        case '\t': out += "%09"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
}

void put_number(std::string &out, uint64_t n, bool hex) {
    char text[32];
    std::snprintf(text, sizeof text, hex ? "%llx" : "%llu", static_cast<unsigned long long>(n));
    out += '\t';
    out += text;
}

// The fields of `line` (behind its first word), unescaped; false when an
// escape is not one that put_field writes.
bool split_fields(const std::string &line, std::vector<std::string> &fields) {
    // A line without a tab gives no fields; two tabs in a row give an empty one. An escape cut
    // short, such as %2 at the end of a field, matches no code and fails the line.
    fields.clear();
    size_t at = line.find('\t');
    while (at != std::string::npos) {
        const size_t end = line.find('\t', at + 1);
        const std::string raw = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        std::string field;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                field += raw[i];
                continue;
            }
            const std::string code = raw.substr(i + 1, 2);
            if (code == "25") field += '%';
            else if (code == "09") field += '\t';
            else if (code == "0D") field += '\r';
            else if (code == "0A") field += '\n';
            else return false;
            i += 2;
        }
        fields.push_back(std::move(field));
        at = end;
    }
    return true;
}

// The empty text is refused first, as strtoull would read it as 0 and stop at its end. Anything
// left behind the digits fails as well: "12x" is no number.
bool read_number(const std::string &text, bool hex, uint64_t &n) {
    if (text.empty()) return false;
    char *end = nullptr;
    n = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    return end && *end == '\0';
}

}  // namespace

uint64_t check_of(const char *data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the digest would differ between platforms.
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string text_of(const Journal &journal) {
    std::string out = kFirstLine;
    out += "command";
    put_field(out, journal.command);
    out += '\n';
    for (const JournalEntry &e : journal.entries) {
        out += "file";
        put_field(out, e.target);
        put_number(out, e.device, false);
        put_number(out, e.inode, false);
        put_number(out, e.old_size, false);
        put_number(out, e.old_digest, true);
        put_number(out, e.new_size, false);
        put_number(out, e.new_digest, true);
        put_field(out, e.copy);
        put_field(out, e.backup_temp);
        put_field(out, e.backup);
        out += '\n';
    }
    // Taken before "end" is added, so the digest covers the text up to and including the line
    // break before the end line.
    const uint64_t check = check_of(out.data(), out.size());
    out += "end";
    put_number(out, journal.entries.size(), false);
    put_number(out, check, true);
    out += '\n';
    return out;
}

bool read_text(const std::string &text, Journal &journal) {
    journal = Journal();
    if (text.compare(0, sizeof kFirstLine - 1, kFirstLine) != 0) return false;
    // The end line is the last; everything before it is checked.
    if (text.empty() || text.back() != '\n') return false;
    // The search starts before the final line break, so it finds the one that ends the line
    // before. With 40 bytes and that break at 30, the end line is the 8 bytes 31 to 38.
    const size_t last = text.rfind('\n', text.size() - 2);
    if (last == std::string::npos) return false;
    const std::string end_line = text.substr(last + 1, text.size() - last - 2);
    std::vector<std::string> fields;
    uint64_t count = 0, check = 0;
    if (end_line.compare(0, 4, "end\t") != 0 || !split_fields(end_line, fields) || fields.size() != 2 ||
        !read_number(fields[0], false, count) || !read_number(fields[1], true, check) ||
        check != check_of(text.data(), last + 1))
        return false;
    size_t at = sizeof kFirstLine - 1;
    bool command = false;
    while (at <= last) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!split_fields(line, fields)) return false;
        // A second command line matches neither branch and fails the whole text.
        if (line.compare(0, 8, "command\t") == 0 && fields.size() == 1 && !command) {
            journal.command = fields[0];
            command = true;
        } else if (line.compare(0, 5, "file\t") == 0 && fields.size() == 10) {
            JournalEntry e;
            e.target = fields[0];
            if (!read_number(fields[1], false, e.device) || !read_number(fields[2], false, e.inode) ||
                !read_number(fields[3], false, e.old_size) || !read_number(fields[4], true, e.old_digest) ||
                !read_number(fields[5], false, e.new_size) || !read_number(fields[6], true, e.new_digest))
                return false;
            e.copy = fields[7];
            e.backup_temp = fields[8];
            e.backup = fields[9];
            journal.entries.push_back(std::move(e));
        } else {
            return false;
        }
    }
    return command && journal.entries.size() == count;
}

}  // namespace journal_text
}  // namespace files

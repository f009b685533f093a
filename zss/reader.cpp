#include "zss.h"

#include "platform/ascii.h"

#include <charconv>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <system_error>

namespace zss {
namespace {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_word(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.'; }
using ascii::equals_nocase;

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (equals_nocase(word, w)) return true;
    return false;
}

// Reads a state's N as a .cns Statedef header's number is read.
void read_number(Section &section) {
    std::string_view n = section.name;
    if (!n.empty() && n.front() == '+') {
        n.remove_prefix(1);
        if (!n.empty() && n.front() == '-') return;
    }
    section.known = std::from_chars(n.data(), n.data() + n.size(), section.number).ec == std::errc();
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : s_(bytes) {}

    Model read() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        skip();
        if (!at_end() && s_[p_] != '[') fail(line_, kTextBeforeHeader);
        while (!failed() && !at_end())
            if (header()) body();
        if (failed()) {
            model_.sections.clear();
            model_.controllers.clear();
        }
        return std::move(model_);
    }

private:
    bool at_end() const { return p_ >= s_.size(); }
    bool failed() const { return model_.fault.what != nullptr; }

    bool fail(int line, const char *what) {
        model_.fault = Fault{line, what};
        return false;
    }

    // The fault of a block or controller still open at a header or the end:
    // the line of the outermost '{' not closed.
    bool never_closed(int controller_line) {
        return fail(open_.empty() ? controller_line : open_.front(), kNeverClosed);
    }

    void step() {
        if (s_[p_] == '\n') ++line_;
        ++p_;
    }

    void skip_comment() {
        while (!at_end() && s_[p_] != '\n') ++p_;
    }

    // Steps over white space and comments.
    void skip() {
        while (!at_end()) {
            if (s_[p_] == '#')
                skip_comment();
            else if (is_space(s_[p_]))
                step();
            else
                break;
        }
    }

    // Steps over the string whose '"' stands at p_.
    bool string() {
        const int line = line_;
        ++p_;
        while (!at_end() && s_[p_] != '"' && s_[p_] != '\n') ++p_;
        if (at_end() || s_[p_] == '\n') return fail(line, kOpenString);
        ++p_;
        return true;
    }

    // True when the '[' at p_ is the first byte of its line but white space:
    // inside a statement or value it is the next header, which ends what is open.
    bool header_ahead() const {
        if (s_[p_] != '[') return false;
        for (size_t i = p_; i > 0; --i) {
            if (s_[i - 1] == '\n') return true;
            if (!is_space(s_[i - 1])) return false;
        }
        return true;
    }

    std::string_view word() {
        const size_t begin = p_;
        while (!at_end() && is_word(s_[p_])) ++p_;
        return s_.substr(begin, p_ - begin);
    }

    // The bytes from p_ up to white space or one of `stops`.
    std::string_view token(std::string_view stops) {
        const size_t begin = p_;
        while (!at_end() && !is_space(s_[p_]) && stops.find(s_[p_]) == std::string_view::npos) ++p_;
        return s_.substr(begin, p_ - begin);
    }

    // A header, at its '['. False on a fault.
    bool header() {
        Section section;
        section.line = line_;
        ++p_;
        skip();
        const std::string_view kind = word();
        skip();
        if (equals_nocase(kind, "statedef")) {
            section.name = token(";]#\"");
            section.extra = section.name == "+1";
            if (!section.extra) read_number(section);
        } else if (equals_nocase(kind, "function")) {
            section.kind = Section::Kind::function;
            section.name = token("(;]#\"");
        } else {
            return fail(section.line, kOtherHeader);
        }
        while (!at_end() && s_[p_] != ']' && s_[p_] != '[')
            if (!pass()) return false;
        if (at_end() || s_[p_] != ']') return fail(section.line, kNoBracket);
        ++p_;
        model_.sections.push_back(section);
        return true;
    }

    // The statements of a section, up to the next header or the end.
    void body() {
        open_.clear();
        for (;;) {
            skip();
            if (at_end() || s_[p_] == '[') {
                if (!open_.empty()) fail(open_.front(), kNeverClosed);
                return;
            }
            if (!statement()) return;
        }
    }

    bool statement() {
        const int line = line_;
        const char c = s_[p_];
        if (c == '}') {
            if (open_.empty()) return fail(line, kNothingOpen);
            open_.pop_back();
            ++p_;
            return true;
        }
        if (c == '{') {
            open_.push_back(line);
            ++p_;
            return true;
        }
        if (c == ';') {
            ++p_;
            return true;
        }
        if (!is_letter(c) && c != '_') return to_semicolon(line);
        const size_t begin = p_;
        const std::string_view w = word();
        // Words that stand in front of a block or controller: what follows is
        // read as the start of a statement.
        if (is_one_of(w, {"else", "ignorehitpause"})) return true;
        if (equals_nocase(w, "persistent")) {
            skip();
            if (at_end() || s_[p_] != '(') return to_semicolon(line);
            return to_byte(line, ')');
        }
        if (is_one_of(w, {"if", "switch", "for", "while"})) return block_head(line);
        if (is_one_of(w, {"case", "default"})) return case_head(line);
        skip();
        if (!at_end() && s_[p_] == '{') return controller(begin, w, line);
        return to_semicolon(line);
    }

    // Steps over the string, comment, ":=" or byte at p_. False on a fault.
    bool pass() {
        if (s_[p_] == '"') return string();
        if (s_[p_] == '#')
            skip_comment();
        else if (s_[p_] == ':' && p_ + 1 < s_.size() && s_[p_ + 1] == '=')
            p_ += 2;
        else
            step();
        return true;
    }

    // Steps past the next `end` outside strings and comments; a '{' or '}'
    // before it, the next header or the end is the fault "not closed" of
    // `line`.
    bool to_byte(int line, char end) {
        while (!at_end()) {
            const char c = s_[p_];
            if (c == end) {
                ++p_;
                return true;
            }
            if (c == '{' || c == '}' || header_ahead()) break;
            if (!pass()) return false;
        }
        return fail(line, kNotClosed);
    }

    bool to_semicolon(int line) { return to_byte(line, ';'); }

    // An if, switch, for or while: its head runs to the '{' that opens its block.
    bool block_head(int line) {
        if (!to_byte(line, '{')) return false;
        open_.push_back(line_);
        return true;
    }

    // A case or default: its label runs to a ':' (not ":="), or to a '{'
    // that opens a block of its own.
    bool case_head(int line) {
        while (!at_end()) {
            const char c = s_[p_];
            if (c == ':' && (p_ + 1 >= s_.size() || s_[p_ + 1] != '=')) {
                ++p_;
                return true;
            }
            if (c == '{') return block_head(line);
            if (c == '}' || header_ahead()) break;
            if (!pass()) return false;
        }
        return fail(line, kNotClosed);
    }

    // A controller, at the '{' behind its type `type`, which begins at `begin`.
    bool controller(size_t begin, std::string_view type, int line) {
        const int brace_line = line_;
        ++p_;
        Controller controller;
        controller.section = model_.sections.size() - 1;
        controller.type = type;
        controller.line = line;
        for (;;) {
            skip();
            if (at_end() || header_ahead()) return never_closed(brace_line);
            if (s_[p_] == '}') break;
            if (s_[p_] == ';') {
                ++p_;
                continue;
            }
            Parameter parameter;
            parameter.key_line = line_;
            parameter.key = token(":;{}#\"");
            skip();
            if (parameter.key.empty() || at_end() || s_[p_] != ':') return fail(parameter.key_line, kKeyWithoutColon);
            ++p_;
            if (!value(parameter, brace_line)) return false;
            controller.parameters.push_back(parameter);
            if (s_[p_] == ';') ++p_;
        }
        ++p_;
        controller.bytes = s_.substr(begin, p_ - begin);
        model_.controllers.push_back(std::move(controller));
        return true;
    }

    // The value behind a parameter's ':', up to the ';' or '}' that ends it
    // (left at p_).
    bool value(Parameter &parameter, int brace_line) {
        const size_t start = p_;
        size_t first = std::string_view::npos;
        size_t last = start;
        for (;;) {
            if (at_end() || header_ahead()) return never_closed(brace_line);
            const char c = s_[p_];
            if (c == ';' || c == '}') break;
            if (c == '#') {
                skip_comment();
                continue;
            }
            if (is_space(c)) {
                step();
                continue;
            }
            if (c == '{' || (c == ':' && (p_ + 1 >= s_.size() || s_[p_ + 1] != '=')))
                return fail(parameter.key_line, kInsideValue);
            if (first == std::string_view::npos) first = p_;
            if (c == '"') {
                if (!string()) return false;
            } else {
                p_ += c == ':' ? 2 : 1;
            }
            last = p_;
        }
        if (first == std::string_view::npos) {
            parameter.value = s_.substr(start, 0);
            return true;
        }
        parameter.value = s_.substr(first, last - first);
        parameter.spans_lines = parameter.value.find('\n') != std::string_view::npos;
        return true;
    }

    std::string_view s_;
    size_t p_ = 0;
    int line_ = 1;
    std::vector<int> open_;  // the line of each '{' of a block still open, outermost first
    Model model_;
};

}  // namespace

const Parameter *Controller::find(std::string_view key) const {
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        if (equals_nocase(it->key, key)) return &*it;
    return nullptr;
}

Model read(std::string_view bytes) { return Reader(bytes).read(); }

}  // namespace zss

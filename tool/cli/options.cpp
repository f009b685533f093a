#include "options.h"

#include "ascii.h"
#include "numbers.h"

#include <cstring>

namespace {

// One option letter: what it does and its line in the usage text.
struct OptionLetter {
    enum class Kind { flag, usage, list, table, page, chosen };
    char letter;
    Kind kind;
    bool newer;                 // one of the options after which the run prints its summary
    void (*set)(Options &);     // for a flag
    const char *help;           // its usage line behind "  -X ", nullptr for none
};

using Kind = OptionLetter::Kind;

const OptionLetter kLetters[] = {
    {'q', Kind::flag, false, [](Options &o) { o.scale.show_info = 0; }, "for quiet mode (doesn't show info)"},
    {'g', Kind::flag, false, [](Options &o) { o.scale.scale_guard = 1; }, "to adjust guard damage too"},
    {'y', Kind::flag, false, [](Options &o) { o.yes_to_all = 1; }, "yes to all"},
    {'a', Kind::flag, true, [](Options &o) { o.scale.all_controllers = 1; },
     "to adjust projectiles, reversals, Modify*, Target*, red life, tabs too"},
    {'e', Kind::flag, true, [](Options &o) { o.scale.expressions = 1; }, "to adjust expressions too"},
    {'b', Kind::flag, true, [](Options &o) { o.keep_backup = 1; }, "to keep a backup (.bak) of each file saved"},
    {'l', Kind::flag, true, [](Options &o) { o.keep_line_ends = 1; },
     "to keep each line's own line end (LF or CR LF)"},
    {'n', Kind::flag, true, [](Options &o) { o.dry_run = 1; }, "to show the changes without saving"},
    {'r', Kind::list, true, nullptr, "LIST to adjust only the states in LIST (e.g. 200,3000-4999)"},
    {'t', Kind::table, true, nullptr, "FILE to write every value to FILE as a table (CSV)"},
    {'p', Kind::page, true, nullptr, "FILE to write a balance page of the run to FILE (HTML)"},
    {'o', Kind::chosen, true, nullptr, "FILE to write a balance file's factors, auto ones chosen, to FILE (.def)"},
    {'h', Kind::usage, false, nullptr, nullptr},
    {'?', Kind::usage, false, nullptr, nullptr},
};

const OptionLetter *find_letter(char c) {
    for (const OptionLetter &l : kLetters)
        if (l.letter == c) return &l;
    return nullptr;
}

// True when letter `l` takes the rest of its argument, or the next one.
bool takes_argument(const OptionLetter &l) {
    return l.kind == Kind::list || l.kind == Kind::table || l.kind == Kind::page || l.kind == Kind::chosen;
}

// True when the option argument `arg` ('-' first) is read letter by letter.
bool is_bundle(const char *arg) {
    if (arg[1] == '\0') return false;
    for (const char *p = arg + 1; *p; ++p) {
        const OptionLetter *l = find_letter(*p);
        if (!l) return false;
        if (takes_argument(*l)) break;
    }
    return true;
}

// True when `name` ends in `ending`, letters in any case.
bool ends_nocase(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() && ascii::equals_nocase(name.substr(name.size() - ending.size()), ending);
}

// The command line as the page shows it.
std::string command_text(int argc, const char *const *argv) {
    std::string text = "hitscale";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        text += ' ';
        if (!arg.empty() && arg.find_first_of(" \t'\"") == std::string_view::npos) {
            text += arg;
            continue;
        }
        text += '\'';
        for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

CommandLine finish(int status, std::string output) {
    CommandLine line;
    line.action = CommandLine::Action::finish;
    line.status = status;
    line.output = std::move(output);
    return line;
}

// An optional integer of a state list at the front of `text`, taken off it.
bool take_state_number(std::string_view &text, int &number) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const size_t digits = i;
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long magnitude = 0;
    for (; i < text.size() && ascii::is_digit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) return false;
    }
    if (i == digits) return false;
    number = static_cast<int>(negative ? -magnitude : magnitude);
    text.remove_prefix(i);
    return true;
}

// Reads argv left to right into `options`.
class Reader {
public:
    Reader(int argc, const char *const *argv, const char *version) : argc_(argc), argv_(argv), version_(version) {}

    // Reads every option, noting the positional arguments; false, with end_
    // set, when an option ends the command line. Behind "--" every argument
    // is positional.
    bool scan() {
        bool options_ended = false;
        for (i_ = 1; i_ < argc_; ++i_) {
            const char *arg = argv_[i_];
            if (options_ended) {
                positional_.push_back(i_);
                continue;
            }
            if (std::strcmp(arg, "--") == 0) {
                options_ended = true;
                continue;
            }
            if (std::strcmp(arg, "--help") == 0) {
                end_ = finish(0, usage_text(version_));
                return false;
            }
            if (std::strcmp(arg, "--version") == 0) {
                end_ = finish(0, std::string("hitscale ") + version_ + "\n");
                return false;
            }
            if (std::strcmp(arg, "--undo") == 0) {
                options_.undo = true;
                continue;
            }
            if (std::strcmp(arg, "--adopt") == 0) {
                if (i_ + 1 >= argc_ || !*argv_[i_ + 1]) {
                    end_ = finish(1, "Error: no file for --adopt\n");
                    return false;
                }
                options_.adopt = argv_[++i_];
                continue;
            }
            if (arg[0] == '-') {
                if (!option(arg)) return false;
                continue;
            }
            positional_.push_back(i_);
        }
        return true;
    }

    CommandLine read() {
        if (!scan()) return std::move(end_);
        if (positional_.size() == 1 && !is_factor_form(argv_[positional_[0]])) {
            // A balance file, if it is one (the program reads it to tell).
            options_.balance = true;
            options_.targets.push_back(TargetArgument{argv_[positional_[0]], 1.0f});
        } else if (options_.undo || !options_.adopt.empty()) {
            end_ = finish(1, std::string("Error: ") + (options_.undo ? "--undo" : "--adopt") +
                                 " takes a balance file alone\n");
            return std::move(end_);
        } else if (positional_.size() < 2) {
            return usage();
        } else if (!(positional_.size() == 2 ? read_pair() : read_groups())) {
            return std::move(end_);
        }
        options_.path = options_.targets.front().path;
        options_.factor = options_.targets.front().factor;
        options_.command = command_text(argc_, argv_);
        options_.version = version_;
        CommandLine line;
        line.action = CommandLine::Action::run;
        line.status = 0;
        line.options = std::move(options_);
        return line;
    }

    const std::vector<int> &positional() const { return positional_; }

private:
    // Reads `text` as a factor; false, with end_ set, when it is none.
    bool factor(const char *text, float &value) {
        if (read_factor(text, value)) return true;
        end_ = finish(1, std::string("Error: Invalid scale factor ") + text + "\n");
        return false;
    }

    // Two positional arguments: the target, whatever its form, and the factor.
    bool read_pair() {
        float value = 0.0f;
        if (!factor(argv_[positional_[1]], value)) return false;
        options_.targets.push_back(TargetArgument{argv_[positional_[0]], value});
        return true;
    }

    // More: groups of targets, each followed by its factor.
    bool read_groups() {
        float value = 0.0f;
        if (!factor(argv_[positional_.back()], value)) return false;
        size_t group = 0;  // the first target of the group being read
        for (const int i : positional_) {
            const char *arg = argv_[i];
            if (!is_factor_form(arg)) {
                options_.targets.push_back(TargetArgument{arg, 0.0f});
                continue;
            }
            if (group == options_.targets.size()) {
                end_ = finish(1, std::string("Error: no file for scale factor ") + arg + "\n");
                return false;
            }
            if (!factor(arg, value)) return false;
            for (; group < options_.targets.size(); ++group) options_.targets[group].factor = value;
        }
        return true;
    }

    CommandLine usage() const { return finish(1, usage_text(version_)); }

    // Acts on the option argument `arg`; false, with end_ set, when the
    // command line ends with it.
    bool option(const char *arg) {
        if (!is_bundle(arg)) {
            const OptionLetter *l = find_letter(arg[1]);
            if (l) return act(*l, nullptr);
            end_ = finish(1, std::string("Error: Invalid option -") + arg[1] + "\n\n");
            return false;
        }
        for (const char *p = arg + 1; *p; ++p) {
            const OptionLetter &l = *find_letter(*p);
            if (!act(l, p + 1)) return false;
            if (takes_argument(l)) break;
        }
        return true;
    }

    // Acts on one letter; for -r and -t, `rest` is what follows it in its argument.
    bool act(const OptionLetter &l, const char *rest) {
        if (l.newer) options_.newer_options = true;
        if (options_.letters.find(l.letter) == std::string::npos) options_.letters += l.letter;
        switch (l.kind) {
        case Kind::flag:
            l.set(options_);
            return true;
        case Kind::usage:
            end_ = usage();
            return false;
        case Kind::list:
            return state_list(argument(rest));
        case Kind::table:
            return table(argument(rest));
        case Kind::page:
            return page(argument(rest));
        case Kind::chosen:
            return output_file(argument(rest), 'o', "balance file of -o", ".def", options_.chosen);
        }
        return true;
    }

    // The argument of a letter that takes one: `rest`, or the next argument.
    const char *argument(const char *rest) { return rest && *rest ? rest : i_ + 1 < argc_ ? argv_[++i_] : ""; }

    bool table(const char *name) { return output_file(name, 't', "table", ".csv", options_.table); }
    bool page(const char *name) { return output_file(name, 'p', "page", ".html", options_.page); }

    // The file `name` of -LETTER, which writes the WHAT, into `file`: it
    // must be given and end in `ending` (any case).
    bool output_file(const char *name, char letter, const char *what, const char *ending, std::string &file) {
        if (!*name) {
            end_ = finish(1, std::string("Error: no file for -") + letter + "\n");
            return false;
        }
        if (!ends_nocase(name, ending)) {
            end_ = finish(1, std::string("Error: the ") + what + " must end in " + ending + ": " + name + "\n");
            return false;
        }
        file = name;
        return true;
    }

    bool state_list(const char *list) {
        options_.select_states = true;
        if (read_state_list(list, options_.states)) return true;
        end_ = finish(1, std::string("Error: Invalid state list ") + list + "\n");
        return false;
    }

    int argc_;
    const char *const *argv_;
    const char *version_;
    int i_ = 1;
    Options options_;
    CommandLine end_;
    std::vector<int> positional_;
};

}  // namespace

bool read_state_list(std::string_view text, std::vector<StateRange> &ranges) {
    std::vector<StateRange> read;
    for (;;) {
        StateRange range;
        if (!take_state_number(text, range.first)) return false;
        range.last = range.first;
        if (!text.empty() && text[0] == '-') {
            text.remove_prefix(1);
            if (!take_state_number(text, range.last) || range.last < range.first) return false;
        }
        read.push_back(range);
        if (text.empty()) break;
        if (text[0] != ',') return false;
        text.remove_prefix(1);
    }
    ranges.insert(ranges.end(), read.begin(), read.end());
    return true;
}

std::vector<OptionHelp> option_help() {
    std::vector<OptionHelp> lines;
    for (const OptionLetter &l : kLetters)
        if (l.help) lines.push_back(OptionHelp{l.letter, l.help});
    return lines;
}

CommandLine read_command_line(int argc, const char *const *argv, const char *version) {
    return Reader(argc, argv, version).read();
}

std::vector<int> positional_arguments(int argc, const char *const *argv) {
    Reader reader(argc, argv, "");
    reader.scan();
    return reader.positional();
}

// The balance page of -p: one self-contained HTML page about every
// character a run reads, made from the same rows as the table of -t (one
// per value), with each character's constants. Per move class (move_class.h)
// it tells the number of hits, their median and the largest, before and
// after, as the opponent loses them from the attacker's side, charts them
// against the roster, and lists each character's strongest hits and the
// values left unchanged by kind of reason.
#ifndef HITSCALE_PAGE_H
#define HITSCALE_PAGE_H

#include "move_class.h"
#include "sink.h"
#include "table.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the page tells of the run itself.
struct PageRun {
    std::string command;  // the command line as given
    std::vector<std::pair<std::string, std::string>> groups;  // the targets of each factor, and the factor
    std::string version;
    std::string date;  // UTC, ISO 8601
    bool all_controllers = false, expressions = false, scale_guard = false;  // -a -e -g
};

// The date of the run as the page shows it: SOURCE_DATE_EPOCH (decimal
// seconds) when it is set and reads, else now; "YYYY-MM-DDTHH:MM:SSZ".
std::string page_date();

// A character's name and constants as the page shows them.
struct CharacterConstants {
    std::string name;  // [Info] displayname, else name (quotes dropped), else the folder
    std::optional<int> life, attack, defence;  // empty when not known
};

// The sink of -p. The run tells it the characters and entries in run
// order, its parts the rows; bytes() is the page.
class Page final : public FileSink {
public:
    // A damage figure, exactly: in 800ths of a point of life.
    using Exact = long long;

    // ---- What the run tells, in run order (the page of the whole run).

    // A character of the run, its .def as the run shows it, with its
    // constants (set later by `constants`).
    void character(const std::string &def);
    void constants(const std::string &def, const CharacterConstants &constants);
    // A state file given directly: all such make one row named by their paths.
    void state_file(const std::string &shown);
    // The character `def`, all of whose files were named before by `other`.
    void shares(const std::string &def, const std::string &other);
    // An entry left alone, as the line the run prints for it (without its line end).
    void left_alone(std::string line);

    // ---- The rows, as the report gives them (table.h).

    // The rows added from now on are of the state file `file` of the
    // character `character` (empty: a state file given directly), whose
    // attack is `attack` (empty: not known, 100 taken).
    void rows_from(std::string_view character, std::string_view file, std::optional<int> attack);
    void from(std::string_view character, std::string_view file, std::optional<int> attack) override {
        rows_from(character, file, attack);
    }
    // Counts `row` (doc/balance-page.md tells what counts).
    void add(const TableRow &row);
    void value(const ValueRecord &record) override { add(row_of(record)); }
    // Adds what `other` (a page of rows only) counted behind what this one
    // has, character by character. Throws std::bad_alloc when memory runs out.
    void append(const Page &other);

    std::unique_ptr<FileSink> part() const override { return std::make_unique<Page>(); }
    void append(const FileSink &part) override { append(static_cast<const Page &>(part)); }
    // The page of the run `describe` told.
    std::string bytes() const override { return html(run_); }
    const char *noun() const override { return "page"; }

    // What the page tells of the run itself.
    void describe(PageRun run) { run_ = std::move(run); }

    // The whole page. Throws std::bad_alloc when memory runs out.
    std::string html(const PageRun &run) const;

    // One hit among a character's strongest.
    struct Hit {
        Exact before = 0, after = 0;
        std::string state, controller, attr;
        const char *runner = "";                 // runner_name's
        std::shared_ptr<const std::string> file;  // shared by the hits of one state file
        int line = 0;
    };
    struct ClassFigures {
        int hits = 0;                       // numbers and expressions
        std::vector<Exact> before, after;   // the hits with a number
    };
    struct Part {
        std::string key;  // the .def as shown; empty for the state files given directly
        std::vector<std::string> paths;  // of a row of state files
        bool is_character = false;
        CharacterConstants constants;
        std::string shares;  // the .def of the character whose files it shares
        std::array<ClassFigures, kMoveClasses> classes;
        int ko_moves = 0;
        std::vector<Hit> strongest;  // at most ten, strongest first, ties in file order
        std::map<std::string, int> unchanged;  // values left unchanged, by kind of reason
    };

    const std::vector<Part> &parts() const { return parts_; }

private:
    Part &part(std::string_view key);
    // True when a hit worth `before` is among `part`'s strongest once added
    // (ties go behind those kept).
    static bool is_strong(const Part &part, Exact before);
    static void keep_strong(Part &part, Hit hit);
    // The name, HTML-escaped, of the character whose files `part` shares.
    std::string shares_name(const Part &part) const;

    std::vector<Part> parts_;
    std::map<std::string, size_t, std::less<>> index_;
    std::vector<std::string> left_alone_;
    Part *current_ = nullptr;
    std::shared_ptr<const std::string> file_;
    std::optional<int> attack_;
    PageRun run_;
};

// `text` for HTML: & < > " ' as references, each byte that is not part of
// a UTF-8 character as \xNN.
std::string html_escaped(std::string_view text);

// `value` (800ths) rounded half away from zero to one decimal: "12.5".
std::string one_decimal(Page::Exact value);

#endif

// The one place that prints what a run found: the value lines, the lines
// about the files of a character, and the summary. It counts what it
// reports, so that the summary is a read of its counters, and gives every
// value it counts to the table of -t when there is one. Everything goes to
// standard output (output.h); nothing else in the rules prints.
#ifndef HITSCALE_REPORT_H
#define HITSCALE_REPORT_H

#include "runners.h"
#include "states.h"

#include <optional>
#include <string>
#include <string_view>

class Page;
class StateClasses;
class Table;
struct TableRow;

// Where a controller stands, as the table tells it.
struct ControllerAt {
    StateOf state;                    // the state it belongs to
    Runner runner = Runner::unknown;  // who runs that state
    const char *attr = "";            // its attr value as written; "" for none
    const char *animtype = "";        // its animtype value as written; "" for none
};

// What the rows of a character's values tell besides the values: the class
// of the state of each life value, and the character's attack.
struct RowFacts {
    const StateClasses *classes = nullptr;  // nullptr: none known
    std::optional<int> attack;              // empty: not known
};

// A value the report names. Its pointers must stay valid through the call.
struct ValueAt {
    int position;        // the number its report line shows
    int line;            // its key's line, counted from 1
    const char *header;  // the section's header line
    const char *type;    // the controller's type as written
    const char *key;     // the key, lower case
    const char *text;    // the value's text as read
    const ControllerAt &controller;
};

// A damage value's numbers: `guard_part` says whether its text holds a
// guard part (else `guard` is 0 and not part of it).
struct DamageNumbers {
    int hit;
    int guard;
    bool guard_part;
};

class Report {
public:
    // show_info 0 (-q): value lines and headings are counted but not printed.
    // Every line but the summary goes to standard output (output.h), or is
    // appended to `buffer` when it is given, which must outlive the report.
    explicit Report(int show_info = 1, std::string *buffer = nullptr) : show_info_(show_info), buffer_(buffer) {}

    // From now on every value reported is also a row of `table` (-q too),
    // which must outlive the report's use; nullptr: none.
    void keep_rows(Table *table) { table_ = table; }
    // From now on every value reported is also counted on `page` (-q too),
    // which must outlive the report's use; nullptr: none.
    void keep_page(Page *page) { page_ = page; }
    // The facts the rows from now on are given with; must outlive their use.
    void row_facts(const RowFacts &facts) { facts_ = facts; }
    // The table rows go to, or nullptr.
    const Table *table() const { return table_; }
    bool keeps_rows() const { return table_ != nullptr || page_ != nullptr; }

    // The values reported from now on stand in the state file `file` (as
    // its heading shows it) of the character `character` (its .def as the
    // run shows it, empty for none); for the table only.
    void rows_from(std::string_view character, std::string_view file);

    // A value rewritten to `new_text`: "%4d: HEADER TYPE: KEY (OLD) -> (NEW)",
    // the old text as read.
    void scaled(const ValueAt &value, std::string_view new_text) {
        ++scaled_;
        if (new_text != value.text) ++changed_;
        if (show_info_) print_scaled(value, new_text);
        if (keeps_rows()) row_scaled(value, new_text);
    }

    // A number rewritten: "... KEY (OLD) -> (NEW)".
    void scaled_number(const ValueAt &value, int old_value, int new_value) {
        ++scaled_;
        if (new_value != old_value) ++changed_;
        if (show_info_) print_scaled_number(value, old_value, new_value);
        if (keeps_rows()) row_scaled_number(value, old_value, new_value);
    }

    // A damage value rewritten, `written` as the text it gets:
    // "... KEY (HIT,GUARD) -> (HIT,GUARD)".
    void scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written) {
        ++scaled_;
        if (written.hit != read.hit || written.guard != read.guard) ++changed_;
        if (show_info_) print_scaled_pair(value, read, written);
        if (keeps_rows()) row_scaled_pair(value, read, written);
    }

    // A value looked at and not rewritten, `number` its one plain number
    // if it is one: "%4d: HEADER TYPE: KEY (TEXT) left unchanged: WHY".
    void left_unchanged(const ValueAt &value, std::string_view why, std::optional<int> number = std::nullopt) {
        ++left_unchanged_;
        if (show_info_) print_left_unchanged(value, why);
        if (keeps_rows()) row_left_unchanged(value, why, number);
    }

    // A value the run looks at and passes over without a line, for the
    // reason `why` (the table's only).
    void passed_over(const ValueAt &value, std::string_view why) {
        ++passed_over_;
        if (keeps_rows()) row_passed_over(value, why);
    }

    // The heading of a state file or a character: "NAME:".
    void file_heading(std::string_view shown);

    // A file or a character left alone: `format` is a line with one %s for
    // the name (character.h, roster.h). Printed with -q too.
    void file_left_alone(const char *format, std::string_view shown);

    // What a run tells of a file it cannot scale as a whole: "NAME: TEXT".
    // Printed with -q too.
    void file_note(std::string_view shown, std::string_view text);

    // "Summary: scaled %d, left unchanged %d, passed over %d, files to save %d".
    void summary(int files_to_save) const;

    // Adds the counts of `other`, which printed what it reported to its own buffer.
    void add_counts(const Report &other) {
        scaled_ += other.scaled_;
        changed_ += other.changed_;
        left_unchanged_ += other.left_unchanged_;
        passed_over_ += other.passed_over_;
    }

    int scaled_count() const { return scaled_; }
    // The value lines with "->" whose new text, as shown, is not the old.
    int changed_count() const { return changed_; }
    int left_unchanged_count() const { return left_unchanged_; }
    int passed_over_count() const { return passed_over_; }
    bool shows_info() const { return show_info_ != 0; }

private:
    // `text` where the lines go.
    void put(std::string_view text) const;
    // "%4d: HEADER TYPE: KEY (", the part every value line begins with.
    void print_head(const ValueAt &value) const;
    // The lines of the calls above, printed.
    void print_scaled(const ValueAt &value, std::string_view new_text) const;
    void print_scaled_number(const ValueAt &value, int old_value, int new_value) const;
    void print_scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written) const;
    void print_left_unchanged(const ValueAt &value, std::string_view why) const;
    // The rows of the calls above, added to table_.
    void row_scaled(const ValueAt &value, std::string_view new_text);
    void row_scaled_number(const ValueAt &value, int old_value, int new_value);
    void row_scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written);
    void row_left_unchanged(const ValueAt &value, std::string_view why, std::optional<int> number);
    void row_passed_over(const ValueAt &value, std::string_view why);
    // `row`, of `value`, with its class, to every sink.
    void add_row(const ValueAt &value, TableRow &row);

    int show_info_;
    std::string *buffer_;
    int scaled_ = 0;
    int changed_ = 0;
    int left_unchanged_ = 0;
    int passed_over_ = 0;
    Table *table_ = nullptr;
    Page *page_ = nullptr;
    RowFacts facts_;
};

#endif

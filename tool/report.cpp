/*
 * Gives each value a run reports its printed line and its row. The inline calls in report.h count
 * a value first, then call the print function here if information is shown and the row function if
 * a table or page is kept, so printing and rows do not depend on each other. Lines are built piece
 * by piece through put, while rows start in row_of and leave through add_row.
 */
#include "report.h"

#include "output.h"
#include "move_class.h"
#include "page.h"
#include "table.h"

#include <cstdio>
#include <string>

namespace {

constexpr char kScaled[] = "scaled";

// A row of `value` with the texts and numbers the caller sets.
TableRow row_of(const ValueAt &value, std::string_view text_after, std::string_view result,
                std::string_view reason) {
    TableRow row{};
    row.line = value.line;
    row.state = value.controller.state;
    row.runner = value.controller.runner;
    row.controller = value.type;
    row.attr = value.controller.attr;
    row.key = value.key;
    row.text_before = value.text;
    row.text_after = text_after;
    row.result = result;
    row.reason = reason;
    return row;
}

}  // namespace

void Report::put(std::string_view text) const {
    // A report with a buffer holds its lines back for its owner to place; its counts reach another
    // report through add_counts.
    if (buffer_)
        buffer_->append(text.data(), text.size());
    else
        output::put(text);
}

void Report::print_head(const ValueAt &value) const {
    // The longest int takes 11 characters, so with ": " and the terminator 14 of the 16 bytes are
    // used.
    char number[16];
    std::snprintf(number, sizeof number, "%4d: ", value.position);
    put(number);
    put(value.header);
    put(" ");
    put(value.type);
    put(": ");
    put(value.key);
    // The parenthesis stays open: each caller must go on with the old value and close it.
    put(" (");
}

void Report::print_scaled(const ValueAt &value, std::string_view new_text) const {
    print_head(value);
    put(value.text);
    put(") -> (");
    put(new_text);
    put(")\n");
}

void Report::print_scaled_number(const ValueAt &value, int old_value, int new_value) const {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "%d) -> (%d)\n", old_value, new_value);
    print_head(value);
    put(numbers);
}

void Report::print_scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written) const {
    char numbers[96];
    // The guard is printed even when guard_part is false: a hit of 30 scaled to 15 without guards
    // reads "30,0) -> (15,0)".
    std::snprintf(numbers, sizeof numbers, "%d,%d) -> (%d,%d)\n", read.hit, read.guard, written.hit, written.guard);
    print_head(value);
    put(numbers);
}

void Report::print_left_unchanged(const ValueAt &value, std::string_view why) const {
    print_head(value);
    put(value.text);
    put(") left unchanged: ");
    put(why);
    put("\n");
}

void Report::rows_from(std::string_view character, std::string_view file) {
    // The attack is handed over at this moment, so row_facts has to be called before rows_from for
    // a new character.
    if (table_) table_->rows_from(character, file, facts_.attack);
    if (page_) page_->rows_from(character, file, facts_.attack);
}

void Report::add_row(const ValueAt &value, TableRow &row) {
    row.animtype = value.controller.animtype;
    row.move_class = class_of_value(value.type, value.controller.attr, value.controller.animtype,
                                    value.controller.state, value.controller.runner, facts_.classes);
    if (table_) table_->add(row);
    if (page_) page_->add(row);
}

void Report::row_scaled(const ValueAt &value, std::string_view new_text) {
    TableRow row = row_of(value, new_text, kScaled, "");
    add_row(value, row);
}

void Report::row_scaled_number(const ValueAt &value, int old_value, int new_value) {
    // The new text is the table's only.
    const std::string text = table_ ? std::to_string(new_value) : std::string();
    TableRow row = row_of(value, text, kScaled, "");
    row.hit_before = old_value;
    row.hit_after = new_value;
    add_row(value, row);
}

void Report::row_scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written) {
    std::string text;
    if (table_) {
        text = std::to_string(written.hit);
        // A hit of 20 with a guard of 5 becomes "20, 5"; without a guard part it is just "20".
        if (written.guard_part) text += ", " + std::to_string(written.guard);
    }
    TableRow row = row_of(value, text, kScaled, "");
    row.hit_before = read.hit;
    row.hit_after = written.hit;
    // Each side is tested by itself, so a missing guard keeps the row's initial value instead of
    // being recorded as 0.
    if (read.guard_part) row.guard_before = read.guard;
    if (written.guard_part) row.guard_after = written.guard;
    add_row(value, row);
}

void Report::row_left_unchanged(const ValueAt &value, std::string_view why, std::optional<int> number) {
    TableRow row = row_of(value, value.text, "left unchanged", why);
    row.hit_before = row.hit_after = number;
    add_row(value, row);
}

void Report::row_passed_over(const ValueAt &value, std::string_view why) {
    TableRow row = row_of(value, value.text, "passed over", why);
    add_row(value, row);
}

void Report::file_heading(std::string_view shown) {
    if (!show_info_) return;
    put(shown);
    put(":\n");
}

void Report::file_left_alone(const char *format, std::string_view shown) {
    // A string_view need not end in a null character, which %s relies on, hence the copy.
    const std::string name(shown);
    const int n = std::snprintf(nullptr, 0, format, name.c_str());
    if (n <= 0) return;
    // The extra byte takes snprintf's terminator and is cut off again below: a 37-character line
    // needs 38 bytes.
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&line[0], line.size(), format, name.c_str());
    line.resize(static_cast<size_t>(n));
    put(line);
}

void Report::file_note(std::string_view shown, std::string_view text) {
    put(shown);
    put(": ");
    put(text);
    put("\n");
}

void Report::summary(int files_to_save) const {
    // Bypasses put, so the summary goes to the output even when the report has a buffer.
    output::print("Summary: scaled %d, left unchanged %d, passed over %d, files to save %d\n", scaled_,
                  left_unchanged_, passed_over_, files_to_save);
}

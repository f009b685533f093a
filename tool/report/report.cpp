/*
 * Counts the values a run reports and turns each into one record, which goes to the text report
 * and the sinks. The counters move before anything else, so the summary comes out the same under
 * -q and without sinks. Lines about whole files bypass the records and the sinks and go straight
 * to where the text report writes.
 */
#include "report.h"

#include "output.h"

#include <cstdio>
#include <string>

void Report::put(std::string_view text) const { text_.put(text); }

void Report::scaled_number(const ValueAt &value, int old_value, int new_value) {
    ++scaled_;
    if (new_value != old_value) ++changed_;
    // With nobody to read it, the record and its strings need not be built.
    if (!show_info_ && sinks_.empty()) return;
    const std::string text = std::to_string(new_value);
    ValueRecord record{value, ValueRecord::Result::scaled, ValueRecord::Form::number};
    // The record only views `text`, which lives until hand() has returned.
    record.text_after = text;
    record.numbered = true;
    record.before = DamageNumbers{old_value, 0, false};
    record.after = DamageNumbers{new_value, 0, false};
    hand(record);
}

void Report::scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written) {
    ++scaled_;
    if (written.hit != read.hit || written.guard != read.guard) ++changed_;
    if (!show_info_ && sinks_.empty()) return;
    std::string text = std::to_string(written.hit);
    if (written.guard_part) text += ", " + std::to_string(written.guard);
    ValueRecord record{value, ValueRecord::Result::scaled, ValueRecord::Form::pair};
    record.text_after = text;
    record.numbered = true;
    record.before = read;
    record.after = written;
    hand(record);
}

void Report::file_heading(std::string_view shown) {
    if (!show_info_) return;
    put(shown);
    put(":\n");
}

void Report::file_left_alone(const char *format, std::string_view shown) {
    const std::string name(shown);
    // This call only measures. The name was copied because %s needs a terminating null, which a
    // string_view may lack.
    const int n = std::snprintf(nullptr, 0, format, name.c_str());
    if (n <= 0) return;
    // One byte more for the null that snprintf writes; the resize below drops it.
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
    output::print("Summary: scaled %d, left unchanged %d, passed over %d, files to save %d\n", scaled_,
                  left_unchanged_, passed_over_, files_to_save);
}

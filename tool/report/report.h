// The one place that tells what a run found: the value lines, the lines
// about the files of a character, and the summary. It counts what it
// reports, so that the summary is a read of its counters, and hands every
// value it counts, as one record (record.h), to each of its sinks: the text
// report (text_sink.h) when it shows values, the table of -t and any other
// (sink.h). Everything printed goes to standard output (output.h), or to a
// buffer the caller prints; nothing else in the rules prints.
#ifndef HITSCALE_REPORT_H
#define HITSCALE_REPORT_H

#include "record.h"
#include "sink.h"
#include "text_sink.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Report {
public:
    // show_info 0 (-q): value lines and headings are counted but not printed.
    // Every line but the summary goes to standard output (output.h), or is
    // appended to `buffer` when it is given, which must outlive the report.
    explicit Report(int show_info = 1, std::string *buffer = nullptr)
        : show_info_(show_info), text_(buffer) {}

    // From now on every value reported is also handed to `sink` (-q too),
    // which must outlive the report's use.
    void add_sink(Sink *sink) { sinks_.push_back(sink); }
    // True when a sink besides the text report takes the values: they then
    // carry who runs their state and their controller's attr.
    bool keeps_rows() const { return !sinks_.empty(); }

    // The values reported from now on stand in the state file `file` (as
    // its heading shows it) of the character `character` (its .def as the
    // run shows it, empty for none), whose attack is `attack` (empty: not
    // known); for the sinks.
    void rows_from(std::string_view character, std::string_view file, std::optional<int> attack = std::nullopt) {
        for (Sink *sink : sinks_) sink->from(character, file, attack);
    }

    // A value rewritten to `new_text`: "%4d: HEADER TYPE: KEY (OLD) -> (NEW)",
    // the old text as read.
    void scaled(const ValueAt &value, std::string_view new_text) {
        ++scaled_;
        if (new_text != value.text) ++changed_;
        ValueRecord record{value, ValueRecord::Result::scaled};
        record.text_after = new_text;
        hand(record);
    }

    // A number rewritten: "... KEY (OLD) -> (NEW)".
    void scaled_number(const ValueAt &value, int old_value, int new_value);

    // A damage value rewritten, `written` as the text it gets:
    // "... KEY (HIT,GUARD) -> (HIT,GUARD)".
    void scaled_pair(const ValueAt &value, const DamageNumbers &read, const DamageNumbers &written);

    // A value looked at and not rewritten, `number` its one plain number
    // if it is one: "%4d: HEADER TYPE: KEY (TEXT) left unchanged: WHY".
    void left_unchanged(const ValueAt &value, std::string_view why, std::optional<int> number = std::nullopt) {
        ++left_unchanged_;
        ValueRecord record{value, ValueRecord::Result::left_unchanged};
        record.text_after = value.text;
        record.reason = why;
        if (number) {
            record.numbered = true;
            record.before = record.after = DamageNumbers{*number, 0, false};
        }
        hand(record);
    }

    // A value the run looks at and passes over without a line, for the
    // reason `why` (the sinks' only).
    void passed_over(const ValueAt &value, std::string_view why) {
        ++passed_over_;
        ValueRecord record{value, ValueRecord::Result::passed_over};
        record.text_after = value.text;
        record.reason = why;
        hand(record);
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
    // Hands `record` to the text report when values show, and to every sink.
    void hand(const ValueRecord &record) {
        if (show_info_) text_.value(record);
        for (Sink *sink : sinks_) sink->value(record);
    }

    int show_info_;
    TextSink text_;
    std::vector<Sink *> sinks_;
    int scaled_ = 0;
    int changed_ = 0;
    int left_unchanged_ = 0;
    int passed_over_ = 0;
};

#endif

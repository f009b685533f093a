// The one place that prints what a run found: the value lines, the lines
// about the files of a character, and the summary. It counts what it
// reports, so that the summary is a read of its counters. Everything goes
// to standard output (output.h); nothing else in the rules prints.
#ifndef HITSCALE_REPORT_H
#define HITSCALE_REPORT_H

#include <string_view>

class Report {
public:
    // show_info 0 (-q): value lines and headings are counted but not printed.
    explicit Report(int show_info = 1) : show_info_(show_info) {}

    // A value rewritten: "%4d: HEADER TYPE: KEY (OLD) -> (NEW)". `old_text`
    // and `new_text` are shown as given (numbers as the caller writes them).
    void scaled(int position, const char *header, const char *type, const char *key, std::string_view old_text,
                std::string_view new_text) {
        ++scaled_;
        if (new_text != old_text) ++changed_;
        if (show_info_) print_scaled(position, header, type, key, old_text, new_text);
    }

    // A number rewritten: "... KEY (OLD) -> (NEW)".
    void scaled_number(int position, const char *header, const char *type, const char *key, int old_value,
                       int new_value) {
        ++scaled_;
        if (new_value != old_value) ++changed_;
        if (show_info_) print_scaled_number(position, header, type, key, old_value, new_value);
    }

    // A damage pair rewritten: "... KEY (HIT,GUARD) -> (HIT,GUARD)".
    void scaled_pair(int position, const char *header, const char *type, const char *key, int old_hit,
                     int old_guard, int new_hit, int new_guard) {
        ++scaled_;
        if (new_hit != old_hit || new_guard != old_guard) ++changed_;
        if (show_info_) print_scaled_pair(position, header, type, key, old_hit, old_guard, new_hit, new_guard);
    }

    // A value looked at and not rewritten:
    // "%4d: HEADER TYPE: KEY (TEXT) left unchanged: WHY".
    void left_unchanged(int position, const char *header, const char *type, const char *key, std::string_view text,
                        std::string_view why) {
        ++left_unchanged_;
        if (show_info_) print_left_unchanged(position, header, type, key, text, why);
    }

    // A value the run looks at and passes over without a line.
    void passed_over() { ++passed_over_; }

    // The heading of a state file of a character: "NAME:".
    void file_heading(std::string_view shown);

    // A state file of a character left alone: `format` is one of the
    // character.h formats, with one %s for the name. Printed with -q too.
    void file_left_alone(const char *format, std::string_view shown);

    // "Summary: scaled %d, left unchanged %d, passed over %d, files to save %d".
    void summary(int files_to_save) const;

    int scaled_count() const { return scaled_; }
    // The value lines with "->" whose new text, as shown, is not the old.
    int changed_count() const { return changed_; }
    int left_unchanged_count() const { return left_unchanged_; }
    int passed_over_count() const { return passed_over_; }
    bool shows_info() const { return show_info_ != 0; }

private:
    // The lines of the calls above, printed.
    void print_scaled(int position, const char *header, const char *type, const char *key,
                      std::string_view old_text, std::string_view new_text) const;
    void print_scaled_number(int position, const char *header, const char *type, const char *key, int old_value,
                             int new_value) const;
    void print_scaled_pair(int position, const char *header, const char *type, const char *key, int old_hit,
                           int old_guard, int new_hit, int new_guard) const;
    void print_left_unchanged(int position, const char *header, const char *type, const char *key,
                              std::string_view text, std::string_view why) const;

    int show_info_;
    int scaled_ = 0;
    int changed_ = 0;
    int left_unchanged_ = 0;
    int passed_over_ = 0;
};

#endif

#include "report.h"

#include "output.h"

#include <string>

namespace {

using output::put;

// "%4d: HEADER TYPE: KEY (TEXT)", the part every value line begins with.
void value_head(int position, const char *header, const char *type, const char *key, std::string_view text) {
    output::print("%4d: %s %s: %s (", position, header, type, key);
    put(text);
    put(")");
}

}  // namespace

void Report::print_scaled(int position, const char *header, const char *type, const char *key,
                          std::string_view old_text, std::string_view new_text) const {
    value_head(position, header, type, key, old_text);
    put(" -> (");
    put(new_text);
    put(")\n");
}

void Report::print_scaled_number(int position, const char *header, const char *type, const char *key, int old_value,
                                 int new_value) const {
    output::print("%4d: %s %s: %s (%d) -> (%d)\n", position, header, type, key, old_value, new_value);
}

void Report::print_scaled_pair(int position, const char *header, const char *type, const char *key, int old_hit,
                               int old_guard, int new_hit, int new_guard) const {
    output::print("%4d: %s %s: %s (%d,%d) -> (%d,%d)\n", position, header, type, key, old_hit, old_guard, new_hit,
                  new_guard);
}

void Report::print_left_unchanged(int position, const char *header, const char *type, const char *key,
                                  std::string_view text, std::string_view why) const {
    value_head(position, header, type, key, text);
    put(" left unchanged: ");
    put(why);
    put("\n");
}

void Report::file_heading(std::string_view shown) {
    if (!show_info_) return;
    put(shown);
    put(":\n");
}

void Report::file_left_alone(const char *format, std::string_view shown) {
    output::print(format, std::string(shown).c_str());
}

void Report::summary(int files_to_save) const {
    output::print("Summary: scaled %d, left unchanged %d, passed over %d, files to save %d\n", scaled_,
                  left_unchanged_, passed_over_, files_to_save);
}

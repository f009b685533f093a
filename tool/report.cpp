#include "report.h"

#include <cstdio>
#include <string>

namespace {

void put(std::string_view text, FILE *out = stdout) { std::fwrite(text.data(), 1, text.size(), out); }

// "%4d: HEADER TYPE: KEY (TEXT)", the part every value line begins with.
void value_head(FILE *out, int position, const char *header, const char *type, const char *key,
                std::string_view text) {
    std::fprintf(out, "%4d: %s %s: %s (", position, header, type, key);
    put(text, out);
    put(")", out);
}

}  // namespace

void Report::print_scaled(int position, const char *header, const char *type, const char *key,
                          std::string_view old_text, std::string_view new_text) const {
    value_head(out_, position, header, type, key, old_text);
    put(" -> (", out_);
    put(new_text, out_);
    put(")\n", out_);
}

void Report::print_scaled_number(int position, const char *header, const char *type, const char *key, int old_value,
                                 int new_value) const {
    std::fprintf(out_, "%4d: %s %s: %s (%d) -> (%d)\n", position, header, type, key, old_value, new_value);
}

void Report::print_scaled_pair(int position, const char *header, const char *type, const char *key, int old_hit,
                               int old_guard, int new_hit, int new_guard) const {
    std::fprintf(out_, "%4d: %s %s: %s (%d,%d) -> (%d,%d)\n", position, header, type, key, old_hit, old_guard, new_hit,
                new_guard);
}

void Report::print_left_unchanged(int position, const char *header, const char *type, const char *key,
                                  std::string_view text, std::string_view why) const {
    value_head(out_, position, header, type, key, text);
    put(" left unchanged: ", out_);
    put(why, out_);
    put("\n", out_);
}

void Report::file_heading(std::string_view shown) {
    if (!show_info_) return;
    put(shown);
    put(":\n");
}

void Report::file_left_alone(const char *format, std::string_view shown) {
    std::printf(format, std::string(shown).c_str());
}

void Report::file_note(std::string_view shown, std::string_view text) {
    put(shown);
    put(": ");
    put(text);
    put("\n");
}

void Report::summary(int files_to_save) const {
    std::printf("Summary: scaled %d, left unchanged %d, passed over %d, files to save %d\n", scaled_,
                left_unchanged_, passed_over_, files_to_save);
}

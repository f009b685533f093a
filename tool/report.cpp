#include "report.h"

#include <cstdio>
#include <string>

void Report::put(std::string_view text) const {
    if (buffer_)
        buffer_->append(text.data(), text.size());
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
}

// "%4d: HEADER TYPE: KEY (", the part every value line begins with.
void Report::print_head(int position, const char *header, const char *type, const char *key) const {
    char number[16];
    std::snprintf(number, sizeof number, "%4d: ", position);
    put(number);
    put(header);
    put(" ");
    put(type);
    put(": ");
    put(key);
    put(" (");
}

void Report::print_scaled(int position, const char *header, const char *type, const char *key,
                          std::string_view old_text, std::string_view new_text) const {
    print_head(position, header, type, key);
    put(old_text);
    put(") -> (");
    put(new_text);
    put(")\n");
}

void Report::print_scaled_number(int position, const char *header, const char *type, const char *key, int old_value,
                                 int new_value) const {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "%d) -> (%d)\n", old_value, new_value);
    print_head(position, header, type, key);
    put(numbers);
}

void Report::print_scaled_pair(int position, const char *header, const char *type, const char *key, int old_hit,
                               int old_guard, int new_hit, int new_guard) const {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%d,%d) -> (%d,%d)\n", old_hit, old_guard, new_hit, new_guard);
    print_head(position, header, type, key);
    put(numbers);
}

void Report::print_left_unchanged(int position, const char *header, const char *type, const char *key,
                                  std::string_view text, std::string_view why) const {
    print_head(position, header, type, key);
    put(text);
    put(") left unchanged: ");
    put(why);
    put("\n");
}

void Report::file_heading(std::string_view shown) {
    if (!show_info_) return;
    put(shown);
    put(":\n");
}

void Report::file_left_alone(const char *format, std::string_view shown) {
    const std::string name(shown);
    const int n = std::snprintf(nullptr, 0, format, name.c_str());
    if (n <= 0) return;
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&line[0], line.size(), format, name.c_str());
    line.resize(static_cast<size_t>(n));
    put(line);
}

void Report::summary(int files_to_save) const {
    std::printf("Summary: scaled %d, left unchanged %d, passed over %d, files to save %d\n", scaled_,
                left_unchanged_, passed_over_, files_to_save);
}

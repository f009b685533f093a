/*
 * Prints the lines that tell of a failure: what went wrong goes to standard output through
 * output::print, and where there is a reason to give, it follows on standard error through
 * tell_why.
 */
#include "messages.h"

#include "output.h"
#include "source.h"
#include "textparser.h"

#include <cstdio>

void tell_why(const std::string &name, const std::string &reason) {
    // The flush's result is not looked at, so the reason is still told when standard output fails.
    output::flush();
    std::fprintf(stderr, "hitscale: %s: %s\n", name.c_str(), reason.c_str());
}

std::string library_reason() {
    const int code = tp_last_error();
    // Code 0 has no error text to look up; the fixed phrase keeps the line from ending at its
    // colon.
    return code ? tp_error_text(code) : "the system gave no reason";
}

void cannot(const char *deed, const std::string &name, const std::string &reason) {
    output::print("Can't %s %s\n", deed, name.c_str());
    tell_why(name, reason);
}

void print_out_of_memory(const std::string &name) {
    output::print("Error: out of memory while scaling %s\n", name.c_str());
    tell_why(name, no_memory_reason());
}

void print_output_over(const char *noun, const std::string &name) {
    output::print("Error: the %s can't be written over %s\n", noun, name.c_str());
}


void print_character_end(const std::string &def, const Report &counts, int to_save) {
    output::print("  %s: scaled %d, left unchanged %d, passed over %d, files to save %d\n", def.c_str(),
                  counts.scaled_count(), counts.left_unchanged_count(), counts.passed_over_count(), to_save);
}

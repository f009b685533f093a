// Private to the library: the section walk and the lookups of keys and
// values in the clean view, behind the C calls of the same names (api.cpp);
// the rewrite (rewrite.cpp) finds its key line here too. Nothing here
// allocates or throws.
#ifndef TEXTPARSER_LOOKUP_H
#define TEXTPARSER_LOOKUP_H

#include "textparser.h"

#include <stdarg.h>

namespace tp_detail {

// tp_first_section, tp_next_section.
const char *first_section(TpFile *file);
const char *next_section(TpFile *file);

// tp_find_key_line, tp_find_value, tp_get_int.
int find_key_line(TpFile *file, const char *key);
const char *find_value(TpFile *file, const char *key);
int get_int(TpFile *file, const char *key, int *out);

// tp_scan with its arguments as `args`; tp_vscan_text.
int scan_value(TpFile *file, const char *key, const char *format, va_list args);
int scan_text(const char *text, const char *format, va_list args);

// str_prefix_match_nocase, str_nmatch_nocase.
int prefix_match_nocase(const char *a, const char *b);
int nmatch_nocase(const char *a, const char *b, int n);

}  // namespace tp_detail

#endif

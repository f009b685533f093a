// Private to the library: formatting a value and rewriting it into its raw
// line, behind tp_set_value (api.cpp).
#ifndef TEXTPARSER_REWRITE_H
#define TEXTPARSER_REWRITE_H

#include "textparser.h"

#include <stdarg.h>

namespace tp_detail {

// tp_set_value of a file with a raw view, with the format's arguments as
// `args`. May throw std::bad_alloc; then the raw line is as it was.
int set_value(TpFile *file, const char *key, const char *format, va_list args);

}  // namespace tp_detail

#endif

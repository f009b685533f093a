/* Private to the library: calls that only its tests and fuzz targets make,
 * beside those of textparser.h. */
#ifndef TEXTPARSER_TESTING_H
#define TEXTPARSER_TESTING_H

#include "textparser.h"

#ifdef __cplusplus
extern "C" {
#endif

/* tp_load_bytes with load options, as for tp_open_edit_options; a failure
 * keeps its reason for tp_last_error as tp_load_bytes does. */
TpFile *tp_load_bytes_options(const char *data, size_t size, int flag, int options);

#ifdef __cplusplus
}
#endif

#endif /* TEXTPARSER_TESTING_H */

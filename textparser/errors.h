// Private to the library: the reason of a failure, as tp_last_error gives
// it. Used by every room that can fail. The reasons are kept where the
// files room keeps its own (file_error.h), so that one of a save handed to
// it is the library's too.
#ifndef TEXTPARSER_ERRORS_H
#define TEXTPARSER_ERRORS_H

#include "file_error.h"

namespace tp_detail {

using files::error_is_folder;
using files::error_name_too_long;
using files::error_no_memory;
using files::error_too_large;
using files::fail;
using files::last_error;
using files::system_error;

}  // namespace tp_detail

#endif

// The platform room: what the library and the tool both need of the system
// they run on. Windows only for now: the UTF-8 path as the wide path the file
// calls take, in long form. Calls nothing of the project.
#ifndef HITSCALE_PLATFORM_LONG_PATH_H
#define HITSCALE_PLATFORM_LONG_PATH_H

#if defined(_WIN32)
#include <string>

namespace platform {

// `path` (a wide path) in long form (\\?\..., \\?\UNC\... for a share) so
// that no length limit applies. The full path is made as Windows makes it
// for every call: relative to the current folder, or to drive X's current
// folder for "X:name"; "/" as "\"; "." and ".." resolved. A path already in
// the \\?\ or \\.\ form is kept as it is. False, `out` unspecified, when
// `path` is empty or no full path can be made of it. May throw
// std::bad_alloc.
bool long_form(const std::wstring &path, std::wstring &out);

// The UTF-8 `path` in long form, as long_form makes it. False when `path`
// is empty or not UTF-8, or no full path can be made of it. May throw
// std::bad_alloc.
bool long_path(const char *path, std::wstring &out);

}  // namespace platform
#endif

#endif

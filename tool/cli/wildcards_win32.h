// Wildcards in the Windows program's arguments: the console leaves `*` and
// `?` as typed, and the program expands them as a Unix shell does, with
// names compared without regard to letter case as Windows compares them.
#ifndef HITSCALE_WILDCARDS_WIN32_H
#define HITSCALE_WILDCARDS_WIN32_H

#include <string>
#include <vector>

// True when `c` is `*` or `?`.
bool is_wildcard(wchar_t c);

// The paths that `pattern` matches, in name order; empty when none. Each
// part of the path that holds a wildcard matches entries of its folder, the
// parts before the last one folders only; the other parts stand as typed.
// A name beginning with '.' matches only a part that begins with '.'.
// Throws std::bad_alloc when memory runs out.
std::vector<std::wstring> expand(const std::wstring &pattern);

#endif

// The names of this tool's temporary files: .hs-XXXXXXXX.tmp beside the
// file they are made for, eight random lower-case letters and digits, short
// whatever the file's name.
#ifndef HITSCALE_TEMP_NAME_H
#define HITSCALE_TEMP_NAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

constexpr char kTempPrefix[] = ".hs-";
constexpr char kTempSuffix[] = ".tmp";
constexpr size_t kTempRandom = 8;

// The temporary name, of the kind String (std::string or std::wstring), for
// the random number `x`, behind `prefix` ("" or a folder with its
// separator).
template <class String>
String temp_name(const String &prefix, uint64_t x) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    String name = prefix;
    for (const char *c = kTempPrefix; *c; ++c) name += static_cast<typename String::value_type>(*c);
    for (size_t i = 0; i < kTempRandom; ++i, x /= 36) name += static_cast<typename String::value_type>(digits[x % 36]);
    for (const char *c = kTempSuffix; *c; ++c) name += static_cast<typename String::value_type>(*c);
    return name;
}

// True when the folder entry `name` (no folder in front) is one of these
// temporary names.
inline bool is_temp_name(const std::string &name) {
    constexpr size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + kTempRandom + suffix) return false;
    if (name.compare(0, prefix, kTempPrefix) != 0 || name.compare(prefix + kTempRandom, suffix, kTempSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + kTempRandom; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace files

#endif

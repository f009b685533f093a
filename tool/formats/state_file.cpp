/*
 * Chooses the reader by the path's ending alone, without opening the file.
 */
#include "state_file.h"

#include "ascii.h"
#include "cns_file.h"
#include "zss_file.h"

bool is_zss_path(std::string_view path) {
    // The length check keeps the subtraction from wrapping on shorter paths.
    return path.size() >= 4 && ascii::equals_nocase(path.substr(path.size() - 4), ".zss");
}

std::unique_ptr<StateFile> state_file_for(std::string_view path) {
    if (is_zss_path(path)) return std::make_unique<ZssFile>();
    return std::make_unique<CnsFile>();
}

// Folders opened by their real path, for the saves of the files room on
// POSIX systems (save_posix.cpp, journal_posix.cpp).
#ifndef HITSCALE_REAL_FOLDER_H
#define HITSCALE_REAL_FOLDER_H

#include <string>

namespace files {

// Opens the folder at the absolute real path `real` one component at a
// time, following no link (for reading where the user may, else for naming
// only). Returns its descriptor, which the caller closes; -1 with the
// reason kept when it cannot be opened: error_changed when a component is a
// link, no folder, or gone.
int open_real_folder(const std::string &real);

}  // namespace files

#endif

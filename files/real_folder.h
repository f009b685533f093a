// Folders opened by their real path, for the saves of the files room
// (save_posix.cpp, journal_posix.cpp; save_win32.cpp, journal_win32.cpp).
#ifndef HITSCALE_REAL_FOLDER_H
#define HITSCALE_REAL_FOLDER_H

#include <string>

#if defined(_WIN32)
#include "handle.h"

#include <cstdint>
#endif

namespace files {

#if defined(_WIN32)
// The final path of the open file or folder `h` (links and junctions
// resolved, each name as the volume keeps it), in long form (\\?\...).
// False when the volume cannot tell it.
bool final_path_of(HANDLE h, std::wstring &path);

// A folder held open by its real path from hold() until the holder goes.
// It is not shared for deletion, so while it is held no other program can
// rename it, remove it or put a link in its place, and on NTFS and FAT
// none can rename a folder above it either: names through its real path
// keep reaching it.
class HeldFolder {
public:
    // Opens the folder at `real` (a real path in long form, as final_path_of
    // gives) and holds it, letting go of any folder held before. False, with
    // the reason kept and nothing held, when it cannot be opened:
    // error_changed when it is gone, no folder, a link, or reached through a
    // link (its final path is then not `real`). A volume that cannot tell
    // final paths has the folder held as named.
    bool hold(const std::wstring &real);
    // Whether the folder at the real path is still the one held, opened
    // again as hold() opened it: false, with the reason kept (error_changed
    // when it is another), when not.
    bool still_there() const;
    bool held() const { return handle_.valid(); }
    // The folder's identity: its volume's serial number and its index there.
    uint64_t volume() const { return volume_; }
    uint64_t index() const { return index_; }

private:
    Handle handle_;
    std::wstring real_;
    uint64_t volume_ = 0, index_ = 0;
};
#else
// Opens the folder at the absolute real path `real` one component at a
// time, following no link (for reading where the user may, else for naming
// only). Returns its descriptor, which the caller closes; -1 with the
// reason kept when it cannot be opened: error_changed when a component is a
// link, no folder, or gone.
int open_real_folder(const std::string &real);
#endif

}  // namespace files

#endif

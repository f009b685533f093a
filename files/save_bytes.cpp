/*
 * Saves a block of memory through the streaming save: begin_save calls fill, which passes the
 * block to the sink piece by piece. save_bytes begins and finishes in one go, without a backup.
 */
#include "atomic_save.h"

#include <algorithm>

namespace files {

Save *begin_save_bytes(const char *data, size_t size, const char *path, bool keep_backup,
                       const FolderAsRead *inside) {
    struct Bytes {
        const char *data;
        size_t size;
    };
    const Bytes bytes{data, size};
    // In pieces of at most 1 GiB, the most one write of every system takes.
    auto fill = [](const void *content, Sink sink, void *context) {
        const Bytes &b = *static_cast<const Bytes *>(content);
        for (size_t at = 0; at < b.size; at += size_t{1} << 30)
            if (!sink(context, b.data + at, std::min(b.size - at, size_t{1} << 30))) return false;
        return true;
    };
    return begin_save(path, fill, &bytes, keep_backup, inside);
}

bool save_bytes(const char *data, size_t size, const char *path) {
    Save *save = begin_save_bytes(data, size, path, false);
    // A failed begin gives null, which must not reach finish_save.
    return save && finish_save(save);
}

}  // namespace files

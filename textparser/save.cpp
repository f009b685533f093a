// The saves of the C calls, handed to the files room with the raw view's
// writer as the source of the new bytes.
#include "save.h"

#include "atomic_save.h"

#include <memory>

// A save between tp_save_begin and its end: the files room's pending save.
struct TpSave {
    files::Save *pending = nullptr;
};

namespace tp_detail {
namespace {

bool fill_raw(const void *raw, files::Sink sink, void *context) {
    return write_raw_lines(*static_cast<const TpRawLines *>(raw), sink, context);
}

}  // namespace

TpSave *begin_save(const char *path, const TpRawLines &raw, bool keep_backup) {
    std::unique_ptr<TpSave> save(new TpSave);
    save->pending = files::begin_save(path, fill_raw, &raw, keep_backup);
    return save->pending ? save.release() : nullptr;
}

bool finish_save(TpSave *pending) {
    const std::unique_ptr<TpSave> save(pending);
    return files::finish_save(save->pending);
}

void cancel_save(TpSave *pending) {
    const std::unique_ptr<TpSave> save(pending);
    files::cancel_save(save->pending);
}

bool check_save(const char *path, bool keep_backup) { return files::check_save(path, keep_backup); }

}  // namespace tp_detail

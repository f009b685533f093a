#include "controller.h"

// The old utility's position: the raw line behind the key line, counted from
// 0, which is the key's own line counted from 1 unless comment or blank
// lines follow it; a key on the last clean line gives its own line from 1.
int CnsController::position() const {
    const int cursor = file_->cursor;
    if (!file_->raw) return cursor;
    if (cursor < file_->line_count) return file_->raw->raw_of_line[cursor];
    return cursor > 0 ? file_->raw->raw_of_line[cursor - 1] + 1 : 0;
}

int CnsController::line() const {
    const int key = file_->cursor - 1;
    if (key < 0) return 0;
    return file_->raw ? file_->raw->raw_of_line[key] + 1 : key + 1;
}

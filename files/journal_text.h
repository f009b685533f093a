// Private to the files room: a journal's text (the format in journal.h).
#ifndef HITSCALE_JOURNAL_TEXT_H
#define HITSCALE_JOURNAL_TEXT_H

#include "journal.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {
namespace journal_text {

// The FNV-1a digest of the `size` bytes at `data`.
uint64_t check_of(const char *data, size_t size);
// The whole text of `journal`, its end line included. May throw std::bad_alloc.
std::string text_of(const Journal &journal);
// Reads `text` into `journal`; false when it is not a whole journal in force.
bool read_text(const std::string &text, Journal &journal);

}  // namespace journal_text
}  // namespace files

#endif

// The journal on Windows: not kept yet. journal_folder() tells none, so
// that a run saves as it did before journals, file by file in order.
#include "journal.h"

#include "file_error.h"

#include <windows.h>

namespace files {

std::string journal_folder() { return std::string(); }

HeldJournal::HeldJournal(HeldJournal &&other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
}
HeldJournal &HeldJournal::operator=(HeldJournal &&other) noexcept {
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
    return *this;
}
HeldJournal::~HeldJournal() = default;

bool write_journal(const std::string &, const Journal &, HeldJournal &) { return fail(ERROR_NOT_SUPPORTED); }
std::vector<std::string> list_journals(const std::string &) { return {}; }
JournalOpen open_journal(const std::string &, Journal &, HeldJournal &) { return journal_gone; }
bool remove_journal(HeldJournal &) { return true; }
std::vector<std::string> temp_copies_in(const std::string &) { return {}; }
bool rename_entry(const std::string &, const std::string &, bool) { return fail(ERROR_NOT_SUPPORTED); }
bool remove_entry(const std::string &) { return fail(ERROR_NOT_SUPPORTED); }
bool flush_folder(const std::string &) { return true; }
std::string real_folder_of(const std::string &) { return std::string(); }
std::string real_path_of(const std::string &) { return std::string(); }
unsigned long link_count(const std::string &) { return 0; }
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace files

// The number of a new numbered backup, for the saves of each system
// (save_posix.cpp, save_win32.cpp), which name backups.
#ifndef HITSCALE_BACKUP_NAME_H
#define HITSCALE_BACKUP_NAME_H

#include <cstddef>
#include <string>
#include <utility>

namespace files {

// The number of a new numbered backup of NAME: one more than the highest
// number N of 2 or more, written without leading zeros, among the entries
// named NAME.bakN; 2 when there is none.
class BackupNumber {
public:
    // Takes note of an entry named NAME.bak followed by the n characters of
    // `rest`.
    template <class Char>
    void see(const Char *rest, size_t n) {
        if (n == 0 || rest[0] < '1' || rest[0] > '9' || (n == 1 && rest[0] == '1')) return;
        std::string digits(n, '0');
        for (size_t i = 0; i < n; ++i) {
            if (rest[i] < '0' || rest[i] > '9') return;
            digits[i] = static_cast<char>(rest[i]);
        }
        if (digits.size() > highest_.size() || (digits.size() == highest_.size() && digits > highest_))
            highest_ = std::move(digits);
    }
    // The next number, in decimal: numbers of any length count.
    std::string next() const {
        if (highest_.empty()) return "2";
        std::string n = highest_;
        size_t i = n.size();
        while (i > 0 && n[i - 1] == '9') n[--i] = '0';
        if (i == 0)
            n.insert(n.begin(), '1');
        else
            ++n[i - 1];
        return n;
    }

private:
    std::string highest_;
};

}  // namespace files

#endif

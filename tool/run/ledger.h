// A balance's ledger and its originals folder: the original of every file
// the balance changed, kept below the folder at the file's path in the game,
// and ledger.txt there, a line per file: its path, the digest and size of
// its original, of what the balance last wrote there, of what it is to
// become while a save is under way, the factors and the date. The ledger is
// written whole and atomically (a new file, flushed, renamed, its folder
// flushed) before any file is replaced, so that a run cut off at any moment
// leaves every file its original, what the balance wrote, or what it was
// to become, and the next run can tell which.
#ifndef HITSCALE_LEDGER_H
#define HITSCALE_LEDGER_H

#include <cstdint>
#include <string>
#include <vector>

// The digest (digest.h) and size of a file's bytes.
struct Sized {
    uint64_t digest = 0;
    uint64_t size = 0;
    bool operator==(const Sized &o) const { return digest == o.digest && size == o.size; }
    bool operator!=(const Sized &o) const { return !(*this == o); }
};
Sized sized_of(const std::string &bytes);

struct LedgerEntry {
    std::string path;  // below the game's folder, '/' between parts ("chars/kfm/kfm.cns")
    Sized original;
    Sized written;     // what the balance last wrote; the original's until it wrote
    bool becoming_set = false;
    Sized becoming;    // what a save under way is to write
    std::string factors;  // the character's factors, as the run writes them
    std::string date;     // when written, UTC, ISO 8601

    // True when `now` is what the ledger allows the file to hold: its
    // original, what the balance wrote, or what it is to become.
    bool holds_known(const Sized &now) const {
        return now == original || now == written || (becoming_set && now == becoming);
    }
};

struct Ledger {
    std::vector<LedgerEntry> entries;  // sorted by path
    LedgerEntry *find(const std::string &path);
    const LedgerEntry *find(const std::string &path) const;
};

// The ledger's bytes, and the reading of them. read_ledger_text returns
// false, with `error` telling the line, for a text that is no ledger.
std::string ledger_text(const Ledger &ledger);
bool read_ledger_text(const std::string &text, Ledger &ledger, std::string &error);

// The path of `folder`'s ledger.
std::string ledger_path(const std::string &originals);

// Reads the ledger of the originals folder `originals` of the game whose
// folder is `game` ("" or ending in '/') and chars folder `chars_name`.
// Sets `exists` to whether there is one. True when there is none, or it is
// read and every path in it lies in the game's chars folder and every
// original in the originals folder, no part of them a symbolic link
// (nor the originals folder itself); false, with `error` set, when not.
bool read_ledger(const std::string &game, const std::string &chars_name, const std::string &originals,
                 Ledger &ledger, bool &exists, std::string &error);

// Writes `ledger` to the originals folder (made when missing) atomically;
// an empty ledger removes the ledger file and, when then empty, the folder.
// False, with `reason` set, when it cannot be.
bool write_ledger(const std::string &originals, const Ledger &ledger, std::string &reason);

// Keeps the original of the game's file `game + path` at `originals/path`:
// a hard link where the file system allows, else a copy written and
// flushed; the folders made. An earlier one there (a run cut off before its
// ledger) is replaced. False, with `reason` set, when not. The names made
// last once flush_folders has flushed the folders of every path kept.
bool keep_original(const std::string &game, const std::string &originals, const std::string &path,
                   std::string &reason);

// Flushes to disk each folder from `originals` down to each of `paths`'s
// folder, once each.
void flush_folders(const std::string &originals, const std::vector<std::string> &paths);

// Removes the original kept at `originals/path`, and the folders it leaves
// empty below `originals`.
void drop_original(const std::string &originals, const std::string &path);

// Reads the whole file at `path` into `bytes`; false, with `reason`, when not.
bool read_whole(const std::string &path, std::string &bytes, std::string &reason);

// The current time, UTC, ISO 8601 (from SOURCE_DATE_EPOCH when set).
std::string ledger_date();

#endif

// The files a run reads, state files and a .def: opened without waiting
// (a FIFO that no one writes to does not hold the run up), read only when
// the open handle is a regular file, and remembered so that the save can
// tell whether each is still the file that was read.
#ifndef HITSCALE_SOURCE_H
#define HITSCALE_SOURCE_H

#include "textparser.h"

#include <cstdint>
#include <memory>
#include <string>

// A loaded file, released with tp_free.
struct FreeFile {
    void operator()(TpFile *file) const { tp_free(file); }
};
using LoadedFile = std::unique_ptr<TpFile, FreeFile>;

// What a file was when it was read.
struct Identity {
    uint64_t device = 0;   // its file system: st_dev; on Windows the volume serial number
    uint64_t file = 0;     // its number there: st_ino; on Windows the file index
    uint64_t size = 0;     // the bytes read
    int64_t modified = 0;  // modification time in the system's unit (ns; on Windows 100 ns)
    uint64_t digest = 0;   // of the bytes read (digest.h)
};

// The reason given for a file that is not a regular file.
inline constexpr char kNotRegular[] = "not a regular file";
// The reason given for a file that is no longer the one read.
inline constexpr char kChanged[] = "changed since it was read";

// Loads the file at `path` (UTF-8 on Windows; links followed) with its raw
// view and the load options `options` (tp_open_edit_options), and sets
// `identity`. Returns the file, which the caller releases with tp_free; or
// nullptr with `reason` set: kNotRegular for anything but a regular file or
// a folder (nothing of it is read), else the system's reason (a folder's:
// "Is a directory", on Windows that of access denied; a file of 2 GiB or
// more: "File too large"; lack of memory).
TpFile *load_source(const std::string &path, int options, Identity &identity, std::string &reason);

// Whether the file at `path` (links followed) is still the one `identity`
// describes: the same file, with the same size, modification time and bytes.
// A new hard link or a new change time alone changes nothing. Returns an
// empty text when it is; kChanged when it is another file, another kind of
// file, or none, or its size, time or bytes differ; the system's reason when
// it can be opened or read no more.
std::string changed_since(const std::string &path, const Identity &identity);

// Reads the file at `path` (links followed) whole and sets `now` to what it
// is: its identity, size and the digest of its bytes. Returns an empty text
// when read; kNotRegular for anything but a regular file; "absent" (kAbsent)
// when there is nothing of that name; else the system's reason.
std::string read_identity(const std::string &path, Identity &now);
inline constexpr char kAbsent[] = "absent";


// The bytes that saving `file`'s raw view writes: every raw line followed by
// its own line end (loaded with TP_KEEP_LINE_ENDS) or CR LF, then the tail.
// May throw std::bad_alloc.
std::string raw_bytes(const TpFile &file);

// The system's text for a lack of memory.
std::string no_memory_reason();

#endif

#include "source.h"

#include "digest.h"
#include "source_fs.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Reads are made in pieces of this size, so that each is digested while it
// is still in the cache.
constexpr size_t kPiece = size_t{1} << 20;

std::string system_reason(int code) { return code ? tp_error_text(code) : "the system gave no reason"; }

// Why a file that did not open as a regular file cannot be read.
std::string open_failure(source_fs::Opened opened, const source_fs::File &file) {
    return opened == source_fs::Opened::not_regular ? kNotRegular : system_reason(file.error());
}

struct Reading {
    source_fs::File &file;
    Digest digest;
};

long long read_digested(void *context, char *at, size_t room) {
    Reading &reading = *static_cast<Reading *>(context);
    const long long n = reading.file.read(at, std::min(room, kPiece));
    if (n > 0) reading.digest.add(at, static_cast<size_t>(n));
    return n;
}

}  // namespace

TpFile *load_source(const std::string &path, int options, Identity &identity, std::string &reason) {
    source_fs::File file;
    Identity read;
    const source_fs::Opened opened = file.open(path, read);
    if (opened != source_fs::Opened::regular) {
        reason = open_failure(opened, file);
        return nullptr;
    }
    Reading reading{file, Digest()};
    TpFile *loaded = tp_read_edit_options(read_digested, &reading, file.size(), options);
    if (!loaded) {
        reason = system_reason(tp_last_error());
        return nullptr;
    }
    read.size = static_cast<uint64_t>(loaded->file_size);
    read.digest = reading.digest.value();
    identity = read;
    return loaded;
}

std::string changed_since(const std::string &path, const Identity &identity) {
    try {
        source_fs::File file;
        Identity now;
        const source_fs::Opened opened = file.open(path, now);
        if (opened == source_fs::Opened::failed) return system_reason(file.error());
        if (opened != source_fs::Opened::regular || now.device != identity.device || now.file != identity.file ||
            now.modified != identity.modified || file.size() != identity.size)
            return kChanged;
        std::vector<char> piece(kPiece);
        Digest digest;
        uint64_t size = 0;
        for (;;) {
            const long long n = file.read(piece.data(), piece.size());
            if (n < 0) return system_reason(file.error());
            if (n == 0) break;
            digest.add(piece.data(), static_cast<size_t>(n));
            size += static_cast<uint64_t>(n);
        }
        return size == identity.size && digest.value() == identity.digest ? std::string() : kChanged;
    } catch (const std::bad_alloc &) {
        return no_memory_reason();
    }
}

std::string no_memory_reason() { return system_reason(source_fs::no_memory()); }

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

namespace {

// Reads the open `file` to its end, setting `size` and `digest` of its
// bytes; empty when read, else the system's reason. May throw std::bad_alloc.
std::string digest_rest(source_fs::File &file, uint64_t &size, uint64_t &digest) {
    std::vector<char> piece(kPiece);
    Digest all;
    size = 0;
    for (;;) {
        const long long n = file.read(piece.data(), piece.size());
        if (n < 0) return system_reason(file.error());
        if (n == 0) break;
        all.add(piece.data(), static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
    }
    digest = all.value();
    return std::string();
}

}  // namespace

std::string read_identity(const std::string &path, Identity &now) {
    source_fs::File file;
    now = Identity();
    const source_fs::Opened opened = file.open(path, now);
    if (opened == source_fs::Opened::absent) return kAbsent;
    if (opened == source_fs::Opened::failed || opened == source_fs::Opened::folder) return system_reason(file.error());
    if (opened != source_fs::Opened::regular) return kNotRegular;
    return digest_rest(file, now.size, now.digest);
}

namespace {

// Opens `path` into `file` and compares its stamp with `identity`: empty
// when it has the same identity, size and modification time.
std::string open_stamped(const std::string &path, const Identity &identity, source_fs::File &file) {
    Identity now;
    const source_fs::Opened opened = file.open(path, now);
    if (opened == source_fs::Opened::failed) return system_reason(file.error());
    if (opened != source_fs::Opened::regular || now.device != identity.device || now.file != identity.file ||
        now.modified != identity.modified || file.size() != identity.size)
        return kChanged;
    return std::string();
}

}  // namespace

std::string changed_since(const std::string &path, const Identity &identity) {
    try {
        source_fs::File file;
        const std::string stamp = open_stamped(path, identity, file);
        if (!stamp.empty()) return stamp;
        uint64_t size = 0, digest = 0;
        const std::string why = digest_rest(file, size, digest);
        if (!why.empty()) return why;
        return size == identity.size && digest == identity.digest ? std::string() : kChanged;
    } catch (const std::bad_alloc &) {
        return no_memory_reason();
    }
}

std::string raw_bytes(const TpFile &file) {
    static const char *const kEnds[] = {"", "\n", "\r\n"};
    const TpRawLines &raw = *file.raw;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(file.file_size) + static_cast<size_t>(raw.raw_count) + 16);
    for (int j = 0; j < raw.raw_count; ++j) {
        bytes.append(raw.raw_lines[j], static_cast<size_t>(raw.raw_lengths[j]));
        bytes += raw.line_ends ? kEnds[raw.line_ends[j]] : "\r\n";
    }
    bytes.append(raw.tail, static_cast<size_t>(raw.tail_length));
    return bytes;
}

std::string no_memory_reason() { return system_reason(source_fs::no_memory()); }

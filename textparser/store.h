// Private to the library: the storage behind a TpFile and the file access
// that loading and saving use.
#ifndef TEXTPARSER_STORE_H
#define TEXTPARSER_STORE_H

#include "textparser.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tp_detail {

// Bytes the loader adds behind the input (zeros); a reader of the file that
// reserves this much more than the file's size spares the loader a copy.
constexpr size_t input_padding = 16;

// Blocks from this size on start at a large page, so that all of them can
// be given large pages.
constexpr size_t large_page = size_t{2} << 20;
constexpr size_t large_block = 4 * large_page;

// Asks for large pages for a block that nothing has touched yet, where the
// system gives them on request: a large file's arrays then take a fraction of
// the page faults and TLB misses. Only a hint; small blocks are left alone.
inline void advise_large_pages(void *block, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = large_page;
    if (!block || size < large_block) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

// Gives a block that will be written whole its pages now, in one call,
// instead of one fault per page as it is written. Only a hint.
inline void populate(void *block, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!block || size == 0) return;
    const uintptr_t page = 4096;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

// An allocator whose resize() leaves new slots of plain types unwritten, so
// that an array sized for the most it may need costs memory only for the
// slots the load fills (large blocks come straight from the system).
template <class T>
struct UnsetAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    T *allocate(size_t n) {
        if (n < large_block / sizeof(T)) return std::allocator<T>::allocate(n);
        return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(large_page)));
    }
    void deallocate(T *p, size_t n) noexcept {
        if (n < large_block / sizeof(T))
            std::allocator<T>::deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t(large_page));
    }
    template <class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using Slots = std::vector<T, UnsetAllocator<T>>;

// The bytes of a file; a resize leaves new bytes unwritten, so that a read
// fills fresh pages without zeroing them first.
using Bytes = Slots<char>;

// A zero-filled block from calloc, which gets fresh pages from the system
// without writing them.
struct FreeBlock {
    void operator()(char *p) const { std::free(p); }
};
using ZeroBlock = std::unique_ptr<char[], FreeBlock>;

// Room for rewritten lines, in blocks that never move. Each line has its
// room (the bytes it may hold in front of its NUL) stored right before it, so
// that a later rewrite of the same line can reuse it.
class LineBlocks {
public:
    // A line with room for `room` bytes and a NUL, and fifteen readable
    // bytes behind that, as behind every raw line; nullptr without memory.
    char *allocate(size_t room) {
        const size_t need = (sizeof(size_t) + room + 16 + (alignof(size_t) - 1)) & ~(alignof(size_t) - 1);
        char *at;
        if (need > kBlock / 4) {
            at = add_block(need);
        } else {
            if (need > left_) {
                next_ = add_block(kBlock);
                left_ = next_ ? kBlock : 0;
            }
            at = next_;
            if (at) {
                next_ += need;
                left_ -= need;
            }
        }
        if (!at) return nullptr;
        std::memset(at, 0, need);
        std::memcpy(at, &room, sizeof room);
        return at + sizeof(size_t);
    }
    // Takes over every block of `other`, which is left empty; the lines in
    // them stay where they are. Allocates nothing.
    void adopt(LineBlocks &other) noexcept {
        blocks_.splice(blocks_.end(), other.blocks_);
        other.next_ = nullptr;
        other.left_ = 0;
    }
    // The room of a line that allocate() returned.
    static size_t room_of(const char *line) {
        size_t room;
        std::memcpy(&room, line - sizeof room, sizeof room);
        return room;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    char *add_block(size_t size) {
        try {
            blocks_.emplace_back(new char[size]);
        } catch (...) {
            return nullptr;
        }
        return blocks_.back().get();
    }
    std::list<std::unique_ptr<char[]>> blocks_;
    char *next_ = nullptr;
    size_t left_ = 0;
};

}  // namespace tp_detail

struct TpStore {
    // The file's bytes. Each raw line is a slice of it, made a C string by
    // overwriting its line end (or an extra byte at the very end) with NUL.
    tp_detail::Bytes input;
    int options = 0;  // the load options (TP_TAB_IS_SPACE)
    tp_detail::ZeroBlock text;
    tp_detail::Slots<char *> lines;
    tp_detail::Slots<int> section_index;
    int end_marker_offset = 0;

    TpRawLines raw_record{};
    tp_detail::Slots<int> raw_of_line;
    tp_detail::Slots<char *> raw_lines;
    tp_detail::Slots<int> raw_lengths;
    // Each raw line's own end (TP_LINE_END_*), loaded with TP_KEEP_LINE_ENDS.
    tp_detail::Slots<unsigned char> line_ends;
    // Whether writing the raw view would give other bytes than were loaded.
    bool modified = false;
    // The bytes from the Ctrl-Z that ended the input on.
    std::vector<char> tail;
    // Lines that tp_set_value made longer than the bytes they had.
    tp_detail::LineBlocks rewritten;
    // The key line the last lookup found, so that the rewrite of the value
    // just read need not search again: the length of its key, the
    // body_start of its section and its clean index; line -1 when none.
    struct FoundKey {
        size_t length = 0;
        int body_start = 0;
        int line = -1;
    } found;
    // A walker's store (tp_walker): the store of the file it walks, which
    // holds the record; nullptr for a loaded file's own. A walker's store
    // holds only options, end_marker_offset, modified, rewritten and found.
    TpStore *origin = nullptr;
    // The store that holds the record and the loaded bytes.
    TpStore &record() { return origin ? *origin : *this; }
};

namespace tp_detail {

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

// Largest input the record's int fields can describe.
constexpr size_t max_input = 0x7fffffc0u;

// The codes tp_last_error gives for failures that the library finds itself.
#if defined(_WIN32)
constexpr int error_no_memory = 8;      // ERROR_NOT_ENOUGH_MEMORY
constexpr int error_too_large = 223;    // ERROR_FILE_TOO_LARGE
constexpr int error_is_folder = 5;      // ERROR_ACCESS_DENIED, as opening a folder gives
constexpr int error_name_too_long = 206;  // ERROR_FILENAME_EXCED_RANGE
#else
constexpr int error_no_memory = ENOMEM;
constexpr int error_too_large = EFBIG;
constexpr int error_is_folder = EISDIR;
constexpr int error_name_too_long = ENAMETOOLONG;
#endif

// The calling thread's tp_last_error.
extern thread_local int last_error;

// The calling thread's system error code now: errno, or GetLastError().
int system_error();

// Keep `code` as the reason of the failure under way; they return false.
inline bool fail(int code) {
    last_error = code;
    return false;
}
// The reason is the system error of the call that just failed.
inline bool fail() { return fail(system_error()); }

enum class ReadStatus { ok, cannot_open, failed };

// Reads until the end into `out` by `read_some(at, room)`, which reads at
// most `room` bytes to `at` and returns how many, 0 at the end, or -1 on a
// failure whose reason it kept. With `expected` (the size of a regular file)
// the buffer holds that many bytes and one more, so that the read that finds
// the end needs no larger one, with room behind it for the loader's padding;
// only a file that grows meanwhile, or a stream of unknown size, makes it
// grow. More than max_input bytes is a failure (error_too_large).
template <class ReadSome>
ReadStatus read_to_end(Bytes &out, const unsigned long long *expected, ReadSome read_some) {
    out.clear();
    if (expected) {
        if (*expected > max_input) return fail(error_too_large), ReadStatus::failed;
        const size_t size = static_cast<size_t>(*expected);
        out.reserve(size + input_padding);
        advise_large_pages(out.data(), out.capacity());
        populate(out.data(), out.capacity());
        out.resize(size + 1);
    }
    size_t size = 0;
    for (;;) {
        if (out.size() == size) out.resize(out.size() * 2 + 65536);
        const size_t room = std::min<size_t>(out.size() - size, size_t{1} << 30);
        const long long n = read_some(out.data() + size, room);
        if (n < 0) return ReadStatus::failed;
        if (n == 0) break;
        size += static_cast<size_t>(n);
        if (size > max_input) return fail(error_too_large), ReadStatus::failed;
    }
    out.resize(size);
    return ReadStatus::ok;
}

// Reads the whole file at `path` into `out`: `cannot_open` when it cannot be
// opened (without waiting for a FIFO's writer); `failed` for a folder, a file
// that is not regular (nothing read, reason 0), a read error or a file of
// more than max_input bytes. Either keeps the reason.
ReadStatus read_file(const char *path, Bytes &out);

// How a load cuts its input into parts that workers split into lines at
// once: parts of at least `least_bytes` (0: as many as allowed), at most
// `most_parts` of them (at least 1), each but the last ending behind a line
// feed, on at most `threads` threads, each taking the next part as it is done
// with one. The record is the same for every plan.
struct PartPlan {
    size_t least_bytes;
    size_t most_parts;
    size_t threads;
};

// The plan of every load through the public calls: parts of 1 MiB or more,
// 32 at most, on as many threads as the machine runs at once, 8 at most; one
// part where it runs one.
PartPlan default_plan();

// tp_load_bytes_options with `plan`.
TpFile *load_bytes_planned(const char *data, size_t size, int flag, int options, const PartPlan &plan);

// Receives the file's bytes in order; returns false when a write failed.
using Sink = bool (*)(void *context, const char *data, size_t size);

// Sends every raw line followed by its line end (CR LF, or with line_ends
// its own), then the tail, to `sink`, in large chunks.
// Returns false as soon as the sink fails (or memory runs out).
bool write_raw_lines(const TpRawLines &raw, Sink sink, void *context);

// The two steps of a save (see tp_save_begin, tp_save_finish and
// tp_save_cancel), by the platform's file access. begin_save returns a new
// pending save, or nullptr with nothing changed; finish_save and cancel_save
// delete it. A failure keeps its reason.
TpSave *begin_save(const char *path, const TpRawLines &raw, bool keep_backup);
bool finish_save(TpSave *save);
void cancel_save(TpSave *save);
// tp_check_save by the platform's file access.
bool check_save(const char *path, bool keep_backup);

}  // namespace tp_detail

#endif

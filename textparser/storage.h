// Private to the library: the storage behind a TpFile (the store that owns
// every block the record points into) and the allocator of its arrays. Used
// by the rooms that load, look up, rewrite, write and release a file.
#ifndef TEXTPARSER_STORAGE_H
#define TEXTPARSER_STORAGE_H

#include "textparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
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

// Largest input the record's int fields can describe.
constexpr size_t max_input = 0x7fffffc0u;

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
};

#endif

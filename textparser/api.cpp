// The C calls of textparser.h: each hands its work to the room that does it
// and keeps the reason of a failure; no exception leaves them.
#include "textparser.h"

#include "errors.h"
#include "load.h"
#include "lookup.h"
#include "rewrite.h"
#include "save.h"
#include "storage.h"

#include <exception>
#include <new>

namespace {

// One call of a tp_ function that keeps the reason of its failure: the
// thread's last error is 0 while it runs, so that a failure without a system
// error reads 0, and is given back its earlier value when the call succeeds.
class Attempt {
public:
    // The earlier value is kept before the 0 is stored. Attempts can nest, as in tp_save: with a
    // last error of 5, the outer one keeps 5, the inner ones keep and give back 0, and the outer
    // gives back 5 when all went well; an error set by a failing inner call stays.
    Attempt() : before_(tp_detail::last_error) { tp_detail::last_error = 0; }
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;
    // Passes `result` on; a result that is not 0 or NULL is a success.
    template <class T>
    T operator()(T result) {
        // Only a success puts the old value back; with 0 or NULL, last_error stays as the work
        // left it.
        if (result) tp_detail::last_error = before_;
        return result;
    }
    // The failure of a call that threw: lack of memory, or no system error.
    template <class T>
    T thrown(T result, const std::exception_ptr &what) {
        // Rethrown to learn its type. An exception other than bad_alloc leaves last_error as it
        // stands: 0, unless the work set it before throwing.
        try {
            std::rethrow_exception(what);
        } catch (const std::bad_alloc &) {
            tp_detail::last_error = tp_detail::error_no_memory;
        } catch (...) {
        }
        return result;
    }

private:
    int before_;
};

}  // namespace

namespace {

// tp_write_bytes's receiver, as the writer of raw lines calls it.
struct WriteSome {
    TpWriteSome write_some;
    void *context;
};
// Turns the receiver's int into the bool the writer expects. Just 1 counts as success, so 0, -1
// and 2 all fail.
bool write_some(void *context, const char *data, size_t size) {
    const WriteSome &to = *static_cast<const WriteSome *>(context);
    return to.write_some(to.context, data, size) == 1;
}
}  // namespace

extern "C" {

int tp_last_error(void) { return tp_detail::last_error; }

TpFile *tp_load_bytes(const char *data, size_t size, int flag) { return tp_load_bytes_options(data, size, flag, 0); }

TpFile *tp_load_bytes_options(const char *data, size_t size, int flag, int options) {
    Attempt attempt;
    try {
        return attempt(tp_detail::load_bytes(data, size, flag, options));
    } catch (...) {
        // The type is spelled out because a bare nullptr would make T std::nullptr_t instead of
        // TpFile *.
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

TpFile *tp_read_stream(FILE *stream, int flag) {
    Attempt attempt;
    // Tested after the Attempt is made, so that a null stream fails with a last error of 0 and not
    // with a stale one.
    if (!stream) return nullptr;
    try {
        return attempt(tp_detail::load_stream(stream, flag));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

TpFile *tp_open_edit(const char *path) { return tp_open_edit_options(path, 0); }

TpFile *tp_open_edit_options(const char *path, int options) {
    Attempt attempt;
    if (!path) return nullptr;
    try {
        return attempt(tp_detail::load_path(path, options));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

TpFile *tp_read_edit_options(TpReadSome read_some, void *context, unsigned long long size, int options) {
    Attempt attempt;
    if (!read_some) return nullptr;
    try {
        return attempt(tp_detail::load_reader(read_some, context, size, options));
    } catch (...) {
        return attempt.thrown<TpFile *>(nullptr, std::current_exception());
    }
}

// There are three answers, and -1 counts as true in C, so a caller has to compare with 1 rather
// than test the bare result.
int tp_is_modified(const TpFile *file) {
    if (!file || !file->raw) return -1;
    return file->store->modified ? 1 : 0;
}

void tp_free(TpFile *file) {
    if (!file) return;
    // The store goes first, since its pointer is read from the file object deleted next.
    delete file->store;
    delete file;
}

const char *tp_first_section(TpFile *file) { return tp_detail::first_section(file); }

const char *tp_next_section(TpFile *file) { return tp_detail::next_section(file); }

int str_prefix_match_nocase(const char *a, const char *b) { return tp_detail::prefix_match_nocase(a, b); }

int str_nmatch_nocase(const char *a, const char *b, int n) { return tp_detail::nmatch_nocase(a, b, n); }

int tp_find_key_line(TpFile *file, const char *key) { return tp_detail::find_key_line(file, key); }

const char *tp_find_value(TpFile *file, const char *key) { return tp_detail::find_value(file, key); }

int tp_get_int(TpFile *file, const char *key, int *out) { return tp_detail::get_int(file, key, out); }

int tp_vscan_text(const char *text, const char *format, va_list args) {
    return tp_detail::scan_text(text, format, args);
}

int tp_scan(TpFile *file, const char *key, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Held in a variable so that va_end runs before the return.
    const int result = tp_detail::scan_value(file, key, format, args);
    va_end(args);
    return result;
}

int tp_set_value(TpFile *file, const char *key, const char *format, ...) {
    // Leaves before va_start, so no va_end is owed. The -1 tells a file without raw lines from the
    // 0 of a call that threw.
    if (!file->raw) return -1;
    va_list args;
    va_start(args, format);
    int result;
    try {
        result = tp_detail::set_value(file, key, format, args);
    } catch (...) {
        // Caught here so that the va_end below runs on this path too. There is no Attempt in this
        // call, so the exception's kind is not recorded.
        result = 0;
    }
    va_end(args);
    return result;
}

int tp_write_stream(TpFile *file, FILE *stream) {
    Attempt attempt;
    if (!file || !file->raw || !stream) return 0;
    try {
        return attempt(tp_detail::write_stream(*file->raw, stream) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

// The underscore keeps the parameter from hiding the function write_some, which is what the writer
// is given.
int tp_write_bytes(TpFile *file, TpWriteSome write_some_, void *context) {
    Attempt attempt;
    if (!file || !file->raw || !write_some_) return 0;
    try {
        // Lives in this call's frame, so its address is good only until write_raw_lines returns.
        WriteSome to{write_some_, context};
        return attempt(tp_detail::write_raw_lines(*file->raw, write_some, &to) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

TpSave *tp_save_begin(TpFile *file, const char *path, int keep_backup) {
    Attempt attempt;
    if (!file || !file->raw || !path) return nullptr;
    try {
        return attempt(tp_detail::begin_save(path, *file->raw, keep_backup != 0));
    } catch (...) {
        return attempt.thrown<TpSave *>(nullptr, std::current_exception());
    }
}

int tp_save_finish(TpSave *save) {
    Attempt attempt;
    if (!save) return 0;
    try {
        return attempt(tp_detail::finish_save(save) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

void tp_save_cancel(TpSave *save) {
    if (save) tp_detail::cancel_save(save);
}

int tp_check_save(const char *path, int keep_backup) {
    Attempt attempt;
    if (!path) return 0;
    try {
        return attempt(tp_detail::check_save(path, keep_backup != 0) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

int tp_save(TpFile *file, const char *path) {
    Attempt attempt;
    TpSave *save = tp_save_begin(file, path, 0);
    // When the beginning failed, finishing is skipped and the 0 passes through with the error
    // tp_save_begin left.
    return attempt(save ? tp_save_finish(save) : 0);
}

int tp_save_bytes(const char *data, size_t size, const char *path) {
    Attempt attempt;
    // Null data is accepted with size 0, as empty content; with a larger size it is refused.
    if (!path || (!data && size)) return 0;
    try {
        // Declared ahead of the save so that the lines are still alive when finish_save runs.
        const tp_detail::BytesAsLines lines(data, size);
        TpSave *save = tp_detail::begin_save(path, lines.raw(), false);
        return attempt(save && tp_detail::finish_save(save) ? 1 : 0);
    } catch (...) {
        return attempt.thrown(0, std::current_exception());
    }
}

}  // extern "C"

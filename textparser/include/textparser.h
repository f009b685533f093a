/* textparser: load a sectioned "key = value" text file, walk its sections,
 * read values, rewrite single values and write the file back unchanged
 * everywhere else.
 *
 * A loaded file has two views:
 *  - the clean view: every line that still holds text once its comment
 *    (from the first ';'), its line end and the spaces around it are gone,
 *    as one NUL-terminated string, all of them back to back in `text`;
 *    loaded with TP_TAB_IS_SPACE, tabs count as spaces here and in the
 *    lookups and rewrites below;
 *  - the raw view (files loaded for editing only): every line exactly as
 *    read, without its line end, and a map from clean line to raw line;
 *    loaded with TP_KEEP_LINE_ENDS, also the line end of each line.
 *
 * Lines are split at each line feed; a carriage return right before the
 * line feed belongs to the line end, every other byte stays in the raw line.
 * Input ends at the first Ctrl-Z byte that does not follow an odd run of
 * carriage returns; the bytes from that Ctrl-Z to the end of the file are in
 * neither view but are kept as the raw view's tail and written back as they
 * are behind the last line.
 *
 * Results: 1 for success, 0 for not found or failed, -1 where stated; a
 * pointer result that is missing is NULL. No function prints anything,
 * ends the process or lets an exception escape.
 */
#ifndef TEXTPARSER_H
#define TEXTPARSER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The seven characters that stand in `text` right behind the last clean line. */
#define TP_END_MARKER "[TPEnd]"

typedef struct TpRawLines {
    int *raw_of_line;  /* [line_count + 1]: raw line index of each clean line; slot line_count is 0 */
    char **raw_lines;  /* [raw_count + 1]: raw line j, NUL-terminated; slot raw_count is NULL */
    int *raw_lengths;  /* [raw_count]: byte length of raw line j (it may hold NUL bytes) */
    int raw_count;     /* number of raw lines: the file's lines */
    int raw_capacity;  /* slots in raw_lines; always above raw_count */
    const char *tail;  /* [tail_length]: the file's bytes from the Ctrl-Z that ended the input on */
    int tail_length;   /* 0 when no Ctrl-Z ended the input */
    const unsigned char *line_ends; /* [raw_count]: line end of raw line j (TP_LINE_END_*) as read;
                                       NULL unless loaded with TP_KEEP_LINE_ENDS */
} TpRawLines;

/* Line ends in TpRawLines.line_ends; each number is the count of its bytes. */
#define TP_LINE_END_NONE 0 /* a last line without a line feed */
#define TP_LINE_END_LF 1   /* a line feed alone */
#define TP_LINE_END_CRLF 2 /* a carriage return right before the line feed */

typedef struct TpStore TpStore; /* private: owns every block the record points into */

typedef struct TpFile {
    char *text;          /* clean lines, each NUL-terminated, then TP_END_MARKER */
    int file_size;       /* bytes of the file as stored */
    int body_start;      /* walk: clean index of the first line after the current header */
    int body_offset;     /* walk: offset in text of clean line body_start (or of the end marker) */
    int cursor;          /* walk: clean index behind the key line last found by tp_find_value */
    int section;         /* walk: ordinal of the current section in section_index */
    int at_section_end;  /* walk: 1 once a lookup found the last line of the section body */
    char **lines;        /* [line_count + 1]: clean line i; slot line_count is NULL */
    int line_count;
    int *section_index;  /* [section_count + 1]: clean index of each header line */
    int section_count;
    TpRawLines *raw;     /* raw view, or NULL when loaded without it */
    TpStore *store;
} TpFile;

/* ---- Loading, saving, release ---------------------------------------- */

/* Loads the file at `path` (UTF-8 on Windows) with its raw view.
 * Returns a new TpFile that the caller releases with tp_free, or NULL when
 * the path cannot be opened, is a directory, is not a regular file (a FIFO,
 * a device; on Windows a handle whose type is not a disk file: opened
 * without waiting for a writer, not read, tp_last_error 0), a read fails,
 * the file is 2 GiB or larger, or memory runs out. No stream stays open. */
TpFile *tp_open_edit(const char *path);

/* Load option: a tab is white space like a space wherever the loading,
 * lookup and rewriting rules speak of spaces (trimmed around a clean line,
 * behind a key, behind the '=' in front of the value). */
#define TP_TAB_IS_SPACE 1

/* Load option: every save and write of the file ends each line as it ended
 * when read: CR LF, LF, or nothing for a last line without a line feed (a
 * carriage return is part of a line end only right before a line feed; one
 * at the very end is the last line's text). A rewritten line keeps its line
 * end. Without it every line is written with CR LF behind it. */
#define TP_KEEP_LINE_ENDS 2

/* tp_open_edit with load options: 0, or TP_TAB_IS_SPACE and
 * TP_KEEP_LINE_ENDS in any combination; other bits are ignored.
 * tp_open_edit(path) is tp_open_edit_options(path, 0). */
TpFile *tp_open_edit_options(const char *path, int options);

/* Loads from `stream`, from its current position to its end. The raw view
 * is built only when `flag` is 1. The stream is left open, at its end.
 * file_size is the length of the file behind the stream, whatever position
 * the load began at; for a stream without a length (a pipe), the number of
 * bytes read.
 * Returns a new TpFile, or NULL on a read error, lack of memory, or when the
 * file is 2 GiB or larger. */
TpFile *tp_read_stream(FILE *stream, int flag);

/* Loads from `size` bytes at `data`, as if they were the file's content.
 * Returns a new TpFile, or NULL when memory runs out or size is too large. */
TpFile *tp_load_bytes(const char *data, size_t size, int flag);

/* tp_load_bytes with load options, as for tp_open_edit_options: with
 * TP_KEEP_LINE_ENDS, writing the file back gives `data` byte for byte. */
TpFile *tp_load_bytes_options(const char *data, size_t size, int flag, int options);

/* Gives a load the bytes of a file that the caller reads itself: puts at
 * most `room` bytes at `at` and returns how many, 0 at the end, or -1 on a
 * failure, with errno (GetLastError() on Windows) telling why. */
typedef long long (*TpReadSome)(void *context, char *at, size_t room);

/* Loads with its raw view and the load options `options`, as
 * tp_open_edit_options loads a file, the bytes that `read_some(context, ...)`
 * gives until it returns 0: those of a regular file of `size` bytes, which
 * the room is taken for at once (more or fewer may come). file_size is the
 * number of bytes read.
 * Returns a new TpFile, or NULL when `size`, or what was read, is 2 GiB or
 * more (a size before anything is read), a read fails, or memory runs out;
 * tp_last_error tells why (EFBIG for the size, as tp_open_edit_options). */
TpFile *tp_read_edit_options(TpReadSome read_some, void *context, unsigned long long size, int options);

/* Writes every raw line followed by its line end (CR LF; its own with
 * TP_KEEP_LINE_ENDS), then the tail, to `path`,
 * replacing the file in one step: the content goes to a new file in the
 * same folder, is flushed to disk and then renamed over the target, which
 * keeps its permission bits.
 * A symbolic link keeps pointing at its file, which is the one replaced.
 * The same as tp_save_begin(file, path, 0) followed by tp_save_finish.
 * Returns 1 when written; 0 when there is no raw view, the target cannot be
 * opened for writing, or any write, flush, close or rename fails: then the
 * target is left as it was and no other file is left behind. */
int tp_save(TpFile *file, const char *path);

/* Writes the `size` bytes at `data` to `path` as they are, replacing the
 * file in one step as tp_save does: a new file in the same folder, flushed
 * to disk and renamed over the target, which keeps its permission bits (a
 * new target gets those of a new file); a symbolic link keeps pointing at
 * its file, which is the one replaced. `data` may be NULL for size 0.
 * Returns 1 when written; 0 when `path` is NULL or as for tp_save: then the
 * target is left as it was, no other file is left behind, and tp_last_error
 * tells why. */
int tp_save_bytes(const char *data, size_t size, const char *path);

/* A save in two steps, so that several files can be written and flushed
 * before the first of them is put in place. */
typedef struct TpSave TpSave; /* a save begun and not yet finished or cancelled */

/* Writes every raw line followed by its line end (CR LF; its own with
 * TP_KEEP_LINE_ENDS), then the tail, to a new file beside the target
 * (the file `path` names; a symbolic link is followed to its file, which is
 * the one to be replaced and keeps its links) and flushes it to disk; it
 * gets the target's permission bits. Temporary files are named
 * .hs-XXXXXXXX.tmp (eight random letters and digits) in the target's folder,
 * so any name within the system's limit (255 bytes; 255 UTF-16 units on
 * Windows) can be saved. On Windows the new file stays open, marked to be
 * deleted when it is closed, until tp_save_finish clears the mark right
 * before it puts the file in place: a process that ends before leaves none.
 * With keep_backup non-zero and a target that exists, the backup is named
 * and made ready as well: its name is TARGET_NAME.bak when no entry of that
 * name exists in the folder (no file, folder or link, not even one that
 * points nowhere), else TARGET_NAME.bakN, N one more than the highest number
 * of 2 or more written without leading zeros among the entries named
 * TARGET_NAME.bak followed by a number, 2 when there is none (on Windows
 * names are compared without regard to letter case). It gets a second name
 * for the target's present content (a hard link, or a flushed copy where the
 * file system has no hard links; on Windows the backup name given to the
 * replacement).
 * `file` is not used once this returns.
 * From the first begun save until the last pending one is finished or
 * cancelled, the signals that end a run politely (SIGINT, SIGTERM, SIGHUP,
 * SIGQUIT; on Windows Ctrl-C, Ctrl-Break and the closing of the console) are
 * held back and a file size limit shows as a failed write.
 * Returns the pending save, which the caller ends with tp_save_finish or
 * tp_save_cancel; NULL when there is no raw view, the target cannot be opened
 * for writing or is no regular file, the folder must be listed to name the
 * backup and cannot be, the backup's name would be longer than the limit
 * above (ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE: found before anything is
 * written), or any write, flush, link or copy fails: then the target is as it
 * was and nothing is left behind. tp_last_error tells why. */
TpSave *tp_save_begin(TpFile *file, const char *path, int keep_backup);

/* Puts the new file of `save` in place of its target by a rename; with a
 * backup, first the old content gets the backup's name, so that at no
 * moment is the old content under neither name. Should an entry have taken
 * that name meanwhile, it stays and the backup is named again as above (on
 * Windows, where ReplaceFileW gives the name, a file that took it meanwhile
 * may be replaced).
 * Returns 1 when in place; 0 when not (NULL included): then the target is as
 * it was and no file of the save is left behind (the backup may already
 * hold the target's present content); tp_last_error tells why. Releases
 * `save` either way. */
int tp_save_finish(TpSave *save);

/* Throws away the new file of `save` and its backup in the making, and
 * releases `save`; the target and older backups stay as they were.
 * NULL is allowed. */
void tp_save_cancel(TpSave *save);

/* Checks, writing nothing, whether a save of `path` could be made: the user
 * may write the file `path` names (behind a symbolic link, the link's
 * target; on Windows it has no read-only attribute and opens for writing)
 * when it exists, it is a regular file, the user may make and rename files
 * in its folder (the folder of the link's target; a read-only file system
 * counts as not), and, with keep_backup non-zero and a file that exists, the
 * backup can be named as tp_save_begin names it (the folder can be listed
 * where needed and the name is within the limit).
 * Returns 1 when so; 0 when not (NULL included), with tp_last_error telling
 * why (EACCES, EROFS, EPERM, ENAMETOOLONG...; on Windows ERROR_ACCESS_DENIED
 * for the read-only attribute). A 1 tells what stood at the time of the call
 * only. */
int tp_check_save(const char *path, int keep_backup);

/* Writes every raw line followed by its line end (CR LF; its own with
 * TP_KEEP_LINE_ENDS), then the tail, to `stream`.
 * Returns 1 when every write succeeded, 0 otherwise (also without raw view). */
int tp_write_stream(TpFile *file, FILE *stream);

/* Receives the bytes tp_write_bytes writes, in order and in pieces of any
 * size; returns 1 when it took them, 0 to stop the writing. */
typedef int (*TpWriteSome)(void *context, const char *data, size_t size);

/* Hands every raw line followed by its line end (CR LF; its own with
 * TP_KEEP_LINE_ENDS), then the tail, to `write_some(context, ...)`: the
 * bytes tp_save would write. Returns 1 when it took them all; 0 without
 * raw view (NULL included), when it returned 0 or memory ran out. */
int tp_write_bytes(TpFile *file, TpWriteSome write_some, void *context);

/* 1 when writing the raw view (tp_save, tp_write_stream) would give bytes
 * other than those loaded: a rewrite changed a line's bytes (and stays
 * counted should a later one put them back), or, loaded without
 * TP_KEEP_LINE_ENDS, a line did not end in CR LF (a last line without a
 * line feed included). 0 when it would give the loaded bytes exactly; a
 * rewrite to the bytes the line holds changes nothing. -1 without raw view
 * (NULL included). Takes the same time for any file. */
int tp_is_modified(const TpFile *file);

/* Releases `file` and everything it owns; NULL is allowed. Every pointer
 * obtained from the file becomes invalid. */
void tp_free(TpFile *file);

/* ---- Why a call failed ------------------------------------------------ */

/* The system error code (errno on POSIX, the GetLastError() value on
 * Windows) of the last call in this thread that failed among tp_open_edit,
 * tp_open_edit_options, tp_read_stream, tp_load_bytes, tp_load_bytes_options,
 * tp_read_edit_options,
 * tp_save, tp_save_bytes, tp_save_begin, tp_save_finish, tp_check_save,
 * tp_write_stream and tp_write_bytes; a call that succeeds leaves it as it was. 0 when that call
 * failed without a system error (no raw view, a NULL argument, a file to load
 * or a target that is no regular file nor folder) or when none has failed.
 * The library's own findings get the system's code for them: out of memory
 * ENOMEM (ERROR_NOT_ENOUGH_MEMORY),
 * 2 GiB or larger EFBIG (ERROR_FILE_TOO_LARGE), a folder given as the file
 * EISDIR (ERROR_ACCESS_DENIED), a name too long ENAMETOOLONG
 * (ERROR_FILENAME_EXCED_RANGE). */
int tp_last_error(void);

/* The system's own message for `code` (strerror's, or FormatMessageW's text
 * as UTF-8 without its trailing line end), "Unknown error N" where the
 * system has none. The text is valid until the next call of tp_error_text in
 * this thread; never NULL. */
const char *tp_error_text(int code);

/* ---- Section walk and lookups ---------------------------------------- */

/* Starts the walk again. Returns the first header line (for example
 * "[State 200, 1]"), pointing into the clean view, or NULL when there is none. */
const char *tp_first_section(TpFile *file);

/* Enters the next section: body_start and cursor go behind its header,
 * at_section_end to 0. Returns its header line, or NULL past the last one
 * (then only `section` moves on). */
const char *tp_next_section(TpFile *file);

/* Returns the clean index of the first line of the current section body that
 * starts with `key` (ASCII letters in any case) followed by a space or '='
 * (or a tab, with TP_TAB_IS_SPACE), or -1. The body ends at the first clean
 * line that begins with '['. Changes nothing. */
int tp_find_key_line(TpFile *file, const char *key);

/* Finds the key line as tp_find_key_line does, sets cursor behind it (and
 * at_section_end when that is the end of the body), and returns the text
 * behind its first '=' and the spaces (and, with TP_TAB_IS_SPACE, tabs)
 * after it; NULL when there is no key line or it has no '='. The text
 * points into the clean view, as loaded. */
const char *tp_find_value(TpFile *file, const char *key);

/* Reads the value of `key` as a decimal integer (leading white space, an
 * optional sign, digits; 0 without digits; clamped to the int range) into
 * *out. Returns 1 when the key has a value text, 0 (and *out untouched)
 * when not. */
int tp_get_int(TpFile *file, const char *key, int *out);

/* Converts the value of `key` with a scanf-style format. Returns 0 when the
 * key has no value text (nothing written), otherwise what tp_vscan_text
 * returns. */
int tp_scan(TpFile *file, const char *key, const char *format, ...);

/* scanf-style conversion of `text`. Returns the number of destinations
 * assigned, or -1 when the text ran out before anything was assigned. */
int tp_vscan_text(const char *text, const char *format, va_list args);

/* 1 when `a` and `b` agree, ASCII letters without regard to case, up to the
 * end of the shorter one (an empty string agrees with any), else 0. */
int str_prefix_match_nocase(const char *a, const char *b);

/* 1 when both strings have at least n characters and their first n agree,
 * ASCII letters without regard to case; 1 for n = 0; else 0. */
int str_nmatch_nocase(const char *a, const char *b, int n);

/* ---- Rewriting -------------------------------------------------------- */

/* Replaces the value of `key` in the current section's raw line with the
 * printf-style formatted text. Everything in front of the value (up to the
 * first '=' and the spaces behind it, tabs too with TP_TAB_IS_SPACE) is
 * kept; a comment behind the value keeps its column where the new value
 * leaves room, else follows it at once.
 * Without a comment, the rest of the line behind the value start is dropped.
 * Bytes from a NUL byte on are kept as they are.
 * Loaded with TP_KEEP_LINE_ENDS, a new text that is the value's text as it
 * stands (white space behind it aside) leaves the whole line as it is.
 * Returns 1 when replaced; 0 when the key is not in the section or memory
 * runs out; -1 when there is no raw view or the raw line has no '=' in front
 * of its comment. Only the one raw line changes, and only on 1. */
int tp_set_value(TpFile *file, const char *key, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif /* TEXTPARSER_H */

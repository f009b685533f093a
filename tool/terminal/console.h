// The console a run talks to: its standard output made ready, and the
// answer at the save prompt.
#ifndef HITSCALE_CONSOLE_H
#define HITSCALE_CONSOLE_H

// A key read at the prompt.
struct AnswerKey {
    int code = -1;     // the key's character code (0 to 255); -1 at the end of the input
    bool echo = true;  // false: the key is not shown, only the line end
};

// Reads one key. On a terminal it is taken without echo and without Enter;
// whatever else waits in the terminal's input is then discarded, and the
// terminal is put back as it was before this returns, and also when a
// signal ends the run meanwhile (after Ctrl-C, a line end is printed
// first). There a key below space or DEL has echo false, Ctrl-D is the end
// of the input, and a key that gives no character yields a code other than
// 'y' and 'Y' with echo false. When standard input is not a terminal, its
// first byte is the answer, with echo true.
AnswerKey read_answer_key();

// Makes standard output ready for a run, before any file is opened (so that
// no file can take its place): a write to a pipe whose reader has gone then
// fails (EPIPE) instead of ending the process. Returns 0, or the system's
// code (EBADF; on Windows ERROR_INVALID_HANDLE) when standard output is not
// open for writing.
int open_standard_output();

#endif

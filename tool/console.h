// The answer at the save prompt.
#ifndef HITSCALE_CONSOLE_H
#define HITSCALE_CONSOLE_H

// Reads one key. On a terminal it is taken without echo and without Enter,
// and the terminal is put back as it was before this returns, and also when
// a signal ends the run meanwhile. When standard input is not a terminal,
// its first byte is the answer.
// Returns the key's character code (0 to 255); -1 at the end of the input.
// A key that gives no character yields a code other than 'y' and 'Y'.
int read_answer_key(void);

#endif

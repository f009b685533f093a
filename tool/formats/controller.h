// One state controller as the rules read it and write it back, whatever the
// format of its file: the scaling rules and the reading of who runs a state
// see a file only through this.
#ifndef HITSCALE_CONTROLLER_H
#define HITSCALE_CONTROLLER_H

#include "textparser.h"

class Controller {
public:
    virtual ~Controller() = default;

    // The value text of `key` (lower-case ASCII; matched in any case) as the
    // run reads it: NUL-terminated, valid until the next call on this
    // controller. nullptr when the controller has no line of `key` or it
    // holds no value. The value found is the one position() and line() tell.
    virtual const char *find(const char *key) = 0;

    // True when a line of `key` stands in the controller, with a value or not.
    virtual bool has_key(const char *key) = 0;

    // The number a report line shows for the value last found.
    virtual int position() const = 0;

    // The line of the key of the value last found, counted from 1.
    virtual int line() const = 0;

    // True when the value last found lies on more than one line of its file
    // (find() then gives each line end in it as one space); it is left as
    // it stands. False in a format whose values end with their line.
    virtual bool spans_lines() const { return false; }

    // Rewrite the value of `key`, which find() found, to `text`, to the
    // number `value`, or to the damage pair "HIT, GUARD". Each returns 1
    // when the value is rewritten (or already held those bytes), anything
    // else when it could not be, and then the file is as it was.
    virtual int rewrite_text(const char *key, const char *text) = 0;
    virtual int rewrite_number(const char *key, int value) = 0;
    virtual int rewrite_pair(const char *key, int hit, int guard) = 0;
};

// The controller of the [State] section the walk of a loaded state file
// stands on (tp_first_section, tp_next_section). `file` must outlive it;
// the walk must not move while it is used.
class CnsController final : public Controller {
public:
    explicit CnsController(TpFile *file) : file_(file) {}

    const char *find(const char *key) override { return tp_find_value(file_, key); }
    bool has_key(const char *key) override { return tp_find_key_line(file_, key) >= 0; }
    int position() const override;
    int line() const override;
    int rewrite_text(const char *key, const char *text) override { return tp_set_value(file_, key, "%s", text); }
    int rewrite_number(const char *key, int value) override { return tp_set_value(file_, key, "%i", value); }
    int rewrite_pair(const char *key, int hit, int guard) override {
        return tp_set_value(file_, key, "%i, %i", hit, guard);
    }

private:
    TpFile *file_;
};

#endif

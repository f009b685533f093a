// Where the report's records go: the text report on standard output, the
// CSV table of -t, and any other format, each a Sink.
#ifndef HITSCALE_SINK_H
#define HITSCALE_SINK_H

#include "record.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Sink {
public:
    virtual ~Sink() = default;

    // The values from now on stand in the state file `file` (as its heading
    // shows it) of the character `character` (its .def as the run shows it,
    // empty for none), whose [Data] attack is `attack` (empty: not known).
    virtual void from(std::string_view character, std::string_view file, std::optional<int> attack) {
        (void)character;
        (void)file;
        (void)attack;
    }

    // One value counted. May throw std::bad_alloc.
    virtual void value(const ValueRecord &record) = 0;
};

// A sink whose records become a file the run writes whole before the
// prompt (the table of -t). A run gives each state file a part of its own,
// scaled on any thread, and joins the parts in run order.
class FileSink : public Sink {
public:
    // An empty sink of the same kind, for one state file's records.
    virtual std::unique_ptr<FileSink> part() const = 0;

    // Adds the records of `part` (made by part()) behind these. May throw
    // std::bad_alloc.
    virtual void append(const FileSink &part) = 0;

    // The file's bytes as they are written.
    virtual std::string bytes() const = 0;

    // What the file is, in "Error: the NOUN can't be written over NAME".
    virtual const char *noun() const = 0;
};

#endif

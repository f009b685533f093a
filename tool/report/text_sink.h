// The text report: a line on standard output (or in a buffer) for each value
// scaled or left unchanged; values passed over show no line.
#ifndef HITSCALE_TEXT_SINK_H
#define HITSCALE_TEXT_SINK_H

#include "sink.h"

#include <string>
#include <string_view>

class TextSink final : public Sink {
public:
    // Lines go to standard output (output.h), or are appended to `buffer`
    // when it is given, which must outlive the sink.
    explicit TextSink(std::string *buffer = nullptr) : buffer_(buffer) {}

    // "%4d: HEADER TYPE: KEY (OLD) -> (NEW)", OLD and NEW as the record's
    // form tells: the texts, the numbers, or "HIT,GUARD" each;
    // "%4d: HEADER TYPE: KEY (TEXT) left unchanged: WHY".
    void value(const ValueRecord &record) override;

    // `text` where the lines go.
    void put(std::string_view text) const;

private:
    // "%4d: HEADER TYPE: KEY (", the part every value line begins with.
    void head(const ValueAt &value) const;

    std::string *buffer_;
};

#endif

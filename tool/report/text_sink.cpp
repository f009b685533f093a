/*
 * Writes one line for each record scaled or left unchanged, piece by piece through put(), to the
 * buffer or to standard output. head() opens the bracket that each ending in value() closes.
 */
#include "text_sink.h"

#include "output.h"

#include <cstdio>

void TextSink::put(std::string_view text) const {
    if (buffer_)
        buffer_->append(text.data(), text.size());
    else
        output::put(text);
}

void TextSink::head(const ValueAt &value) const {
    // The longest int takes 11 characters, so with the colon, the space and the null 14 are used
    // at most.
    char number[16];
    std::snprintf(number, sizeof number, "%4d: ", value.position);
    put(number);
    put(value.header);
    put(" ");
    put(value.type);
    put(": ");
    put(value.key);
    put(" (");
}

void TextSink::value(const ValueRecord &record) {
    using Result = ValueRecord::Result;
    using Form = ValueRecord::Form;
    if (record.result == Result::passed_over) return;
    head(record.value);
    if (record.result == Result::left_unchanged) {
        put(record.value.text);
        put(") left unchanged: ");
        put(record.reason);
        put("\n");
        return;
    }
    char numbers[96];
    switch (record.form) {
    case Form::text:
        put(record.value.text);
        put(") -> (");
        put(record.text_after);
        put(")\n");
        return;
    case Form::number:
        std::snprintf(numbers, sizeof numbers, "%d) -> (%d)\n", record.before.hit, record.after.hit);
        break;
    case Form::pair:
        // The guard shows even without a guard part, then as the 0 that DamageNumbers holds: 70,0.
        std::snprintf(numbers, sizeof numbers, "%d,%d) -> (%d,%d)\n", record.before.hit, record.before.guard,
                      record.after.hit, record.after.guard);
        break;
    }
    put(numbers);
}

// The table of -t: one row for every value a run counts, as CSV (RFC 4180)
// that a spreadsheet opens: a header row, each row ending in CR LF, a field
// quoted when it holds ',', '"', CR or LF, its quotes doubled. Names and
// values go in with their bytes as they stand.
#ifndef HITSCALE_TABLE_H
#define HITSCALE_TABLE_H

#include "sink.h"
#include "states.h"

#include <optional>
#include <string>
#include <string_view>

// One value, as its row tells it. An empty optional is an empty field.
struct TableRow {
    int line;                     // the key's line, counted from 1
    StateOf state;                // its number; "+1" for the extra state; empty when none is known
    Runner runner;
    std::string_view controller;  // the type as written
    std::string_view attr;        // as written; empty for none
    std::string_view key;
    std::optional<int> hit_before, guard_before, hit_after, guard_after;
    std::string_view text_before, text_after;
    std::string_view result;  // "scaled", "left unchanged" or "passed over"
    std::string_view reason;  // empty when scaled
    MoveClass move_class = MoveClass::other;  // the class of its controller (move_class.h)
    std::string_view animtype;                // the controller's animtype as written; empty for none
};

// The row of `record`: its views are those of the record.
TableRow row_of(const ValueRecord &record);

// The CSV sink: a row per record.
class Table final : public FileSink {
public:
    // A table of the header row alone.
    Table();

    // The rows added from now on belong to the state file `file` of the
    // character `character` (empty for none), whose attack is `attack`
    // (empty when not known). All are copied.
    void rows_from(std::string_view character, std::string_view file, std::optional<int> attack = std::nullopt);
    void from(std::string_view character, std::string_view file, std::optional<int> attack) override {
        rows_from(character, file, attack);
    }

    // The row of `record`. Throws std::bad_alloc when memory runs out.
    void value(const ValueRecord &record) override;

    std::unique_ptr<FileSink> part() const override { return std::make_unique<Table>(); }
    // Adds the rows of `part`, a Table, behind these.
    void append(const FileSink &part) override { append(static_cast<const Table &>(part)); }
    std::string bytes() const override { return text_; }
    const char *noun() const override { return "table"; }

    // Adds `row` behind the others. Throws std::bad_alloc when memory runs out.
    void add(const TableRow &row);

    // Adds the rows of `other` behind these, in their order. Throws
    // std::bad_alloc when memory runs out.
    void append(const Table &other);

    // The rows added.
    int rows() const { return rows_; }

    // The whole table as it is written, header row first.
    const std::string &text() const { return text_; }

private:
    std::string file_fields_;   // the character and file fields with their commas
    std::string attack_field_;  // the attack field
    std::string text_;
    int rows_ = 0;
};

#endif

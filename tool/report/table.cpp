/*
 * Builds the CSV text as records come in. row_of flattens a record into views, and Table::add
 * appends them at once as one line, so nothing of the record is kept. rows_from prepares the
 * fields that are the same for a whole state file and must run before the rows it applies to.
 * Parts filled separately are joined by append, which keeps a single header row.
 */
#include "table.h"


namespace {

// The order of the names must match the order in which add() writes the fields.
constexpr char kHeader[] =
    "character,file,line,state,runner,controller,attr,key,hit_before,guard_before,hit_after,guard_after,"
    "text_before,text_after,result,reason,class,animtype,attack\r\n";

void put_field(std::string &out, std::string_view field) {
    // A field free of these four characters goes in bare; otherwise a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void put_number(std::string &out, std::optional<int> number) {
    if (number) out += std::to_string(*number);
}

}  // namespace

// The lone comma stands for an empty character and an empty file, so rows added before any
// rows_from still have every column.
Table::Table() : file_fields_(","), text_(kHeader) {}

void Table::append(const Table &other) {
    // Every table's text begins with the header; sizeof counts its terminating null, so one less
    // is the place of the first row.
    text_.append(other.text_, sizeof kHeader - 1, std::string::npos);
    rows_ += other.rows_;
}

void Table::rows_from(std::string_view character, std::string_view file, std::optional<int> attack) {
    attack_field_.clear();
    put_number(attack_field_, attack);
    file_fields_.clear();
    put_field(file_fields_, character);
    file_fields_ += ',';
    put_field(file_fields_, file);
}

void Table::add(const TableRow &row) {
    std::string &out = text_;
    out += file_fields_;
    out += ',';
    out += std::to_string(row.line);
    out += ',';
    if (row.state.extra)
        out += "+1";
    else if (row.state.known)
        out += std::to_string(row.state.number);
    out += ',';
    out += runner_name(row.runner);
    for (const std::string_view text : {row.controller, row.attr, row.key}) {
        out += ',';
        put_field(out, text);
    }
    // An empty optional still gets its comma, which keeps the later columns in place.
    for (const std::optional<int> number : {row.hit_before, row.guard_before, row.hit_after, row.guard_after}) {
        out += ',';
        put_number(out, number);
    }
    for (const std::string_view text : {row.text_before, row.text_after, row.result, row.reason,
                                        std::string_view(move_class_name(row.move_class)), row.animtype}) {
        out += ',';
        put_field(out, text);
    }
    out += ',';
    out += attack_field_;
    out += "\r\n";
    ++rows_;
}

TableRow row_of(const ValueRecord &record) {
    using Result = ValueRecord::Result;
    using Form = ValueRecord::Form;
    const ValueAt &value = record.value;
    TableRow row{};
    row.line = value.line;
    row.state = value.controller.state;
    row.runner = value.controller.runner;
    row.controller = value.type;
    row.attr = value.controller.attr;
    row.key = value.key;
    row.text_before = value.text;
    row.text_after = record.text_after;
    row.result = record.result == Result::scaled           ? "scaled"
                 : record.result == Result::left_unchanged ? "left unchanged"
                                                           : "passed over";
    row.reason = record.reason;
    row.move_class = value.controller.move_class;
    row.animtype = value.controller.animtype;
    // Without numbers the four fields stay empty, which tells an expression apart from a damage of
    // 0.
    if (record.numbered) {
        row.hit_before = record.before.hit;
        row.hit_after = record.after.hit;
        if (record.form == Form::pair) {
            if (record.before.guard_part) row.guard_before = record.before.guard;
            if (record.after.guard_part) row.guard_after = record.after.guard;
        }
    }
    return row;
}

void Table::value(const ValueRecord &record) { add(row_of(record)); }

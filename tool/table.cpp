/*
 * Builds the run's table as CSV text in memory, which write_table then saves whole. rows_from
 * prepares the two leading fields that add repeats on each row until the next rows_from. Tables
 * filled apart are joined by append under a single header.
 */
#include "table.h"

#include "atomic_save.h"
#include "character_fs.h"


namespace {

// add writes its fields in this order, so a column moved here must move there too.
constexpr char kHeader[] =
    "character,file,line,state,runner,controller,attr,key,hit_before,guard_before,hit_after,guard_after,"
    "text_before,text_after,result,reason\r\n";

// A field such as 5, 10 is wrapped in quotes so its comma does not split it; a quote inside is
// doubled.
void put_field(std::string &out, std::string_view field) {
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

// The lone comma gives two empty fields to rows added before rows_from.
Table::Table() : file_fields_(","), text_(kHeader) {}

void Table::append(const Table &other) {
    // sizeof counts the closing null, hence the minus 1 to skip exactly the header.
    text_.append(other.text_, sizeof kHeader - 1, std::string::npos);
    rows_ += other.rows_;
}

void Table::rows_from(std::string_view character, std::string_view file) {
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
    for (const std::optional<int> number : {row.hit_before, row.guard_before, row.hit_after, row.guard_after}) {
        out += ',';
        put_number(out, number);
    }
    for (const std::string_view text : {row.text_before, row.text_after, row.result, row.reason}) {
        out += ',';
        put_field(out, text);
    }
    out += "\r\n";
    ++rows_;
}

int write_table(const Table &table, const std::string &path) {
    return files::save_bytes(table.text().data(), table.text().size(), path.c_str()) ? 1 : 0;
}

// When either file cannot be identified, only equal path text counts as the same.
bool same_file(const std::string &a, const std::string &b) {
    std::string identity_a, identity_b;
    if (character_fs::identify(a, identity_a) && character_fs::identify(b, identity_b))
        return identity_a == identity_b;
    return a == b;
}

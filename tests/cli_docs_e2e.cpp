// The README and the manual page against the program and each other: the
// usage text, the options, the table of what is scaled, the exit statuses
// (one run per row), the version, the quick start, the example session,
// every relative link of the Markdown files and the source paths they name.
#include "cli_harness.h"
#include "controllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// The folder comes from the build as a macro. Paths are made by adding "/" and a name, and
// source_file() does so for callers that have just the name.
const std::string kSource = HITSCALE_SOURCE_DIR;

std::string source_file(const std::string &name) { return cli::read_bytes(kSource + "/" + name); }

// The line ends are dropped, so a last line reads the same with or without its "\n", and an empty
// text gives no lines. Callers that rebuild a text add one "\n" per line.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trim(const std::string &s) {
    // Only spaces and tabs count as blank. The early return matters: on a blank string b is npos,
    // and substr() would throw.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string without(std::string s, char c) {
    // std::remove moves the kept characters forward and erase cuts off the leftover tail. s is a
    // copy, so the caller's string stays as it was.
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// compare() stops at the end of s, so a prefix longer than s gives false instead of reading past
// it.
bool starts_with(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// --- Markdown -------------------------------------------------------------

// The lines of `markdown` that stand outside ``` fences.
std::vector<std::string> prose_lines(const std::string &markdown) {
    std::vector<std::string> out;
    bool fenced = false;
    for (const std::string &line : lines_of(markdown)) {
        // A fence is seen only at the start of a line, and whatever follows the marks, such as a
        // language name, is ignored. The fence lines themselves are not prose either, hence the
        // continue.
        if (starts_with(line, "```")) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) out.push_back(line);
    }
    return out;
}

// The table whose header row's first cell is `first` (code marks taken
// out of every cell), header row first, the separator row left out; empty
// when there is none.
Rows markdown_table(const std::string &markdown, const std::string &first) {
    Rows rows;
    for (const std::string &line : prose_lines(markdown)) {
        // Before the wanted header is found, lines that are not table rows are skipped; once it is
        // found, the first such line ends the table.
        if (!starts_with(line, "|")) {
            if (!rows.empty()) break;
            continue;
        }
        std::vector<std::string> cells;
        // Takes off the outer bars: in "| a | b |" the last bar is at 8, so 7 characters from 1 on
        // give " a | b ". A row has to end in a bar, or its last cell is lost.
        std::string body = line.substr(1, line.rfind('|') - 1);
        size_t start = 0;
        // Cuts at the bars between cells; the piece after the last one is added below the loop.
        // Empty cells are kept, so a cell's index stays its column number.
        for (size_t bar; (bar = body.find('|', start)) != std::string::npos; start = bar + 1)
            cells.push_back(without(trim(body.substr(start, bar - start)), '`'));
        cells.push_back(without(trim(body.substr(start)), '`'));
        // Rows of earlier tables fall out here, as nothing is collected until a row begins with
        // the wanted cell. cells[0] exists because the push above runs for any row.
        if (rows.empty() && cells[0] != first) continue;
        // The separator can only stand right after the header, so the test is made while the
        // header is the one row held. A later row whose first cell is "-" is therefore kept.
        if (rows.size() == 1 && cells[0].find_first_not_of("-:") == std::string::npos) continue;
        rows.push_back(cells);
    }
    return rows;
}

// The body of the first ``` fence whose first line begins with `prefix`,
// each line ended by "\n"; empty when there is none.
std::string markdown_fence(const std::string &markdown, const std::string &prefix) {
    std::string body;
    // first is true between an opening fence and its first line; match holds the verdict on that
    // line for the rest of the block.
    bool fenced = false, first = false, match = false;
    for (const std::string &line : lines_of(markdown)) {
        if (starts_with(line, "```")) {
            // The block is returned at its closing fence, so one left open gives the empty string.
            // Otherwise the state is reset, as this line may open the next block.
            if (fenced && match) return body;
            fenced = !fenced;
            first = true;
            match = false;
            body.clear();
            continue;
        }
        if (!fenced) continue;
        // Only the first line decides. Later lines that happen to begin with the prefix can't turn
        // an unwanted block into a match.
        if (first) match = starts_with(line, prefix);
        first = false;
        if (match) body += line + "\n";
    }
    return "";
}

// GitHub's anchor of a heading: lower case, code marks and punctuation
// dropped, spaces made hyphens.
std::string anchor_of(const std::string &heading) {
    std::string out;
    // unsigned char is needed: isalnum() and tolower() are undefined for negative values, which
    // the bytes of UTF-8 letters would be where char is signed. Those bytes, 0x80 and up, are
    // kept. "The `-a` option!" becomes "the--a-option": the space and the option's own hyphen both
    // stay.
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            out += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

std::set<std::string> anchors_of(const std::string &markdown) {
    // Built from prose_lines(), so a shell comment such as "# build" inside a fence is not taken
    // for a heading. Equal headings fall together into one anchor.
    std::set<std::string> anchors;
    static const std::regex heading("^#+ (.*)$");
    std::smatch m;
    for (const std::string &line : prose_lines(markdown))
        if (std::regex_match(line, m, heading)) anchors.insert(anchor_of(m[1]));
    return anchors;
}

// --- the manual page --------------------------------------------------------

// `line` with the roff escapes the manual page uses undone.
std::string roff_text(const std::string &line) {
    // The two-letter names that are written \(xx. The last value is the UTF-8 form of the
    // less-or-equal sign, so a manual cell can equal the README's. A new escape in the page needs
    // an entry here, or the test that reads it fails.
    static const std::map<std::string, std::string> named = {{"aq", "'"}, {"dq", "\""}, {"<=", "\xE2\x89\xA4"}};
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // Ordinary characters pass through, and so does a backslash that ends the line, since no
        // character follows to tell what it means.
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        // i now stands on the character after the backslash. \- becomes a plain hyphen, so that
        // options compare equal to the usage text's, and \& gives nothing, as it prints nothing in
        // roff.
        const char c = line[++i];
        if (c == '-' || c == '\\') {
            out += c == '-' ? '-' : '\\';
        } else if (c == 'e') {
            out += '\\';
        } else if (c == '&') {
        } else if (c == 'f' && i + 1 < line.size()) {
            ++i;  // a font change: \fB, \fI, \fR, \fP
        } else if (c == '(' && i + 2 < line.size()) {
            const auto it = named.find(line.substr(i + 1, 2));
            if (it == named.end())
                ADD_FAILURE() << "an escape the reader does not know: \\(" << line.substr(i + 1, 2);
            else
                out += it->second;
            // Passes over the two letters of the name; the loop's own step then leaves the "("
            // group. An unknown name is passed over too, so the rest of the line is still read
            // after the failure is noted.
            i += 2;
        } else {
            ADD_FAILURE() << "an escape the reader does not know: \\" << c << " in " << line;
        }
    }
    return out;
}

// The lines between the .SH line named `name` and the next .SH.
std::vector<std::string> roff_section(const std::string &page, const std::string &name) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &line : lines_of(page)) {
        // Quotes are taken out of the heading before it is compared, so .SH "NAME" and .SH NAME
        // are the same section. The break at the next heading means a second section of that name
        // is not read.
        if (starts_with(line, ".SH ")) {
            if (in) break;
            in = without(line.substr(4), '"') == name;
            continue;
        }
        if (in) out.push_back(line);
    }
    return out;
}

// The rows of the tbl table (between .TS and .TE) whose first row's first
// cell is `first`, a T{ ... T} cell joined into one line; empty when none.
Rows roff_table(const std::string &page, const std::string &first) {
    const std::vector<std::string> lines = lines_of(page);
    const size_t n = lines.size();
    const auto ends_with = [](const std::string &s, char c) { return !s.empty() && s.back() == c; };
    for (size_t i = 0; i < n; ++i) {
        if (lines[i] != ".TS") continue;
        // A tab separates the cells unless the options line names another character: in "tab(|);"
        // the text "tab(" is at 0, so the separator is the character at 4, "|".
        char tab = '\t';
        size_t j = i + 1;
        if (j < n && ends_with(lines[j], ';')) {  // the options line
            const size_t at = lines[j].find("tab(");
            if (at != std::string::npos && at + 4 < lines[j].size()) tab = lines[j][at + 4];
            ++j;
        }
        while (j < n && !ends_with(lines[j], '.')) ++j;  // the format lines
        Rows rows;
        // The first ++j steps from the last format line, the one ending in ".", to the first row
        // of data. The loop is bounded by n as well, so a table without .TE ends with the page.
        for (++j; j < n && lines[j] != ".TE"; ++j) {
            std::string row = lines[j];
            // A row ending in T{ goes on in the lines below. "0|T{", "the usage", "text", "T}"
            // become "0|the usage text". What follows T} is joined on, and if that ends in T{
            // again, as in "T}|T{", the loop reads the next block.
            while (row.size() >= 2 && row.compare(row.size() - 2, 2, "T{") == 0) {
                row.erase(row.size() - 2);
                std::string block;
                for (++j; j < n && !starts_with(lines[j], "T}"); ++j) block += (block.empty() ? "" : " ") + lines[j];
                // substr(2) drops the "T}" and keeps the rest of its line. The check on j covers a
                // block that runs to the end of the page.
                row += block + (j < n ? lines[j].substr(2) : "");
            }
            std::vector<std::string> cells;
            size_t start = 0;
            // Split first, then undo the escapes, so that a character an escape yields is not
            // taken for a separator. Empty cells are kept, as in markdown_table(), because the
            // tests compare the two results cell by cell.
            for (size_t at; (at = row.find(tab, start)) != std::string::npos; start = at + 1)
                cells.push_back(trim(roff_text(row.substr(start, at - start))));
            cells.push_back(trim(roff_text(row.substr(start))));
            rows.push_back(cells);
        }
        // A table with another first cell is passed over and the search goes on from the line
        // after its .TS.
        if (!rows.empty() && rows[0][0] == first) return rows;
    }
    return {};
}

// The text of the first .nf block whose first line begins with `prefix`,
// each line ended by "\n".
std::string roff_nofill(const std::string &page, const std::string &prefix) {
    std::string body;
    bool in = false;
    for (const std::string &line : lines_of(page)) {
        if (line == ".nf") {
            in = true;
            body.clear();
        } else if (line == ".fi") {
            // The prefix is tested against the collected body, whose escapes are already undone,
            // so it is given as plain text. A block that doesn't match is cleared at the next .nf.
            if (in && starts_with(body, prefix)) return body;
            in = false;
        } else if (in) {
            body += roff_text(line) + "\n";
        }
    }
    return "";
}

// --- the program's own texts ------------------------------------------------

std::string usage_text() {
    // Asking for help with -h ends with status 1, unlike --help, whose row in the status table has
    // 0. The check is an EXPECT because a fatal ASSERT can't be used in a function that returns a
    // value.
    const cli::Result r = cli::run({"-h"});
    EXPECT_EQ(r.status, 1);
    return r.out;
}

// The option letters the usage text lists, as "-q", in its order.
std::vector<std::string> usage_options(const std::string &usage) {
    std::vector<std::string> out;
    // An option line has two spaces, the option and a space after it. Lines indented otherwise, or
    // beginning with another word, are not options.
    static const std::regex option("^  (-.|--[a-z]+) .*$");
    std::smatch m;
    for (const std::string &line : lines_of(usage))
        if (std::regex_match(line, m, option)) out.push_back(m[1]);
    return out;
}

const std::string &readme() {
    // Read at the first call and kept, so the tests share one copy and the reference stays valid
    // between them.
    static const std::string text = source_file("README.md");
    return text;
}

const std::string &manual() {
    static const std::string text = source_file("doc/hitscale.1");
    return text;
}

TEST(Docs, UsageTextIsWhatTheProgramPrints) {
    const std::string usage = usage_text();
    // Both readers return an empty string when they find no block, so an empty usage text would
    // pass as equal to a block that isn't there.
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(markdown_fence(readme(), "HITSCALE "), usage) << "README.md";
    EXPECT_EQ(roff_nofill(manual(), "HITSCALE "), usage) << "doc/hitscale.1";
}

// The options tables name what the usage lists, then the help and version
// options it does not list, being their output.
TEST(Docs, OptionTablesNameTheUsageTextsOptions) {
    std::vector<std::string> expected = usage_options(usage_text());
    // The count guards the regex in usage_options(): if the layout of the usage text changed and
    // lines stopped matching, the lists below would be compared with too little. Adding an option
    // means raising it.
    ASSERT_EQ(expected.size(), 15u);
    expected.insert(expected.end(), {"-h", "-?", "--help", "--version"});

    std::vector<std::string> from_readme;
    const Rows table = markdown_table(readme(), "option");
    ASSERT_GT(table.size(), 1u);
    // Row 0 is the header. A first cell may hold several spellings and an argument: "-h, -?,
    // --help" gives three entries, while a word without a leading "-" is skipped. The vectors are
    // compared, so the order has to agree too.
    for (size_t i = 1; i < table.size(); ++i) {
        std::istringstream cell(table[i][0]);
        for (std::string word; cell >> word;) {
            // back() is safe to call because >> never yields an empty word.
            if (word.back() == ',') word.pop_back();
            if (starts_with(word, "-")) from_readme.push_back(word);
        }
    }
    EXPECT_EQ(from_readme, expected) << "README.md's options table";

    std::vector<std::string> from_manual;
    const std::vector<std::string> options = roff_section(manual(), "OPTIONS");
    // The tag of an entry is the line after its .TP, so the loop stops one line early to keep
    // options[i + 1] in range. Macro names such as .B fall out, as they don't begin with "-".
    // Commas are not stripped here.
    for (size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] != ".TP") continue;
        std::istringstream line(roff_text(options[i + 1]));
        for (std::string word; line >> word;)
            if (starts_with(word, "-")) from_manual.push_back(word);
    }
    EXPECT_EQ(from_manual, expected) << "the manual page's OPTIONS";
}

// The table of what is scaled as (controller, key, needs -a) rows, from its
// columns: the keys scaled always and those scaled with -a only.
std::set<std::vector<std::string>> controller_keys(const Rows &table) {
    std::set<std::vector<std::string>> out;
    // A row "c | k1, k2 | k3" gives (c, k1, ""), (c, k2, "") and (c, k3, "-a"). The result is a
    // set, so the order of the rows and keys doesn't matter to the comparison with the rules.
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i].size(), 3u) << table[i][0];
        // The second bound keeps a row with too few cells from being read past its end, since the
        // EXPECT above reports it but doesn't stop the loop.
        for (size_t column = 1; column < 3 && column < table[i].size(); ++column) {
            std::istringstream keys(table[i][column]);
            for (std::string key; std::getline(keys, key, ',');)
                if (!trim(key).empty()) out.insert({table[i][0], trim(key), column == 2 ? "-a" : ""});
        }
    }
    return out;
}

TEST(Docs, ControllerTablesAgree) {
    const Rows in_readme = markdown_table(readme(), "controller");
    // markdown_table() and roff_table() both return no rows when they find nothing, and two empty
    // tables would be equal. The size is checked first for that reason.
    ASSERT_GT(in_readme.size(), 1u) << "README.md has no table of what is scaled";
    EXPECT_EQ(in_readme, roff_table(manual(), "controller"));
    // The rules' own table decides: the README says what the tool does.
    std::set<std::vector<std::string>> rules;
    // Turned into the same triples as controller_keys() makes, so a key found on one side only
    // fails the test, whether the README or the rules lack it.
    for (const ScaledKey &row : scaled_keys())
        rules.insert({std::string(row.type), row.key, row.needs_all ? "-a" : ""});
    EXPECT_EQ(controller_keys(in_readme), rules);
}

TEST(Docs, ExitStatusTablesAgree) {
    const Rows in_readme = markdown_table(readme(), "status");
    // More than 10 means the header and at least ten statuses.
    ASSERT_GT(in_readme.size(), 10u) << "README.md has no exit-status table";
    EXPECT_EQ(in_readme, roff_table(manual(), "status"));
}

// One run that gives a row's status and message.
struct StatusRun {
    // The rows of the test fill these fields by position, so a new field belongs at the end, with
    // a default that leaves the existing rows unchanged.
    std::vector<std::string> args;
    std::string shows;              // the message as printed; empty: the usage text, whole
    // What the run is given on standard input. The default agrees to saving; the "Aborted." row
    // gives "n", and the rows with -y give nothing.
    std::string input = "y";
    // Chooses the stream that is searched for the message; standard error is needed where standard
    // output can't be written.
    bool on_stderr = false;
    bool faulty = false;            // run hitscale_faulty, its first rewrite failing
    // Handed to the harness as it stands. One row sets it, to 16, where a.cns holds 38 bytes, so
    // that writing the result fails.
    long file_size_limit = -1;
    bool full_output = false;       // standard output is /dev/full
};

// HITSCALE_EXE naming another program while it lives.
class ProgramSwap {
public:
    explicit ProgramSwap(const char *exe) {
        // The old value is copied before setenv() runs, because the pointer from getenv() may not
        // outlive a change of the variable.
        if (const char *old = std::getenv("HITSCALE_EXE")) old_ = old;
        setenv("HITSCALE_EXE", exe, 1);
    }
    // Putting the name back in the destructor means the swap ends with its scope, however that
    // scope is left.
    ~ProgramSwap() { setenv("HITSCALE_EXE", old_.c_str(), 1); }

private:
    std::string old_;
};

bool has_line(const std::string &text, const std::string &line) {
    // The line breaks on both sides make it a whole-line match: "Saved." is not found in "Not
    // Saved.", and the one put before the text lets its first line match. A last line without "\n"
    // is not found.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(Docs, EachExitStatusRowIsWhatItsRunGives) {
    const std::string version = std::string("hitscale ") + HITSCALE_VERSION;
    // The key is the README row's first two cells, without code marks, and so holds placeholders
    // such as NAME. The run's message has the real name instead: "Can't write NAME" is looked for
    // as "Can't write none/t.csv". Some runs pass the placeholder itself as the argument, which
    // then appears in the message unchanged.
    const std::map<std::pair<std::string, std::string>, StatusRun> runs = {
        {{"0", "Saved."}, {{"a.cns", "2"}, "Saved."}},
        {{"0", "Aborted."}, {{"a.cns", "2"}, "Aborted.", "n"}},
        {{"0", "Dry run: nothing saved."}, {{"-n", "a.cns", "2"}, "Dry run: nothing saved."}},
        {{"0", "Nothing to save."}, {{"-l", "a.cns", "1"}, "Nothing to save."}},
        {{"0", "the usage text"}, {{"--help"}, ""}},
        {{"0", version}, {{"--version"}, version}},
        {{"1", "the usage text"}, {{"-h"}, ""}},
        {{"1", "Error: Invalid option -X"}, {{"-X", "a.cns", "2"}, "Error: Invalid option -X"}},
        {{"1", "Error: Invalid state list LIST"}, {{"-r", "LIST", "a.cns", "2"}, "Error: Invalid state list LIST"}},
        {{"1", "Error: no file for -t"}, {{"a.cns", "2", "-t"}, "Error: no file for -t"}},
        {{"1", "Error: the table must end in .csv: NAME"},
         {{"-t", "NAME", "a.cns", "2"}, "Error: the table must end in .csv: NAME"}},
        {{"1", "Error: no file for -p"}, {{"a.cns", "2", "-p"}, "Error: no file for -p"}},
        {{"1", "Error: the page must end in .html: NAME"},
         {{"-p", "NAME", "a.cns", "2"}, "Error: the page must end in .html: NAME"}},
        {{"1", "Error: the page can't be written over NAME"},
         {{"-p", "b.html", "b.html", "2"}, "Error: the page can't be written over b.html"}},
        {{"1", "Error: Invalid scale factor X"}, {{"a.cns", "X"}, "Error: Invalid scale factor X"}},
        {{"1", "Error: no file for scale factor X"},
         {{"a.cns", "0.8", "1.2"}, "Error: no file for scale factor 1.2"}},
        {{"1", "Can't read NAME"}, {{"NAME", "2"}, "Can't read NAME"}},
        {{"1", "Can't write NAME"}, {{"-t", "none/t.csv", "a.cns", "2"}, "Can't write none/t.csv"}},
        {{"1", "Error: the table can't be written over NAME"},
         {{"-t", "b.csv", "b.csv", "2"}, "Error: the table can't be written over b.csv"}},
        {{"1", "Error: no state file to scale in NAME"}, {{"c.def", "2"}, "Error: no state file to scale in c.def"}},
        {{"1", "Error: no chars folder beside NAME"},
         {{"game/data/select.def", "2"}, "Error: no chars folder beside game/data/select.def"}},
        {{"1", "Error: nothing to scale"}, {{"c.def", "d.def", "2"}, "Error: nothing to scale"}},
        {{"1", "Error: out of memory while scaling NAME"},
         {{"-y", "a.cns", "2"}, "Error: out of memory while scaling a.cns", "", false, true}},
        {{"1", "Error writing file"}, {{"-y", "a.cns", "2"}, "Error writing file", "", false, false, 16}},
        {{"1", "hitscale: standard output: REASON"},
         {{"-y", "a.cns", "2"}, "hitscale: standard output: No space left on device", "", true, false, -1, true}},
    };
    const std::string usage = usage_text();
    const Rows table = markdown_table(readme(), "status");
    ASSERT_GT(table.size(), 1u);
    // Collects the rows seen, for the check after the loop that goes the other way.
    std::set<std::pair<std::string, std::string>> rows;
    for (size_t i = 1; i < table.size(); ++i) {
        const std::pair<std::string, std::string> row{table[i][0], table[i][1]};
        rows.insert(row);
        const auto it = runs.find(row);
        // A row without a run is noted and skipped, so the remaining rows are still tried.
        if (it == runs.end()) {
            ADD_FAILURE() << "no run for the row " << row.first << " | " << row.second;
            continue;
        }
        const StatusRun &run = it->second;
        SCOPED_TRACE(row.first + " | " + row.second);
        // A fresh folder per row, so a run that saves a.cns can't change what the next row starts
        // from.
        cli::TempDir dir;
        cli::write_bytes(dir.file("a.cns"), "[State 1]\ntype = LifeAdd\nvalue = 7000\n");
        // These two hold state text under the names of a table and a page, so that the same file
        // can be given as input and as the output that must not replace it.
        cli::write_bytes(dir.file("b.csv"), "[State 1]\ntype = LifeAdd\nvalue = 7\n");
        cli::write_bytes(dir.file("b.html"), "[State 1]\ntype = LifeAdd\nvalue = 7\n");
        // Two lists that name no state files: one alone gives the message about that file, both
        // together the one about nothing to scale.
        cli::write_bytes(dir.file("c.def"), "[Files]\n");
        cli::write_bytes(dir.file("d.def"), "[Files]\n");
        // Makes game/data without a chars folder beside it, which is the case the select.def row
        // needs.
        ASSERT_TRUE(fs::create_directories(dir.file("game/data")));
        cli::write_bytes(dir.file("game/data/select.def"), "[Characters]\nhero\n");
        cli::Options options;
        options.cwd = dir.path();
        options.input = run.input;
        options.file_size_limit = run.file_size_limit;
        if (run.faulty) options.environment = {{"HITSCALE_FAIL_REWRITE", "1"}};
        if (run.full_output) {
            options.out = cli::Options::Out::file;
            options.out_path = "/dev/full";
        }
        // The lambda bounds the life of the ProgramSwap: HITSCALE_EXE is restored as soon as this
        // run is over, before the checks and the next row.
        const cli::Result r = [&] {
            if (!run.faulty) return cli::run(run.args, options);
            const ProgramSwap faulty(HITSCALE_FAULTY_EXE);
            return cli::run(run.args, options);
        }();
        EXPECT_EQ(std::to_string(r.status), row.first);
        if (run.shows.empty()) {
            EXPECT_EQ(r.out, usage);
        } else {
            EXPECT_TRUE(has_line(run.on_stderr ? r.err : r.out, run.shows)) << r.out << r.err;
        }
        // A run that ends in an error message must leave a.cns byte for byte as it was, including
        // the rows where a rewrite, the disk write or standard output fails partway.
        if (row.first == "1" && !run.shows.empty()) {
            EXPECT_EQ(cli::read_bytes(dir.file("a.cns")), "[State 1]\ntype = LifeAdd\nvalue = 7000\n");
        }
    }
    // The other direction: a run whose row was taken out of the README or reworded there fails
    // here.
    for (const auto &run : runs)
        EXPECT_TRUE(rows.count(run.first)) << "README.md's table has no row " << run.first.first << " | "
                                           << run.first.second;
}

// Every version number named beside the program's name is the project's.
TEST(Docs, EveryVersionNamedIsTheProjects) {
    // The separator may be a space, "_" or "-", so names like hitscale-1.2.3 are covered as well.
    // Three numbers are required; a shorter version such as 1.2 is not looked at.
    static const std::regex named("(hitscale|HITSCALE)[ _-]([0-9]+\\.[0-9]+\\.[0-9]+)");
    std::vector<std::string> files = {"README.md", "doc/hitscale.1"};
    for (const auto &entry : fs::directory_iterator(kSource + "/doc"))
        if (entry.path().extension() == ".md") files.push_back("doc/" + entry.path().filename().string());
    for (const std::string &name : files) {
        const std::string text = source_file(name);
        int found = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[2].str(), HITSCALE_VERSION) << name << ": " << (*it)[0].str();
            ++found;
        }
        // These two have to name the version at least once, while the other documents may leave it
        // out.
        if (name == "README.md" || name == "doc/hitscale.1") {
            EXPECT_GT(found, 0) << name;
        }
    }
    // The closing bracket belongs to the search: without it 1.2.3 would also be found in a heading
    // for 1.2.30.
    EXPECT_NE(source_file("CHANGELOG.md").find(std::string("## [") + HITSCALE_VERSION + "]"), std::string::npos);
}

// The README's example session, run as it stands on a copy of the sample.
TEST(Docs, ExampleSessionIsWhatTheSampleGives) {
    std::string session;
    bool in = false;
    for (const std::string &line : lines_of(readme())) {
        // Cuts out the one section, so that a "$ " block elsewhere in the README isn't taken. A
        // "### " heading doesn't begin with "## " and stays inside the section.
        if (starts_with(line, "## ")) in = line == "## Example session";
        if (in) session += line + "\n";
    }
    const std::string block = markdown_fence(session, "$ ");
    ASSERT_FALSE(block.empty()) << "README.md has no example session";
    cli::TempDir dir;
    std::vector<std::string> args;
    std::string expected;
    for (const std::string &line : lines_of(block)) {
        if (starts_with(line, "$ cp -r ")) {
            // 8 is the length of "$ cp -r ", and 11 below that of "$ hitscale ". The words are
            // split at blanks with no shell quoting, so the session's commands can't use quotes.
            std::istringstream words(line.substr(8));
            std::string from, to;
            words >> from >> to;
            ASSERT_TRUE(starts_with(from, "samples/")) << line;
            // fs::copy() doesn't make the folders above its destination, so they are made first.
            fs::create_directories(fs::path(dir.file(to)).parent_path());
            fs::copy(kSource + "/" + from, dir.file(to), fs::copy_options::recursive);
        } else if (starts_with(line, "$ hitscale ")) {
            std::istringstream words(line.substr(11));
            // The words are appended to a single list and run once after the loop, so the session
            // has to hold one hitscale command.
            for (std::string word; words >> word;) args.push_back(word);
        } else {
            ASSERT_FALSE(starts_with(line, "$ ")) << "a command the test does not know: " << line;
            // Lines that aren't commands are the output to expect, kept in their order and with
            // their line ends.
            expected += line + "\n";
        }
    }
    ASSERT_FALSE(args.empty());
    cli::Options options;
    options.cwd = dir.path();
    options.input = "y";
    cli::expect_run(cli::run(args, options), 0, expected);
}

// The quick start runs the program where the build puts it.
TEST(Docs, QuickStartRunsTheProgramItBuilds) {
    const std::string commands = markdown_fence(readme(), "cmake -S . -B build ");
    ASSERT_FALSE(commands.empty()) << "README.md has no quick start";
    const char *exe = std::getenv("HITSCALE_EXE");
    ASSERT_TRUE(exe);
    const std::string built = HITSCALE_BINARY_DIR "/";
    // Must hold before the substr() below, which cuts by the length of built. With the build
    // folder /b and the program /b/hitscale, the name looked for is "build/hitscale".
    ASSERT_TRUE(starts_with(exe, built)) << exe;
    const std::string program = "build/" + std::string(exe).substr(built.size());
    // The blanks around the name make it a whole word, so a longer name such as
    // build/hitscale_faulty doesn't count. They also mean the command must be followed by an
    // argument on its line.
    EXPECT_NE(commands.find(" " + program + " "), std::string::npos) << "the quick start does not run " << program;
    EXPECT_NE(commands.find("cmake --workflow --preset dev\n"), std::string::npos);
}

// Every relative link of README.md and doc/*.md names a file that exists,
// and a heading of it where it names one.
TEST(Docs, EveryRelativeLinkResolves) {
    std::vector<fs::path> files = {kSource + "/README.md"};
    for (const auto &entry : fs::directory_iterator(kSource + "/doc"))
        if (entry.path().extension() == ".md") files.push_back(entry.path());
    // The floors on files here and on links at the end keep the test from passing with little or
    // nothing checked.
    ASSERT_GE(files.size(), 8u);
    // Takes what stands between "](" and ")", which covers images too. A target with a blank in
    // it, such as one followed by a title, doesn't match.
    static const std::regex link("\\]\\(([^)\\s]+)\\)");
    int links = 0;
    for (const fs::path &file : files) {
        const std::string text = cli::read_bytes(file.string());
        std::string prose;
        // Fenced code is left out, since "](" can occur there without being a link. The joined
        // text is a named string because the regex iterator keeps pointing into it.
        for (const std::string &line : prose_lines(text)) prose += line + "\n";
        for (auto it = std::sregex_iterator(prose.begin(), prose.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            if (target.find("://") != std::string::npos || starts_with(target, "mailto:")) continue;
            ++links;
            const size_t hash = target.find('#');
            // Without a "#" hash is npos and the whole target is the path. "#usage" gives an empty
            // path, meaning the file itself; "a.md#usage" gives a.md, looked up from the folder of
            // the file that holds the link.
            const std::string path = target.substr(0, hash);
            const fs::path to = path.empty() ? file : file.parent_path() / path;
            SCOPED_TRACE(file.filename().string() + ": " + target);
            EXPECT_TRUE(fs::exists(to));
            // Stops before a file that isn't there would be read, or a heading looked for that the
            // link doesn't name.
            if (hash == std::string::npos || !fs::exists(to)) continue;
            EXPECT_EQ(to.extension(), ".md");
            EXPECT_TRUE(anchors_of(cli::read_bytes(to.string())).count(target.substr(hash + 1)));
        }
    }
    EXPECT_GT(links, 40);
}

// Every file or folder of the source that README.md and doc/*.md name in
// code marks (`tests/...`, `tool/...`) exists; the history of the figures
// names the files of its time and is left out.
TEST(Docs, EverySourcePathNamedExists) {
    std::vector<fs::path> files = {kSource + "/README.md"};
    for (const auto &entry : fs::directory_iterator(kSource + "/doc"))
        if (entry.path().extension() == ".md" && entry.path().filename() != "performance.md")
            files.push_back(entry.path());
    static const std::regex path("`((tests|tool|fuzz|bench|samples|doc|cmake|textparser|zss|platform)/[A-Za-z0-9_./-]*)");
    int named = 0;
    for (const fs::path &file : files) {
        // The whole text is searched, fences included, unlike in the link test.
        const std::string text = cli::read_bytes(file.string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
            ++named;
            EXPECT_TRUE(fs::exists(kSource + "/" + (*it)[1].str())) << file.filename().string() << ": " << (*it)[1];
        }
    }
    // Fails if the regex stops finding paths, which would otherwise leave the loop with nothing to
    // check.
    EXPECT_GT(named, 20);
}

}  // namespace

/*
 * Gathers the rows of a damage report by part (a character, or the loose state files) and writes
 * them as one HTML page with a table, charts and lists of strongest hits. rows_from chooses the
 * part, file and attack that the following calls of add use, so it has to come first. add sorts
 * each row into hit counts, figures by move class, KO moves and reasons for being left unchanged,
 * and append merges the same figures from another page. html only reads what was gathered: it
 * reduces the figures to medians and largest values once, then shares them between table and
 * charts. Figures stay whole numbers of 800ths until they are printed or drawn.
 */
#include "page.h"

#include "ascii.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using ascii::equals_nocase;
using Exact = Page::Exact;

// A hit times a percentage needs hundredths; the further factor 8 keeps halving exact. Figures
// from add are multiples of 8, so the mean of two is a multiple of 4, and the mean of two such
// medians is still whole.
constexpr Exact kUnit = 800;  // 800ths in a point of life
constexpr size_t kStrongest = 10;
constexpr int kRosterHits = 3;  // hits with a number for a character's median to make the roster's

// The reasons a life value is no damage to the opponent: the report's texts.
bool is_not_damage(std::string_view reason) {
    // These texts are compared exactly, so a reworded reason in the report would no longer be
    // recognised here.
    for (const std::string_view r : {"a heal", "a whole life bar", "follows the damage it reads", "hits its own side",
                                     "sets life to a level", "own life in a function"})
        if (reason == r) return true;
    // Only the start is compared, as a state number follows.
    return ascii::starts_with_nocase(reason, "own life in state ") ||
           ascii::starts_with_nocase(reason, "dealt by the opponent in state ");
}

// The kind of a reason: a state number in it as N.
std::string reason_kind(std::string_view reason) {
    // The last " state " is taken, and 7 is its length. "own life in state 820" becomes "own life
    // in state N", so that rows differing only in the number are counted together.
    const size_t at = reason.rfind(" state ");
    if (at == std::string_view::npos) return std::string(reason);
    const std::string_view tail = reason.substr(at + 7);
    // all_of is true for an empty range, hence the separate test for an empty tail.
    const bool number = !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) {
        return ascii::is_digit(c) || c == '-' || c == '+';
    });
    return number ? std::string(reason.substr(0, at + 7)) + "N" : std::string(reason);
}

bool is_any(std::string_view type, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names)
        if (equals_nocase(type, n)) return true;
    return false;
}

// The median of `values` (sorted here), in 800ths; none for no values.
std::optional<Exact> median(std::vector<Exact> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Hits of 20 and 25 are 16000 and 20000; their mean 18000 prints as 22.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<Exact> largest(const std::vector<Exact> &values) {
    if (values.empty()) return std::nullopt;
    return *std::max_element(values.begin(), values.end());
}

// "B → A" of two figures, or a dash.
std::string before_after(std::optional<Exact> before, std::optional<Exact> after) {
    if (!before || !after) return "&#8211;";
    return one_decimal(*before) + " &#8594; " + one_decimal(*after);
}

// The page's name of `part`.
std::string name_of(const Page::Part &part) {
    // A part that is not a character has no name of its own and goes by its file paths, joined
    // with commas.
    if (part.is_character) return part.constants.name;
    std::string name;
    for (const std::string &p : part.paths) name += (name.empty() ? "" : ", ") + p;
    return name;
}

// The style stands in the page itself. The name column is sticky so that it stays in view while a
// wide table scrolls sideways inside .scroll.
constexpr char kStyle[] =
    "body{font-family:'DejaVu Sans',Verdana,sans-serif;margin:1rem;color:#1b1b1b;background:#fff;line-height:1.4}"
    "h1{font-size:1.5rem;margin:0 0 .5rem}h2{font-size:1.2rem;margin:1.5rem 0 .5rem;border-bottom:1px solid #ccc}"
    "h3{font-size:1rem}.scroll{overflow-x:auto;max-width:100%;-webkit-overflow-scrolling:touch}"
    "table{border-collapse:collapse;font-size:.85rem}th,td{border:1px solid #ccc;padding:.2rem .4rem;"
    "text-align:right;white-space:nowrap}th{background:#f0f0f0}th[colspan]{text-align:center}td.name,th.name{text-align:left;position:sticky;"
    "left:0;background:#fff}th.name{background:#f0f0f0}th[data-col]{cursor:pointer}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:.2rem 1rem;margin:0}dt{font-weight:bold}dd{margin:0;"
    "overflow-wrap:anywhere}code{font-size:.85rem}.out{color:#b00020;font-weight:bold}.note{color:#555;font-size:.9rem}"
    "figure{margin:1rem 0}figcaption{font-weight:bold;margin-bottom:.3rem}svg text{font-family:'DejaVu Sans',sans-serif}"
    "details{margin:.3rem 0}summary{cursor:pointer;font-weight:bold}"
    ".swatch{display:inline-block;width:.8rem;height:.8rem;vertical-align:middle;margin:0 .2rem 0 .6rem}"
    "@media print{body{margin:0;font-size:10pt}.scroll{overflow:visible}th[data-col]{cursor:auto}"
    "details{display:block}details>*{display:block}h2{break-after:avoid}figure,tr{break-inside:avoid}}";

// Sorts the roster table by a column when its heading is clicked.
constexpr char kScript[] =
    "document.querySelectorAll('th[data-col]').forEach(function(th){th.addEventListener('click',function(){"
    "var c=+th.getAttribute('data-col'),b=document.getElementById('roster').tBodies[0],"
    "d=th.getAttribute('data-dir')==='1'?-1:1;th.setAttribute('data-dir',d===1?'1':'-1');"
    "var v=function(r){var x=r.cells[static_cast<size_t>(c)].getAttribute('data-v');return x===null?-1:+x;};"
    "Array.prototype.slice.call(b.rows).sort(function(x,y){return c===0?d*x.cells[0].textContent.localeCompare("
    "y.cells[0].textContent):d*(v(y)-v(x));}).forEach(function(r){b.appendChild(r);});});});";

// Used for the bars and for the legend's swatches, so that the two agree.
constexpr const char *kBefore = "#c0392b";
constexpr const char *kAfter = "#2471a3";

// A data-v attribute with the figure's value, for sorting.
std::string sort_value(std::optional<Exact> value) {
    // With no figure there is no attribute at all, which keeps a missing value distinct from 0.0.
    return value ? " data-v=\"" + one_decimal(*value) + "\"" : "";
}

}  // namespace

// Escapes the characters special to HTML and checks the text as UTF-8 on the way. A byte that
// starts no valid sequence is written as \xNN, so text in another encoding still gives a valid
// page and shows which bytes it held.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [](unsigned char c) { return static_cast<unsigned>(c); };
    for (size_t i = 0; i < text.size();) {
        const unsigned c = byte(static_cast<unsigned char>(text[i]));
        // The high bits of the first byte give the sequence's length; 0 marks a byte that cannot
        // start one, such as a continuation byte.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked against the end of the text before the loop reads the further
        // bytes.
        bool valid = length > 0 && i + length <= text.size();
        unsigned point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned next = byte(static_cast<unsigned char>(text[i + k]));
            valid = (next & 0xC0) == 0x80;
            // Each further byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // No overlong form, surrogate or point beyond U+10FFFF.
        if (valid && length > 1) {
            // Indexed by length: the least point that needs that many bytes. C0 AF would decode to
            // 0x2F, which is below 0x80, so it is refused.
            static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = point >= kLeast[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        }
        if (!valid) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            // Only the one byte is skipped. The bytes after it are tried afresh, so a plain letter
            // behind a stray lead byte is kept.
            ++i;
            continue;
        }
        // The first byte of a longer sequence is 0x80 or above and matches none of these cases, so
        // such a sequence is copied whole.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string one_decimal(Exact value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the lowest value, whose positive counterpart
    // the signed type cannot hold.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    // A tenth is 80 units, and adding 40 before dividing rounds half away from zero, as the sign
    // is set aside. A hit of 43 at attack 95 is 32680, or 40.85; (32680 + 40) / 80 = 409 prints as
    // 40.9.
    const unsigned long long tenths = (magnitude + kUnit / 20) / (kUnit / 10);
    // The sign is dropped when the figure rounds to nothing, so -39 prints as 0.0 and not -0.0.
    return (negative && tenths ? "-" : "") + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string page_date() {
    std::time_t now = std::time(nullptr);
    // SOURCE_DATE_EPOCH is the usual variable for reproducible output: with it set, the same input
    // can give the same page at any time.
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char *end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // The whole text must be a number of zero or more; otherwise the current time stands.
        if (*epoch && end && !*end && seconds >= 0) now = static_cast<std::time_t>(seconds);
    }
    char text[32] = "";
    // gmtime returns null for a time it cannot express, and the date is then empty.
    if (const std::tm *utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

// The result is already escaped, so callers put it into the page as it is. A key this page has no
// part for is shown itself.
std::string Page::shares_name(const Part &part) const {
    const auto found = index_.find(part.shares);
    return html_escaped(found != index_.end() ? name_of(parts_[found->second]) : part.shares);
}

Page::Part &Page::part(std::string_view key) {
    const auto found = index_.find(key);
    if (found != index_.end()) return parts_[found->second];
    // The size before the element is added is the new part's index. Parts are never reordered
    // here, so the page lists them in the order in which they were first named.
    index_.emplace(std::string(key), parts_.size());
    parts_.emplace_back();
    parts_.back().key = std::string(key);
    return parts_.back();
}

void Page::character(const std::string &def) { part(def).is_character = true; }

void Page::constants(const std::string &def, const CharacterConstants &constants) { part(def).constants = constants; }

// All state files go into one part, whose name is made of these paths.
void Page::state_file(const std::string &shown) { part("").paths.push_back(shown); }

void Page::shares(const std::string &def, const std::string &other) { part(def).shares = other; }

void Page::left_alone(std::string line) { left_alone_.push_back(std::move(line)); }

void Page::rows_from(std::string_view character, std::string_view file, std::optional<int> attack) {
    current_ = &part(character);
    // One shared copy of the file name serves every hit kept from these rows, instead of a string
    // for each.
    file_ = std::make_shared<const std::string>(file);
    attack_ = attack;
}

bool Page::is_strong(const Part &part, Exact before) {
    // Relies on the list being sorted by falling before figure, so the last is the weakest. A hit
    // equal to it does not get into a full list.
    return part.strongest.size() < kStrongest || part.strongest.back().before < before;
}

void Page::keep_strong(Part &part, Hit hit) {
    std::vector<Hit> &strongest = part.strongest;
    if (!is_strong(part, hit.before)) return;
    // Finds the first hit weaker than the new one, so equal hits stay in order of arrival. The
    // place is kept as an index because pop_back and insert may invalidate iterators.
    const auto at = std::upper_bound(strongest.begin(), strongest.end(), hit.before,
                                     [](Exact before, const Hit &h) { return before > h.before; }) -
                    strongest.begin();
    // In a full list the new hit beats the last one, so its index is at most 9 and is still within
    // reach after the last is dropped.
    if (strongest.size() == kStrongest) strongest.pop_back();
    strongest.insert(strongest.begin() + at, std::move(hit));
}

void Page::add(const TableRow &row) {
    Part &p = *current_;
    const bool left = row.result == "left unchanged";
    // Counted before any filter, so the list of reasons also covers rows that are no hits, such as
    // those with other keys.
    if (left) ++p.unchanged[reason_kind(row.reason)];
    const bool hit_key = equals_nocase(row.key, "damage") &&
                         is_any(row.controller, {"hitdef", "projectile", "reversaldef"});
    const bool life_key = equals_nocase(row.key, "value") && is_any(row.controller, {"lifeadd", "targetlifeadd"});
    if (!hit_key && !life_key) return;
    // A KO value is counted apart and kept out of the class figures, where it would distort the
    // largest hit and the median.
    if (row.reason == "a KO value") {
        ++p.ko_moves;
        return;
    }
    // Applies only to rows left unchanged; a changed row is judged by its number below.
    if (left && is_not_damage(row.reason)) return;
    const std::optional<int> number = row.hit_before;
    // Damage of 0 or less, or a life value of 0 or more, takes nothing from the opponent. A value
    // without a number cannot be judged and goes on to be counted.
    if (number && (hit_key ? *number <= 0 : *number >= 0)) return;
    ClassFigures &figures = p.classes[static_cast<size_t>(row.move_class)];
    // Counted before the test for a number, so hits can exceed the number of figures but never
    // fall below it.
    ++figures.hits;
    if (!number) return;
    // The opponent's loss: a hit times attack / 100, a life value as written.
    const Exact times = hit_key ? attack_.value_or(100) : -100;
    const Exact before = *number * times * (kUnit / 100);
    // A row without a number after is taken as unchanged.
    const Exact after = row.hit_after.value_or(*number) * times * (kUnit / 100);
    // Both lists grow together. The charts rely on this: a cell with a median before also has one
    // after.
    figures.before.push_back(before);
    figures.after.push_back(after);
    // Asked before the Hit is built, to save copying its strings for the many rows that would not
    // be kept.
    if (!is_strong(p, before)) return;
    Hit hit;
    hit.before = before;
    hit.after = after;
    hit.state = row.state.extra ? "+1" : row.state.known ? std::to_string(row.state.number) : "";
    hit.runner = runner_name(row.runner);
    hit.controller = std::string(row.controller);
    hit.attr = std::string(row.attr);
    hit.file = file_;
    hit.line = row.line;
    keep_strong(p, std::move(hit));
}

// Merges only what add gathers. Names, constants, paths, shares and the lines left alone are not
// taken over, so they have to be set on this page itself.
void Page::append(const Page &other) {
    for (const Part &from : other.parts_) {
        Part &to = part(from.key);
        for (int c = 0; c < kMoveClasses; ++c) {
            ClassFigures &figures = to.classes[static_cast<size_t>(c)];
            figures.hits += from.classes[static_cast<size_t>(c)].hits;
            // All figures are carried over, not medians, because the median of a merged set cannot
            // be worked out from the medians of its pieces.
            figures.before.insert(figures.before.end(), from.classes[static_cast<size_t>(c)].before.begin(), from.classes[static_cast<size_t>(c)].before.end());
            figures.after.insert(figures.after.end(), from.classes[static_cast<size_t>(c)].after.begin(), from.classes[static_cast<size_t>(c)].after.end());
        }
        to.ko_moves += from.ko_moves;
        // Each list holds its own strongest hits, so merging the lists gives the strongest of
        // both. On a tie the hits already here go first, so the order of the appends matters.
        for (const Hit &hit : from.strongest)
            if (is_strong(to, hit.before)) keep_strong(to, hit);
        for (const auto &kind : from.unchanged) to.unchanged[kind.first] += kind.second;
    }
}


namespace {

// Appends each of `parts` to `out`.
void cat(std::string &out, std::initializer_list<std::string_view> parts) {
    // The text is copied within the call, so a part may view a temporary such as the result of
    // std::to_string. Nothing is escaped here; callers pass text that already is.
    for (const std::string_view part : parts) out.append(part.data(), part.size());
}

// The figures of one class of one part, as the page shows them.
struct Cell {
    int hits = 0, numbered = 0;
    std::optional<Exact> median_before, median_after, largest_before, largest_after;
};

Cell cell_of(const Page::ClassFigures &f) {
    Cell cell;
    cell.hits = f.hits;
    cell.numbered = static_cast<int>(f.before.size());
    // median takes its own copy to sort, so the gathered lists keep their order. Before and after
    // are reduced separately: the largest after may belong to another hit than the largest before.
    cell.median_before = median(f.before);
    cell.median_after = median(f.after);
    cell.largest_before = largest(f.before);
    cell.largest_after = largest(f.after);
    return cell;
}

// What the page shows of each part: its name, escaped, and its cells.
struct Shown {
    std::string name;
    std::array<Cell, kMoveClasses> cells;
};

// The standard figure a class is measured against, 0 for none.
int standard_of(int c) {
    // In the order of MoveClass and in whole points, not 800ths; only light, medium and hard have
    // a figure.
    static const int kStandard[kMoveClasses] = {20, 40, 60, 0, 0, 0, 0, 0};
    return kStandard[c];
}

// A whole number of pixels for SVG coordinates.
std::string px(double value) { return std::to_string(static_cast<long>(value < 0 ? value - 0.5 : value + 0.5)); }

// Meant for drawing only; comparisons between figures are made on the Exact values.
double points(Exact value) { return static_cast<double>(value) / static_cast<double>(kUnit); }

// The chart of class `c`: a bar before and after for each part with a hit
// with a number, strongest median first.
void put_chart(std::string &out, const std::vector<Shown> &shown, int c) {
    std::vector<size_t> entries;
    std::vector<Exact> medians;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Cell &cell = shown[i].cells[static_cast<size_t>(c)];
        if (!cell.median_before) continue;
        entries.push_back(i);
        // A character with fewer hits still gets its bars but has no say in the roster median, as
        // one or two hits are a weak base.
        if (cell.numbered >= kRosterHits) medians.push_back(*cell.median_before);
    }
    const char *name = move_class_name(static_cast<MoveClass>(c));
    cat(out, {"<figure id=\"chart-", name, "\"><figcaption>", name});
    // The figure and its heading are written even without bars, so each class has its chart
    // element in the page.
    if (entries.empty()) {
        out += "</figcaption><p class=\"note\">No character has a hit with a number in this class.</p></figure>\n";
        return;
    }
    const auto before_of = [&](size_t i) { return *shown[i].cells[static_cast<size_t>(c)].median_before; };
    // Stable, so characters with equal medians stay in the order of the table.
    std::stable_sort(entries.begin(), entries.end(), [&](size_t a, size_t b) { return before_of(a) > before_of(b); });
    // None when no character has enough hits; then there is no roster line and no bar is marked.
    const std::optional<Exact> roster = median(medians);
    const int standard = standard_of(c);
    out += ": median hit of each character, before and after";
    if (roster) cat(out, {"; roster median ", one_decimal(*roster)});
    if (standard) cat(out, {"; standard ", std::to_string(standard)});
    out += "</figcaption>\n";
    // The scale must hold everything drawn: the standard, the roster median and each median before
    // and after. The greatest of them reaches the full width.
    double top = standard;
    if (roster) top = std::max(top, points(*roster));
    for (const size_t i : entries)
        top = std::max({top, points(*shown[i].cells[static_cast<size_t>(c)].median_before), points(*shown[i].cells[static_cast<size_t>(c)].median_after)});
    // Medians can be 0, for instance at attack 0, and x_of divides by top.
    if (top <= 0) top = 1;
    const double label = 190, width = 520, row = 30, head = 22;
    // Three entries give 22 + 30 * 3 + 8 = 120.
    const double height = head + row * static_cast<double>(entries.size()) + 8;
    // With top 60, a value of 30 lies at 190 + 520 * 30 / 60 = 450.
    const auto x_of = [&](double value) { return label + width * value / top; };
    // The 70 pixels on the right leave room for the figure written behind the longest bar.
    const std::string svg_width = px(label + width + 70), svg_height = px(height);
    cat(out, {"<div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"", svg_width,
              "\" height=\"", svg_height, "\" viewBox=\"0 0 ", svg_width, " ", svg_height, "\"><title>", name,
              "</title>\n"});
    const std::string left = px(label), label_x = px(label - 8);
    for (size_t k = 0; k < entries.size(); ++k) {
        const Shown &s = shown[entries[k]];
        const Cell &cell = s.cells[static_cast<size_t>(c)];
        const double y = head + row * static_cast<double>(k);
        // Multiplied crosswise to stay in whole numbers, with both limits left out. At a roster
        // median of 40.0, a median of 60.0 is unmarked and 60.1 is high; 26.0 is low, as 78 is
        // below 80, and 27.0 is not.
        const char *mark = roster && *cell.median_before * 2 > *roster * 3   ? " high"
                           : roster && *cell.median_before * 3 < *roster * 2 ? " low"
                                                                             : "";
        const std::string before = one_decimal(*cell.median_before), after = one_decimal(*cell.median_after);
        const double before_x = x_of(points(*cell.median_before)), after_x = x_of(points(*cell.median_after));
        // mark begins with a space so that it joins the class "bar" directly; its second character
        // therefore tells high from low. The two bars, 11 pixels high at 3 and 15, fit within the
        // row's 30.
        cat(out, {"<g class=\"bar", mark, "\" data-character=\"", s.name, "\" data-class=\"", name,
                  "\" data-median-before=\"", before, "\" data-median-after=\"", after, "\"><title>", s.name, ": ",
                  before, " &#8594; ", after, "</title><text x=\"", label_x, "\" y=\"", px(y + 15),
                  "\" text-anchor=\"end\" font-size=\"12\"",
                  *mark ? " fill=\"#b00020\" font-weight=\"bold\">" : ">",
                  *mark == '\0' ? "" : mark[1] == 'h' ? "&#9650; " : "&#9660; ", s.name, "</text><rect x=\"", left,
                  "\" y=\"", px(y + 3), "\" width=\"", px(before_x - label), "\" height=\"11\" fill=\"", kBefore,
                  "\"></rect><rect x=\"", left, "\" y=\"", px(y + 15), "\" width=\"", px(after_x - label),
                  "\" height=\"11\" fill=\"", kAfter, "\"></rect><text x=\"", px(before_x + 4), "\" y=\"", px(y + 12),
                  "\" font-size=\"10\">", before, "</text><text x=\"", px(after_x + 4), "\" y=\"", px(y + 24),
                  "\" font-size=\"10\">", after, "</text></g>\n"});
    }
    // Draws a dashed upright line with its text above the bars. SVG paints in document order, so
    // these lines, written after the bars, lie on top of them.
    const auto line = [&](double value, const char *colour, const char *dash, const std::string &text) {
        const std::string x = px(x_of(value));
        cat(out, {"<line x1=\"", x, "\" y1=\"", px(head - 4), "\" x2=\"", x, "\" y2=\"", px(height - 4),
                  "\" stroke=\"", colour, "\" stroke-width=\"1.5\" stroke-dasharray=\"", dash, "\"></line><text x=\"",
                  x, "\" y=\"", px(head - 8), "\" text-anchor=\"middle\" font-size=\"10\" fill=\"", colour, "\">", text,
                  "</text>\n"});
    };
    if (roster) line(points(*roster), "#333", "5,3", "roster " + one_decimal(*roster));
    if (standard) line(standard, "#1e8449", "2,2", "standard " + std::to_string(standard));
    out += "</svg></div></figure>\n";
}

// The folded part of `part`: its strongest hits and what was left unchanged.
void put_details(std::string &out, const Page::Part &part, const std::string &name, const std::string &shares) {
    cat(out, {"<details><summary>", name, "</summary>\n"});
    if (!shares.empty()) cat(out, {"<p>shares its files with ", shares, "</p>\n"});
    if (part.strongest.empty()) {
        out += "<p>No hit with a number.</p>\n";
    } else {
        out += "<div class=\"scroll\"><table><thead><tr><th>#</th><th>state</th><th>runner</th><th>controller</th>"
               "<th>attr</th><th>file and line</th><th>before &#8594; after</th></tr></thead><tbody>\n";
        int n = 0;
        // The hits are already sorted by keep_strong, so the running number is the rank.
        for (const Page::Hit &hit : part.strongest) {
            cat(out, {"<tr><td>", std::to_string(++n), "</td><td>", html_escaped(hit.state), "</td><td>", hit.runner,
                      "</td><td class=\"name\">", html_escaped(hit.controller), "</td><td class=\"name\">",
                      html_escaped(hit.attr), "</td><td class=\"name\">", html_escaped(*hit.file), ":",
                      std::to_string(hit.line), "</td><td>", before_after(hit.before, hit.after), "</td></tr>\n"});
        }
        out += "</tbody></table></div>\n";
    }
    cat(out, {"<p>KO moves: ", std::to_string(part.ko_moves), "</p>\n"});
    int unchanged = 0;
    // The total is summed from the kinds listed below it, so the two always agree.
    for (const auto &kind : part.unchanged) unchanged += kind.second;
    cat(out, {"<p>Left unchanged: ", std::to_string(unchanged), "</p>\n"});
    if (!part.unchanged.empty()) {
        out += "<ul>";
        for (const auto &kind : part.unchanged)
            cat(out, {"<li>", html_escaped(kind.first), ": ", std::to_string(kind.second), "</li>"});
        out += "</ul>\n";
    }
    out += "</details>\n";
}

// A cell of a constant, sortable by it.
void put_constant(std::string &out, const std::optional<int> &value, const char *unknown) {
    // An unknown constant gets a text but no data-v, as there is no value to sort by.
    if (!value) {
        cat(out, {"<td>", unknown, "</td>"});
        return;
    }
    const std::string text = std::to_string(*value);
    // The ".0" gives the same form as the figures from sort_value.
    cat(out, {"<td data-v=\"", text, ".0\">", text, "</td>"});
}

}  // namespace

std::string Page::html(const PageRun &run) const {
    // shown runs parallel to parts_, with the same index for the same part. Names are escaped and
    // medians worked out once here, then used by the table, the charts and the details.
    std::vector<Shown> shown(parts_.size());
    for (size_t i = 0; i < parts_.size(); ++i) {
        shown[i].name = html_escaped(name_of(parts_[i]));
        for (int c = 0; c < kMoveClasses; ++c) shown[i].cells[static_cast<size_t>(c)] = cell_of(parts_[i].classes[static_cast<size_t>(c)]);
    }
    std::string out;
    // A rough guess at the final size to avoid repeated growth; a longer page still fits, as the
    // string grows.
    out.reserve(4096 + parts_.size() * 6144);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>hitscale: balance page</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>Balance page</h1>\n<section id=\"run\"><h2>The run</h2>\n<dl>";
    cat(out, {"<dt>Command</dt><dd><code>", html_escaped(run.command), "</code></dd>"});
    // Each group holds the factor second and what it applies to first.
    for (const auto &group : run.groups)
        cat(out, {"<dt>Factor ", html_escaped(group.second), "</dt><dd>", html_escaped(group.first), "</dd>"});
    cat(out, {"<dt>Version</dt><dd>hitscale ", html_escaped(run.version), "</dd>"});
    cat(out, {"<dt>Date</dt><dd><time>", html_escaped(run.date), "</time></dd>"});
    const auto on = [](bool flag) { return flag ? "on" : "off"; };
    cat(out, {"<dt>Options</dt><dd>-a ", on(run.all_controllers), ", -e ", on(run.expressions), ", -g ",
              on(run.scale_guard), "</dd></dl>\n"});
    // This note tells readers the rules that add, median and one_decimal carry out, so a change
    // there needs a change here. The * it mentions is the one set beside an unknown attack in the
    // table.
    out += "<p class=\"note\">Damage is what the opponent loses from the attacker's side: the hit part of a HitDef, "
           "Projectile or ReversalDef damage &#215; attack / 100 (attack 100 where it is not known, marked *), "
           "a LifeAdd or TargetLifeAdd value below 0 as written (no attack applies to it). The defender's defence "
           "is the opponent's, so it is left out. Figures are rounded half away from zero to one decimal; a median "
           "of an even count is the mean of the two middle hits. A hit that is not a plain number counts in the "
           "number of hits only.</p>\n";
    if (!run.all_controllers)
        out += "<p class=\"note\">Without -a, throws, projectiles and the character's own costs are not told "
               "apart.</p>\n";
    out += "</section>\n<section id=\"characters\"><h2>Characters</h2>\n<div class=\"scroll\"><table id=\"roster\">"
           "<thead><tr><th class=\"name\" rowspan=\"2\" data-col=\"0\">character</th><th rowspan=\"2\" "
           "data-col=\"1\">life</th><th rowspan=\"2\" data-col=\"2\">attack</th><th rowspan=\"2\" "
           "data-col=\"3\">defence</th>";
    for (int c = 0; c < kMoveClasses; ++c)
        cat(out, {"<th colspan=\"3\">", move_class_name(static_cast<MoveClass>(c)), "</th>"});
    out += "</tr>\n<tr>";
    for (int c = 0; c < kMoveClasses; ++c)
        for (int k = 0; k < 3; ++k)
            cat(out, {"<th data-col=\"", std::to_string(4 + 3 * c + k), "\">",
                      k == 0 ? "hits" : k == 1 ? "median" : "largest", "</th>"});
    out += "</tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < parts_.size(); ++i) {
        const Part &part = parts_[i];
        const std::string &name = shown[i].name;
        cat(out, {"<tr data-character=\"", name, "\"><td class=\"name\">", name});
        if (!part.shares.empty())
            cat(out, {"<br><span class=\"note\">shares its files with ", shares_name(part), "</span>"});
        out += "</td>";
        if (part.is_character) {
            put_constant(out, part.constants.life, "not known");
            put_constant(out, part.constants.attack, "not known *");
            put_constant(out, part.constants.defence, "not known");
        } else {
            // Empty cells hold the places of life, attack and defence, so that the class columns
            // still match their headings.
            out += "<td></td><td></td><td></td>";
        }
        for (const Cell &cell : shown[i].cells) {
            // Three dashes for the same reason: each class must fill three cells.
            if (cell.hits == 0) {
                out += "<td>&#8211;</td><td>&#8211;</td><td>&#8211;</td>";
                continue;
            }
            // Shows for example "5 of 7 with a number" but sorts by the 7. The median and largest
            // cells sort by their figure before, not after.
            cat(out, {"<td data-v=\"", std::to_string(cell.hits), "\">", std::to_string(cell.numbered), " of ",
                      std::to_string(cell.hits), " with a number</td><td", sort_value(cell.median_before), ">",
                      before_after(cell.median_before, cell.median_after), "</td><td", sort_value(cell.largest_before),
                      ">", before_after(cell.largest_before, cell.largest_after), "</td>"});
        }
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";
    if (!left_alone_.empty()) {
        out += "<h3>Left alone</h3>\n<ul>";
        for (const std::string &line : left_alone_) cat(out, {"<li>", html_escaped(line), "</li>"});
        out += "</ul>\n";
    }
    // The 3 hits, 1.5 times and 2/3 in this text repeat kRosterHits and the tests in put_chart,
    // and have to be changed along with them.
    cat(out, {"</section>\n<section id=\"charts\"><h2>Charts</h2>\n<p class=\"note\">Each character's median hit "
              "<span class=\"swatch\" style=\"background:",
              kBefore, "\"></span>before and<span class=\"swatch\" style=\"background:", kAfter,
              "\"></span>after. The roster median is the median of the medians before of the characters with at "
              "least 3 hits with a number in the class; a character above 1.5 times it is marked &#9650;, one below "
              "2/3 of it &#9660;.</p>\n"});
    for (int c = 0; c < kMoveClasses; ++c) put_chart(out, shown, c);
    out += "</section>\n<section id=\"details\"><h2>Strongest hits</h2>\n";
    // The name and shares_name are both escaped already, and put_details writes them unchanged.
    for (size_t i = 0; i < parts_.size(); ++i)
        put_details(out, parts_[i], shown[i].name, parts_[i].shares.empty() ? "" : shares_name(parts_[i]));
    cat(out, {"</section>\n<script>", kScript, "</script>\n</body>\n</html>\n"});
    return out;
}

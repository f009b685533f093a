// Splits value texts into parts and wraps them, and checks: a text splits
// exactly when its brackets and quotes balance; the parts joined back with
// "," give the text; no cut lies inside brackets or quotes; a wrapped part
// holds the part unchanged (or the inside of the wrapper it was), is one
// part itself, and wrapping it again with the factor 1 changes nothing
// (a wrapper of the factor 1 comes off).
//
// Input: a factor byte (below 128: an entry of kFactors; otherwise the next
// four bytes are the factor's bits), then the value text.
#include "expression.h"
#include "fuzz_check.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

const float kFactors[] = {1.5f, 0.8f, 0.1f, 1.15f, 2.0f, -1.5f, 0.0f, -0.0f, 1e10f, 1e-10f, 3.4e38f, 1.4e-45f};

// Depth before each byte (and behind the last), -1 inside quotes.
std::vector<int> depths(std::string_view text, bool &balanced) {
    std::vector<int> out;
    int depth = 0;
    bool quoted = false;
    balanced = true;
    for (char c : text) {
        out.push_back(quoted ? -1 : depth);
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') continue;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') {
            if (depth == 0) balanced = false;
            --depth;
        }
    }
    out.push_back(quoted ? -1 : depth);
    if (quoted || depth != 0) balanced = false;
    return out;
}

const std::string_view kHead = "floor((";

// The X of a text that wrap produced: between "floor((" and the last ")*".
std::string_view inside(std::string_view wrapped) {
    FUZZ_CHECK(wrapped.substr(0, kHead.size()) == kHead);
    const size_t at = wrapped.rfind(")*");
    FUZZ_CHECK(at != std::string_view::npos && at > kHead.size());
    return wrapped.substr(kHead.size(), at - kHead.size());
}

void check_wrap(std::string_view part, float factor) {
    const std::string w = expression::wrap(part, factor);
    const std::string plain = "floor((" + std::string(part) + ")*" + expression::number_text(factor) + " + 0.5)";
    if (w != plain) {
        // Only a wrapper hitscale wrote has its factor replaced (or, where
        // it comes to 1, the wrapper taken off); its inside stays.
        FUZZ_CHECK(part.substr(0, kHead.size()) == kHead);
        if (w == inside(part)) return;
        FUZZ_CHECK(inside(w) == inside(part));
    }
    FUZZ_CHECK(expression::parts_of(w, 1).size() == 1);
    // Once more by 1: the same, unless its factor is 1 and it comes off.
    const std::string again = expression::wrap(w, 1.0f);
    FUZZ_CHECK(again == w || (factor == 1.0f && w == plain && again == part));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    float factor = kFactors[data[0] % (sizeof kFactors / sizeof kFactors[0])];
    size_t skip = 1;
    if ((data[0] & 0x80) && size >= 5) {
        std::memcpy(&factor, data + 1, sizeof factor);
        skip = 5;
    }
    const std::string text(reinterpret_cast<const char *>(data) + skip, size - skip);

    bool balanced = false;
    const std::vector<int> depth = depths(text, balanced);
    std::vector<expression::Span> spans;
    const bool ok = expression::split(text, spans);
    FUZZ_CHECK(ok == balanced);
    if (!ok) {
        FUZZ_CHECK(spans.empty());
        return 0;
    }
    FUZZ_CHECK(!spans.empty() && spans.front().begin == 0 && spans.back().end == text.size());
    std::string joined;
    for (size_t i = 0; i < spans.size(); ++i) {
        const expression::Span &s = spans[i];
        FUZZ_CHECK(s.begin <= s.end && s.end <= text.size());
        if (i > 0) {
            FUZZ_CHECK(s.begin == spans[i - 1].end + 1);
            FUZZ_CHECK(text[s.begin - 1] == ',' && depth[s.begin - 1] == 0);
            joined += ',';
        }
        joined.append(text, s.begin, s.end - s.begin);
    }
    FUZZ_CHECK(joined == text);

    if (!std::isfinite(factor)) return 0;
    const std::string written = expression::number_text(factor);
    const std::string digits =
        written.front() == '(' ? written.substr(1, written.size() - 2) : written;  // "(-1.5)" -> "-1.5"
    FUZZ_CHECK(digits.find_first_not_of("-0123456789.") == std::string::npos);
    FUZZ_CHECK(std::strtof(digits.c_str(), nullptr) == factor);
    for (const expression::Span &s : spans) {
        const std::string_view part = expression::trim(std::string_view(text).substr(s.begin, s.end - s.begin));
        if (!part.empty()) check_wrap(part, factor);
    }
    return 0;
}

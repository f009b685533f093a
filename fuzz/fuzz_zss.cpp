// Reads a .zss file and scales it, and checks: every view of the model lies
// in the bytes read, in order; a fault has a line within the file; the
// scaled bytes read back as a model of the same sections, controllers and
// keys, and differ from the bytes read only inside the values' texts.
//
// Input: an options byte (bit 0 -g, bit 1 -a, bit 2 -e), then the file.
#include "fuzz_check.h"
#include "scaling.h"
#include "zss.h"
#include "zss_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool within(std::string_view inner, std::string_view outer) {
    return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

// The bytes of `file` outside every parameter's value text, with a mark where
// each value stood.
std::string around_values(std::string_view file, const zss::Model &model) {
    std::string out;
    size_t at = 0;
    for (const zss::Controller &c : model.controllers) {
        for (const zss::Parameter &p : c.parameters) {
            const auto begin = static_cast<size_t>(p.value.data() - file.data());
            out.append(file.substr(at, begin - at));
            out += '\x01';
            at = begin + p.value.size();
        }
    }
    out.append(file.substr(at));
    return out;
}

void check_model(std::string_view file, const zss::Model &model) {
    if (!model.well_formed()) {
        FUZZ_CHECK(model.sections.empty() && model.controllers.empty());
        FUZZ_CHECK(model.fault.line >= 1);
        FUZZ_CHECK(model.fault.line <= 1 + std::count(file.begin(), file.end(), '\n'));
        return;
    }
    const char *last = file.data();
    for (const zss::Controller &c : model.controllers) {
        FUZZ_CHECK(c.section < model.sections.size());
        FUZZ_CHECK(within(c.bytes, file) && c.bytes.data() >= last);
        FUZZ_CHECK(c.bytes.substr(0, c.type.size()) == c.type && c.bytes.back() == '}');
        last = c.bytes.data() + c.bytes.size();
        const char *value_end = c.bytes.data();
        for (const zss::Parameter &p : c.parameters) {
            FUZZ_CHECK(within(p.key, c.bytes) && within(p.value, c.bytes));
            FUZZ_CHECK(p.value.data() >= value_end && p.key.data() + p.key.size() <= p.value.data());
            FUZZ_CHECK(p.spans_lines == (p.value.find('\n') != std::string_view::npos));
            value_end = p.value.data() + p.value.size();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    FUZZ_CHECK(quiet);
    if (size < 1) return 0;
    ScaleOptions options = fuzz::scale_options(data[0]);
    const std::string file(reinterpret_cast<const char *>(data) + 1, size - 1);
    const zss::Model model = zss::read(file);
    check_model(file, model);
    if (!model.well_formed()) return 0;

    Report report(0);
    std::string scaled;
    FUZZ_CHECK(scale_zss(file, model, ScaleRun(0.5f, options), [](const StateOf &) { return true; }, report, scaled));
    const zss::Model again = zss::read(scaled);
    check_model(scaled, again);
    FUZZ_CHECK(again.well_formed());
    FUZZ_CHECK(again.sections.size() == model.sections.size());
    FUZZ_CHECK(again.controllers.size() == model.controllers.size());
    for (size_t i = 0; i < model.controllers.size(); ++i) {
        const zss::Controller &a = model.controllers[i];
        const zss::Controller &b = again.controllers[i];
        FUZZ_CHECK(a.type == b.type && a.line == b.line && a.parameters.size() == b.parameters.size());
        for (size_t j = 0; j < a.parameters.size(); ++j) FUZZ_CHECK(a.parameters[j].key == b.parameters[j].key);
    }
    FUZZ_CHECK(around_values(file, model) == around_values(scaled, again));
    return 0;
}

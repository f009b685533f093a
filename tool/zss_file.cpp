/*
 * Scales a parsed .zss file by splicing new value texts into a copy of its bytes, so whatever no
 * edit covers stays byte for byte. Each controller that `picked` accepts goes to scale_controller
 * behind a ZssController, which looks values up in the model and collects replacements as offsets
 * into the file. The splicing starts once all of them have succeeded. The model must have been
 * read from the very bytes passed as `file`, since its views give those offsets.
 */
#include "zss_file.h"

#include "ascii.h"
#include "kept_values.h"

#include <algorithm>
#include <new>

namespace {

// The bytes of `parameter`'s value that the rules read and rewrite: as in a
// .cns line, the bytes from a NUL on stay as they are.
std::string_view value_bytes(const zss::Parameter &parameter) {
    // Without a NUL, find gives npos and substr keeps the whole value.
    std::string_view value = parameter.value.substr(0, parameter.value.find('\0'));
    while (!value.empty() && ascii::is_space(value.back())) value.remove_suffix(1);
    return value;
}

}  // namespace

bool is_zss_path(std::string_view path) {
    return path.size() >= 4 && ascii::equals_nocase(path.substr(path.size() - 4), ".zss");
}

const char *ZssController::find(const char *key) {
    found_ = controller_.find(key);
    if (!found_) return nullptr;
    const std::string_view value = value_bytes(*found_);
    text_.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        // A CRLF thus becomes one space, as a lone LF does; a CR without LF stays.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        text_ += value[i] == '\n' ? ' ' : value[i];
    }
    return text_.c_str();
}

int ZssController::rewrite(const char *key, const std::string &text) {
    const zss::Parameter *parameter = controller_.find(key);
    if (!parameter) return 0;
    const std::string_view old = value_bytes(*parameter);
    // An unchanged value counts as success and records no edit; 0 is left for a missing key or
    // failed allocation.
    if (old == text) return 1;
    try {
        const auto begin = static_cast<size_t>(old.data() - file_.data());
        edits_.push_back(ZssEdit{begin, begin + old.size(), text});
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

ZssPlace place_of(const zss::Section &section) {
    ZssPlace place;
    if (section.kind == zss::Section::Kind::function) {
        place.header = "[Function " + std::string(section.name) + "]";
        place.state.function = true;
        return place;
    }
    place.header = "[StateDef " + std::string(section.name) + "]";
    place.state.known = section.known;
    place.state.number = section.number;
    place.state.extra = section.extra;
    return place;
}

bool scale_zss(std::string_view file, const zss::Model &model, const ScaleRun &run,
               const std::function<bool(const StateOf &)> &picked, Report &report, std::string &scaled) {
    std::vector<ZssPlace> places;
    places.reserve(model.sections.size());
    for (const zss::Section &section : model.sections) places.push_back(place_of(section));
    // The look over whole blocks comes before any of their values is scaled.
    const std::vector<char> own_side = kept::own_side_sections(file, model);
    std::vector<ZssEdit> edits;
    for (const zss::Controller &controller : model.controllers) {
        const ZssPlace &place = places[controller.section];
        if (!picked(place.state)) continue;
        ZssController view(file, controller, edits);
        const std::string type(controller.type);
        // Borrows the header's characters from `places`, which must stay unchanged meanwhile.
        const Place at{place.header.c_str(), place.state, own_side[controller.section] != 0};
        if (!scale_controller(view, type.c_str(), at, run, report))
            return false;
    }
    // The rules rewrite a controller's keys in their own order, not the file's.
    std::sort(edits.begin(), edits.end(), [](const ZssEdit &a, const ZssEdit &b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const ZssEdit &edit : edits) {
        // Needs sorted edits that do not overlap. With "ab10cd" and the edit {2, 4, "5"}, this
        // appends "ab", then "5"; the tail from 4 gives "ab5cd".
        out.append(file, at, edit.begin - at);
        out += edit.text;
        at = edit.end;
    }
    out.append(file, at, std::string_view::npos);
    // A false return above leaves `scaled` untouched.
    scaled.swap(out);
    return true;
}

/*
 * Loads a state file's bytes, has zss::read build a model that points into them, and lets a
 * visitor rewrite controller values without touching those bytes. After a load, each_controller
 * hands out ZssController views whose rewrites collect in one shared edit list; finish_rewrites
 * then splices that list into a new copy and loads it as the record to save. The model's views and
 * the edits' offsets hold only while the bytes stay unchanged, so release() drops them together.
 */
#include "zss_file.h"

#include "ascii.h"
#include "source.h"

#include <algorithm>
#include <new>

namespace {

// The bytes of a file loaded with TP_KEEP_LINE_ENDS, as they were read.
std::string bytes_of(const TpFile &file) { return raw_bytes(file); }

// The bytes of `parameter`'s value that the rules read and rewrite: as in a
// .cns line, the bytes from a NUL on stay as they are.
std::string_view value_bytes(const zss::Parameter &parameter) {
    // Without a NUL, find gives npos and substr keeps the whole value.
    std::string_view value = parameter.value.substr(0, parameter.value.find('\0'));
    while (!value.empty() && ascii::is_space(value.back())) value.remove_suffix(1);
    return value;
}

}  // namespace

const char *ZssController::find(const char *key) {
    // Set on a miss too, so position() gives 0 after a failed find rather than the line of an
    // earlier key.
    found_ = controller_.find(key);
    if (!found_) return nullptr;
    const std::string_view value = value_bytes(*found_);
    text_.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        // Only the CR of a CR LF pair is dropped and its LF becomes the space, so "1,\r\n2" reads
        // "1, 2"; a lone CR stays.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        text_ += value[i] == '\n' ? ' ' : value[i];
    }
    return text_.c_str();
}

int ZssController::rewrite(const char *key, const std::string &text) {
    const zss::Parameter *parameter = controller_.find(key);
    if (!parameter) return 0;
    const std::string_view old = value_bytes(*parameter);
    if (old == text) return 1;
    try {
        // The value is a view into the file's bytes, so the distance between the two pointers is
        // its offset there.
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

bool ZssFile::load(const std::string &path, const LoadOptions &, Identity &identity, std::string &reason) {
    release();
    const LoadedFile file(load_source(path, TP_KEEP_LINE_ENDS, identity, reason));
    if (!file) return false;
    try {
        bytes_ = bytes_of(*file);
        // Read from the member, not from a temporary, because the model keeps views into these
        // bytes.
        model_ = zss::read(bytes_);
    } catch (const std::bad_alloc &) {
        release();
        reason = no_memory_reason();
        return false;
    }
    loaded_ = true;
    return true;
}

bool ZssFile::load_bytes(const std::string &bytes, const LoadOptions &) {
    release();
    try {
        bytes_ = bytes;
        model_ = zss::read(bytes_);
    } catch (const std::bad_alloc &) {
        release();
        return false;
    }
    loaded_ = true;
    return true;
}

std::string ZssFile::fault() const {
    if (model_.well_formed()) return std::string();
    return "not a well-formed .zss file (line " + std::to_string(model_.fault.line) + ": " + model_.fault.what + ")";
}

bool each_zss_controller(std::string_view file, const zss::Model &model, std::vector<ZssEdit> &edits,
                         const ControllerVisit &visit) {
    std::vector<ZssPlace> places;
    places.reserve(model.sections.size());
    // Filled before the walk, so the header pointers given to `visit` stay valid until it ends.
    for (const zss::Section &section : model.sections) places.push_back(place_of(section));
    for (const zss::Controller &controller : model.controllers) {
        const ZssPlace &place = places[controller.section];
        ZssController view(file, controller, edits);
        const std::string type(controller.type);
        const bool function = model.sections[controller.section].kind == zss::Section::Kind::function;
        // The section's index tells apart two Statedefs with the same number; functions share -1.
        const int block = function ? -1 : static_cast<int>(controller.section);
        if (!visit(view, type.c_str(), Place{place.header.c_str(), place.state, block})) return false;
    }
    return true;
}

bool ZssFile::each_controller(const ControllerVisit &visit) { return each_zss_controller(bytes_, model_, edits_, visit); }

std::string spliced(std::string_view bytes, std::vector<ZssEdit> edits) {
    // The rules rewrite a controller's keys in their own order, not the file's.
    std::sort(edits.begin(), edits.end(), [](const ZssEdit &a, const ZssEdit &b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const ZssEdit &edit : edits) {
        // Copies the untouched bytes between two edits: in "damage = 50", the edit 9 to 11 with
        // "75" copies nine bytes, adds "75" and goes on from 11. An overlap would make this
        // unsigned length wrap.
        out.append(bytes, at, edit.begin - at);
        out += edit.text;
        at = edit.end;
    }
    out.append(bytes, at, std::string_view::npos);
    return out;
}

bool ZssFile::finish_rewrites() {
    try {
        const std::string out = spliced(bytes_, std::move(edits_));
        edits_.clear();
        record_.reset();
        // With no record made, modified() stays false and there is nothing to save.
        if (out == bytes_) return true;
        // Loaded with its line ends kept, the new bytes are written back as they are.
        record_.reset(tp_load_bytes_options(out.data(), out.size(), 1, TP_KEEP_LINE_ENDS));
        return record_ != nullptr;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ZssFile::release() {
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(bytes_);
    model_ = zss::Model();
    std::vector<ZssEdit>().swap(edits_);
    record_.reset();
    loaded_ = false;
}

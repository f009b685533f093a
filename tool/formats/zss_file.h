// A .zss state file scaled: each controller of the reader's model (zss.h)
// seen through the Controller view, its rewrites kept as edits of the
// file's bytes and spliced into them; nothing else of the file changes.
#ifndef HITSCALE_ZSS_FILE_H
#define HITSCALE_ZSS_FILE_H

#include "controller.h"
#include "state_file.h"
#include "states.h"
#include "zss.h"

#include <string>
#include <string_view>
#include <vector>

// The bytes [begin, end) of a file, to be replaced by `text`.
struct ZssEdit {
    size_t begin = 0;
    size_t end = 0;
    std::string text;
};

// `controller`, of a model read from the bytes `file`; both must outlive
// the view. Each rewrite adds one edit to `edits`, none when the value
// holds the new bytes already.
// A value's bytes are its text (zss::Parameter::value) up to a NUL byte in
// it and without the white space in front of that NUL: find() gives them,
// with each line end as one space; a rewrite replaces them alone.
class ZssController final : public Controller {
public:
    ZssController(std::string_view file, const zss::Controller &controller, std::vector<ZssEdit> &edits)
        : file_(file), controller_(controller), edits_(edits) {}

    const char *find(const char *key) override;
    bool has_key(const char *key) override { return controller_.find(key) != nullptr; }
    // The key's own line, counted from 1.
    int position() const override { return found_ ? found_->key_line : 0; }
    int line() const override { return position(); }
    bool spans_lines() const override { return found_ && found_->spans_lines; }
    // 1, or 0 for a key that is not there or when memory runs out.
    int rewrite_text(const char *key, const char *text) override { return rewrite(key, text); }
    int rewrite_number(const char *key, int value) override { return rewrite(key, std::to_string(value)); }
    int rewrite_pair(const char *key, int hit, int guard) override {
        return rewrite(key, std::to_string(hit) + ", " + std::to_string(guard));
    }

private:
    int rewrite(const char *key, const std::string &text);

    std::string_view file_;
    const zss::Controller &controller_;
    std::vector<ZssEdit> &edits_;
    const zss::Parameter *found_ = nullptr;
    std::string text_;  // what find() gave last
};

// Where the controllers of `section` stand: the header as report lines show
// it ("[StateDef " N's bytes "]", "[Function NAME]") and the state.
struct ZssPlace {
    std::string header;
    StateOf state;
};
ZssPlace place_of(const zss::Section &section);

// Calls `visit` on each controller of `model`, read from `file`, in file
// order while it returns true, through a ZssController adding its rewrites
// to `edits`. Returns false when `visit` returned false. Throws
// std::bad_alloc when memory runs out.
bool each_zss_controller(std::string_view file, const zss::Model &model, std::vector<ZssEdit> &edits,
                         const ControllerVisit &visit);

// A .zss state file: its bytes as read and the reader's model of them; the
// rewrites of its controllers are kept as edits and spliced into the bytes
// by finish_rewrites, which loads the new bytes (line ends kept) as the
// record to save when they differ from those read.
class ZssFile final : public StateFile {
public:
    bool load(const std::string &path, const LoadOptions &options, Identity &identity, std::string &reason) override;
    bool load_bytes(const std::string &bytes, const LoadOptions &options) override;
    std::string fault() const override;
    bool has_states() override { return !model_.sections.empty(); }
    bool each_controller(const ControllerVisit &visit) override;
    bool finish_rewrites() override;
    bool modified() const override { return record_ != nullptr; }
    TpFile *record() override { return record_.get(); }
    bool loaded() const override { return loaded_; }
    void release() override;

    // The bytes as read and their model, while loaded.
    const std::string &bytes() const { return bytes_; }
    const zss::Model &model() const { return model_; }

private:
    std::string bytes_;
    zss::Model model_;
    std::vector<ZssEdit> edits_;
    LoadedFile record_;
    bool loaded_ = false;
};

// `bytes` with `edits` (bytes of `bytes`, none overlapping, in any order)
// spliced in. Throws std::bad_alloc when memory runs out.
std::string spliced(std::string_view bytes, std::vector<ZssEdit> edits);

#endif

// A .cns state file (and every other kind a .def names: .st, .cmd, ...)
// through the text parser: its [State] sections' controllers are seen
// through CnsController and rewritten in place.
#ifndef HITSCALE_CNS_FILE_H
#define HITSCALE_CNS_FILE_H

#include "state_file.h"

class CnsFile final : public StateFile {
public:
    bool load(const std::string &path, const LoadOptions &options, Identity &identity, std::string &reason) override;
    bool load_bytes(const std::string &bytes, const LoadOptions &options) override;
    bool has_states() override;
    bool each_controller(const ControllerVisit &visit) override;
    bool modified() const override { return file_ && tp_is_modified(file_.get()) == 1; }
    TpFile *record() override { return modified() ? file_.get() : nullptr; }
    bool loaded() const override { return file_ != nullptr; }
    TpFile *text() override { return file_.get(); }
    void release() override { file_.reset(); }

private:
    LoadedFile file_;
};

#endif

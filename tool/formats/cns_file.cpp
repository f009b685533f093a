/*
 * Loads a state file through the text parser and walks its sections, handing each state controller
 * that has a type to a visitor. The parser keeps one walk position per file, and has_states and
 * each_controller both restart it, so neither may be called from inside a visit.
 */
#include "cns_file.h"

namespace {

int load_flags(const LoadOptions &options) {
    return (options.tab_is_space ? TP_TAB_IS_SPACE : 0) | (options.keep_line_ends ? TP_KEEP_LINE_ENDS : 0);
}

}  // namespace

bool CnsFile::load(const std::string &path, const LoadOptions &options, Identity &identity, std::string &reason) {
    file_.reset(load_source(path, load_flags(options), identity, reason));
    return file_ != nullptr;
}

bool CnsFile::load_bytes(const std::string &bytes, const LoadOptions &options) {
    file_.reset(tp_load_bytes_options(bytes.data(), bytes.size(), 1, load_flags(options)));
    return file_ != nullptr;
}

bool CnsFile::has_states() {
    StateOf state;
    for (const char *header = tp_first_section(file_.get()); header; header = tp_next_section(file_.get()))
        if (read_statedef_header(header, state) || is_state_header(header)) return true;
    return false;
}

bool CnsFile::each_controller(const ControllerVisit &visit) {
    TpFile *file = file_.get();
    // Declared outside the loop because a Statedef header's state and block number hold for the
    // controllers below it. Headers Statedef, State, State, Statedef, State give typed controllers
    // the blocks 0, 0 and 1.
    StateOf state;
    int block = -1;
    for (const char *header = tp_first_section(file); header; header = tp_next_section(file)) {
        if (read_statedef_header(header, state)) {
            ++block;
            continue;
        }
        if (!is_state_header(header)) continue;
        const char *type = tp_find_value(file, "type");
        if (!type) continue;
        CnsController controller(file);
        if (!visit(controller, type, Place{header, state, block})) return false;
    }
    return true;
}
